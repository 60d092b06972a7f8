/*
 * Builds the A, B, C and D matrices by evaluating the block around an operating point. One
 * evaluation at the point itself supplies the offsets and serves as the middle value for every
 * one-sided slope. Each state and then each input is moved up and down in turn, and each such pair
 * of evaluations fills one column in two matrices. Entries whose one-sided slopes disagree are
 * listed as rough, but their central difference stays in the matrix.
 */
#include "analysis/linear_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/analysis_failure.h"
#include "sim/sample_columns.h"

namespace {

// The central difference's step for a value v: the cube root of the
// double's precision (the step that balances truncation against rounding)
// times |v|, or 1 for values below 1.
double stepFor(double v) {
    // The base is about 6.06e-6, so a value of 100 moves by about 6.06e-4, while 0 and 0.5 both
    // move by the base itself.
    static const double base = std::cbrt(std::numeric_limits<double>::epsilon());
    return base * std::max(1.0, std::abs(v));
}

// Slopes one way and the other agree when they differ by no more than 1 % of
// the larger, beyond what rounding in the values explains.
bool agree(double forward, double backward, double scale) {
    // The rounding term lets two slopes near 0 agree, where a purely relative test would reject
    // mere noise. Slopes of 1 and 1.005 agree; those of |x| at 0, 1 and -1, differ by 2 and do
    // not.
    const double rounding = 1e-8 * std::max(1.0, scale);
    return std::abs(forward - backward) <=
           1e-2 * std::max(std::abs(forward), std::abs(backward)) + rounding;
}

struct Column {
    Eigen::VectorXd slopes;
    Eigen::VectorXd outputs;
};

} // namespace

std::string describeRoughEntry(const LinearModel& m, const RoughEntry& e) {
    // Rows of A and B are state derivatives and rows of C and D are outputs; columns of A and C
    // are states and those of B and D are inputs. Indices are stored from 0 and printed from 1, so
    // row 0, column 1 of B reads B(1,2).
    const std::vector<std::string>& rows =
        e.matrix == 'A' || e.matrix == 'B' ? m.stateNames : m.outputNames;
    const std::vector<std::string>& columns =
        e.matrix == 'A' || e.matrix == 'C' ? m.stateNames : m.inputNames;
    const std::string row =
        e.matrix == 'A' || e.matrix == 'B' ? "d" + rows[e.row] + "/dt" : rows[e.row];
    return fmt::format("{}({},{}) (d {} / d {}): the block is not smooth here; slope {} one way "
                       "and {} the other",
                       e.matrix, e.row + 1, e.column + 1, row, columns[e.column], e.forward,
                       e.backward);
}

LinearModel linearize(BlockProbe& probe, const OperatingPoint& point) {
    const SampleShape& shape = probe.shape();
    const auto n = static_cast<std::size_t>(shape.states);
    const std::size_t m = shape.inputValues();
    const std::size_t p = shape.outputValues();
    // Widths are checked before the block is evaluated, so a mismatch is reported as a usage
    // failure rather than as the block's.
    if (point.states.size() != n) {
        throw AnalysisFailure(AnalysisFailure::Cause::Usage,
                              fmt::format("the block has {} states; the operating point gives {}",
                                          n, point.states.size()));
    }
    if (point.inputs.size() != m) {
        throw AnalysisFailure(AnalysisFailure::Cause::Usage,
                              fmt::format("the block has {} inputs; the operating point gives {}",
                                          m, point.inputs.size()));
    }
    LinearModel model;
    model.point = point;
    const std::vector<std::string> names = sampleValueNames(shape);
    // The names come as inputs, outputs, states. With m = 1 and p = 2, name 0 is the input, names
    // 1 and 2 are outputs and the rest are states.
    model.inputNames.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(m));
    model.outputNames.assign(names.begin() + static_cast<std::ptrdiff_t>(m),
                             names.begin() + static_cast<std::ptrdiff_t>(m + p));
    model.stateNames.assign(names.begin() + static_cast<std::ptrdiff_t>(m + p), names.end());

    // The maps only view the buffers of the local `v`; storing them in Column's own vectors copies
    // the numbers before `v` goes away.
    auto at = [&](const std::vector<double>& x, const std::vector<double>& u) {
        const BlockProbe::Values v = probe.evaluate(point.time, x, u);
        return Column{
            Eigen::Map<const Eigen::VectorXd>(v.slopes.data(), static_cast<Eigen::Index>(n)),
            Eigen::Map<const Eigen::VectorXd>(v.outputs.data(), static_cast<Eigen::Index>(p))};
    };
    const Column centre = at(point.states, point.inputs);
    model.slopes = centre.slopes;
    model.outputs = centre.outputs;

    // The sizes must be set here because the columns are written entry by entry. A block without
    // states gets a 0 by 0 A, and D still holds its gains.
    model.A.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    model.B.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(m));
    model.C.resize(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(n));
    model.D.resize(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(m));

    // One column of the matrices for each state, then each input: the value
    // moved up and down by its step (the steps as the doubles hold them), the
    // slopes of the slopes and of the outputs between.
    std::vector<double> x = point.states;
    std::vector<double> u = point.inputs;
    auto column = [&](bool ofState, std::size_t j, Eigen::MatrixXd& ofSlopes,
                      Eigen::MatrixXd& ofOutputs, char slopeMatrix, char outputMatrix) {
        // `x` and `u` are working copies shared by all columns, so exactly one value may differ
        // from the operating point during an evaluation.
        std::vector<double>& values = ofState ? x : u;
        const double v = values[j];
        const double h = stepFor(v);
        const double up = v + h;
        const double down = v - h;
        values[j] = up;
        const Column high = at(x, u);
        values[j] = down;
        const Column low = at(x, u);
        // Putting the saved value back, rather than subtracting the step, leaves no rounding error
        // behind for the next column.
        values[j] = v;
        const auto col = static_cast<Eigen::Index>(j);
        auto fill = [&](const Eigen::VectorXd& hi, const Eigen::VectorXd& mid,
                        const Eigen::VectorXd& lo, Eigen::MatrixXd& into, char matrix) {
            for (Eigen::Index i = 0; i < hi.size(); ++i) {
                // v + h and v - h are rounded when stored, so dividing by the distance between the
                // stored values is more exact than dividing by 2h.
                into(i, col) = (hi(i) - lo(i)) / (up - down);
                const double forward = (hi(i) - mid(i)) / (up - v);
                const double backward = (mid(i) - lo(i)) / (v - down);
                // Divides by the same factor that enlarges the step, because rounding errors in a
                // slope shrink as the step grows. Values near 1000 around v = 100 give a scale of
                // 10 and a rounding allowance of 1e-7.
                const double scale =
                    std::max({std::abs(hi(i)), std::abs(mid(i)), std::abs(lo(i))}) /
                    std::max(1.0, std::abs(v));
                if (!agree(forward, backward, scale)) {
                    model.rough.push_back(
                        {matrix, static_cast<int>(i), static_cast<int>(j), forward, backward});
                }
            }
        };
        fill(high.slopes, centre.slopes, low.slopes, ofSlopes, slopeMatrix);
        fill(high.outputs, centre.outputs, low.outputs, ofOutputs, outputMatrix);
    };
    // With 2 states and 1 input the block is evaluated 7 times: once at the centre and twice for
    // each column.
    for (std::size_t j = 0; j < n; ++j) {
        column(true, j, model.A, model.C, 'A', 'C');
    }
    for (std::size_t j = 0; j < m; ++j) {
        column(false, j, model.B, model.D, 'B', 'D');
    }
    return model;
}
