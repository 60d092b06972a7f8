#include "analysis/linear_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/analysis_failure.h"
#include "sim/sample_columns.h"

namespace {

constexpr double EPS = std::numeric_limits<double>::epsilon();

// The central difference's first step for a value v: the cube root of the
// double's precision (the step that balances truncation against rounding)
// times |v|, or 1 for values below 1.
double stepFor(double v) {
    return std::cbrt(EPS) * std::max(1.0, std::abs(v));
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

// One column's central differences at a step, each with the most that
// rounding in the values can have moved it.
struct Differences {
    double up = 0.0;
    double down = 0.0;
    Column high, low;
    Eigen::VectorXd slopes, outputs;               // the entries
    Eigen::VectorXd slopeRounding, outputRounding; // their rounding bounds
};

// Whether rounding leaves every entry of a part (the slopes' or the
// outputs') to 1e-9 of its scale: the largest entry of that part, or the
// values' own size over the point's magnitude.
bool resolved(const Eigen::VectorXd& entries, const Eigen::VectorXd& rounding, double valueScale) {
    if (entries.size() == 0) {
        return true;
    }
    const double largest = std::max(entries.cwiseAbs().maxCoeff(), valueScale);
    return rounding.maxCoeff() <= 1e-9 * largest;
}

} // namespace

std::string describeRoughEntry(const LinearModel& m, const RoughEntry& e) {
    const std::vector<std::string>& rows =
        e.matrix == 'A' || e.matrix == 'B' ? m.stateNames : m.outputNames;
    const std::vector<std::string>& columns =
        e.matrix == 'A' || e.matrix == 'C' ? m.stateNames : m.inputNames;
    const std::string row =
        e.matrix == 'A' || e.matrix == 'B' ? "d" + rows[e.row] + "/dt" : rows[e.row];
    const std::string entry = fmt::format("{}({},{}) (d {} / d {})", e.matrix, e.row + 1,
                                          e.column + 1, row, columns[e.column]);
    switch (e.kind) {
    case RoughEntry::Kind::StepDependent:
        return fmt::format("{}: the slope depends on the step; {} with the step and {} with a "
                           "quarter of it",
                           entry, e.forward, e.backward);
    case RoughEntry::Kind::Unresolved:
        return fmt::format("{}: not resolved; rounding in values of {} hides slopes below {}",
                           entry, e.forward, e.backward);
    case RoughEntry::Kind::NotSmooth:
        break;
    }
    return fmt::format("{}: the block is not smooth here; slope {} one way and {} the other", entry,
                       e.forward, e.backward);
}

LinearModel linearize(BlockProbe& probe, const OperatingPoint& point) {
    const SampleShape& shape = probe.shape();
    const auto n = static_cast<std::size_t>(shape.states);
    const std::size_t m = shape.inputValues();
    const std::size_t p = shape.outputValues();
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
    model.inputNames.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(m));
    model.outputNames.assign(names.begin() + static_cast<std::ptrdiff_t>(m),
                             names.begin() + static_cast<std::ptrdiff_t>(m + p));
    model.stateNames.assign(names.begin() + static_cast<std::ptrdiff_t>(m + p), names.end());

    auto at = [&](const std::vector<double>& x, const std::vector<double>& u) {
        const BlockProbe::Values v = probe.evaluate(point.time, x, u);
        return Column{
            Eigen::Map<const Eigen::VectorXd>(v.slopes.data(), static_cast<Eigen::Index>(n)),
            Eigen::Map<const Eigen::VectorXd>(v.outputs.data(), static_cast<Eigen::Index>(p))};
    };
    const Column centre = at(point.states, point.inputs);
    model.slopes = centre.slopes;
    model.outputs = centre.outputs;

    model.A.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    model.B.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(m));
    model.C.resize(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(n));
    model.D.resize(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(m));

    // The point's magnitude: how far a step may grow for a value whose own
    // magnitude is small beside the others' (a state at 0 beside one at 1e11
    // moves slopes of 1e13, and a step of 1e-5 is lost in their rounding).
    double magnitude = 1.0;
    for (const std::vector<double>* values : {&point.states, &point.inputs}) {
        for (const double v : *values) {
            magnitude = std::max(magnitude, std::abs(v));
        }
    }

    // The scale an entry is resolved against when its part has no larger one:
    // the values at the point over its magnitude.
    const double slopeScale = (n > 0 ? centre.slopes.lpNorm<Eigen::Infinity>() : 0.0) / magnitude;
    const double outputScale = (p > 0 ? centre.outputs.lpNorm<Eigen::Infinity>() : 0.0) / magnitude;

    // One column of the matrices for each state, then each input: the value
    // moved up and down by its step (the steps as the doubles hold them), the
    // slopes of the slopes and of the outputs between.
    std::vector<double> x = point.states;
    std::vector<double> u = point.inputs;
    auto differences = [&](std::vector<double>& values, std::size_t j, double h) {
        Differences d;
        const double v = values[j];
        d.up = v + h;
        d.down = v - h;
        values[j] = d.up;
        d.high = at(x, u);
        values[j] = d.down;
        d.low = at(x, u);
        values[j] = v;
        const double width = d.up - d.down;
        auto part = [&](const Eigen::VectorXd& hi, const Eigen::VectorXd& mid,
                        const Eigen::VectorXd& lo, Eigen::VectorXd& entries,
                        Eigen::VectorXd& rounding) {
            entries = (hi - lo) / width;
            rounding =
                2.0 * EPS * hi.cwiseAbs().cwiseMax(mid.cwiseAbs()).cwiseMax(lo.cwiseAbs()) / width;
        };
        part(d.high.slopes, centre.slopes, d.low.slopes, d.slopes, d.slopeRounding);
        part(d.high.outputs, centre.outputs, d.low.outputs, d.outputs, d.outputRounding);
        return d;
    };
    auto column = [&](bool ofState, std::size_t j, Eigen::MatrixXd& ofSlopes,
                      Eigen::MatrixXd& ofOutputs, char slopeMatrix, char outputMatrix) {
        std::vector<double>& values = ofState ? x : u;
        const double v = values[j];
        // The step grows tenfold while rounding hides the change, up to the
        // point's magnitude's step.
        const double largest = std::cbrt(EPS) * magnitude;
        double h = stepFor(v);
        Differences d = differences(values, j, h);
        while (!(resolved(d.slopes, d.slopeRounding, slopeScale) &&
                 resolved(d.outputs, d.outputRounding, outputScale)) &&
               h < largest) {
            h = std::min(10.0 * h, largest);
            d = differences(values, j, h);
        }
        const Differences quarter = differences(values, j, h / 4.0);
        const auto col = static_cast<Eigen::Index>(j);
        auto fill = [&](const Eigen::VectorXd& entries, const Eigen::VectorXd& rounding,
                        const Eigen::VectorXd& quarterEntries,
                        const Eigen::VectorXd& quarterRounding, const Eigen::VectorXd& hi,
                        const Eigen::VectorXd& mid, const Eigen::VectorXd& lo,
                        Eigen::MatrixXd& into, char matrix, double valueScale) {
            const bool clear = resolved(entries, rounding, valueScale);
            for (Eigen::Index i = 0; i < entries.size(); ++i) {
                into(i, col) = entries(i);
                const auto row = static_cast<int>(i);
                const auto at = static_cast<int>(j);
                if (!std::isfinite(entries(i))) {
                    throw AnalysisFailure(
                        AnalysisFailure::Cause::Block,
                        fmt::format("the linear model is not finite: {}({},{}) is {} (the "
                                    "block's values overflow between the steps)",
                                    matrix, i + 1, j + 1, entries(i)));
                }
                const double forward = (hi(i) - mid(i)) / (d.up - v);
                const double backward = (mid(i) - lo(i)) / (v - d.down);
                const double scale =
                    std::max({std::abs(hi(i)), std::abs(mid(i)), std::abs(lo(i))}) /
                    std::max(1.0, std::abs(v));
                if (!agree(forward, backward, scale)) {
                    model.rough.push_back(
                        {RoughEntry::Kind::NotSmooth, matrix, row, at, forward, backward});
                } else if (!clear &&
                           rounding(i) > 1e-9 * std::max(std::abs(entries(i)), valueScale)) {
                    model.rough.push_back({RoughEntry::Kind::Unresolved, matrix, row, at,
                                           rounding(i) * (d.up - d.down) / (2.0 * EPS),
                                           rounding(i)});
                } else if (std::abs(entries(i) - quarterEntries(i)) >
                           1e-6 * std::max(std::abs(entries(i)), std::abs(quarterEntries(i))) +
                               2.0 * (rounding(i) + quarterRounding(i))) {
                    model.rough.push_back({RoughEntry::Kind::StepDependent, matrix, row, at,
                                           entries(i), quarterEntries(i)});
                }
            }
        };
        fill(d.slopes, d.slopeRounding, quarter.slopes, quarter.slopeRounding, d.high.slopes,
             centre.slopes, d.low.slopes, ofSlopes, slopeMatrix, slopeScale);
        fill(d.outputs, d.outputRounding, quarter.outputs, quarter.outputRounding, d.high.outputs,
             centre.outputs, d.low.outputs, ofOutputs, outputMatrix, outputScale);
    };
    for (std::size_t j = 0; j < n; ++j) {
        column(true, j, model.A, model.C, 'A', 'C');
    }
    for (std::size_t j = 0; j < m; ++j) {
        column(false, j, model.B, model.D, 'B', 'D');
    }
    return model;
}
