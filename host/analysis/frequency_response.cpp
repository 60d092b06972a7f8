/*
 * Samples a linear model over a list of frequencies and derives magnitude, continuous phase,
 * resonance peak and bandwidth for each output-input pair. frequencyResponse evaluates the full
 * matrix once per grid point, finds the grid points on either side of a peak or crossing, and
 * hands them to a search that evaluates that one pair again. All of this is in rad/s; inHertz
 * converts a finished response.
 */
#include "analysis/frequency_response.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/frequency_evaluator.h"
#include "analysis/magnitude.h"
#include "analysis/model_properties.h"

namespace {

constexpr double DEGREES = 180.0 / std::numbers::pi;

double magnitudeDb(const FrequencyEvaluator& G, double omega, int row, int col) {
    return 20.0 * std::log10(magnitude(G.atFrequency(omega, row, col)));
}

// The peak between two grid points around the highest one, by golden-section
// search on the magnitude.
std::pair<double, double> refinePeak(const FrequencyEvaluator& G, double low, double high, int row,
                                     int col) {
    // About 0.618, the share of the interval kept at each step. The search expects a single
    // maximum between the ends, and works on the logarithm of the frequency so that its tolerance
    // is relative.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = std::log(low);
    double b = std::log(high);
    for (int i = 0; i < 100 && b - a > 1e-13; ++i) {
        const double c = b - ratio * (b - a);
        const double d = a + ratio * (b - a);
        if (magnitudeDb(G, std::exp(c), row, col) > magnitudeDb(G, std::exp(d), row, col)) {
            b = d;
        } else {
            a = c;
        }
    }
    const double omega = std::exp((a + b) / 2.0);
    return {omega, magnitudeDb(G, omega, row, col)};
}

// Where the magnitude crosses `level` between two grid points, by bisection.
double refineCrossing(const FrequencyEvaluator& G, double low, double high, double level, int row,
                      int col) {
    // The magnitude is above the level at a and at or below it at b. The caller's choice of grid
    // points sets this up, and each halving keeps it.
    double a = std::log(low);
    double b = std::log(high);
    for (int i = 0; i < 200 && b - a > 1e-14; ++i) {
        const double mid = (a + b) / 2.0;
        (magnitudeDb(G, std::exp(mid), row, col) > level ? a : b) = mid;
    }
    return std::exp((a + b) / 2.0);
}

} // namespace

std::vector<double> logarithmicGrid(double from, double to, int points) {
    std::vector<double> grid;
    const double a = std::log10(from);
    const double b = std::log10(to);
    for (int i = 0; i < points; ++i) {
        // A single point would divide 0 by 0. From 1 to 100 in 3 points, the exponents 0, 1 and 2
        // give 1, 10 and 100.
        grid.push_back(points == 1 ? from : std::pow(10.0, a + (b - a) * i / (points - 1)));
    }
    return grid;
}

std::pair<double, double> defaultBand(const LinearModel& model) {
    double low = 0.0;
    double high = 0.0;
    for (const std::complex<double>& pole : polesOf(model)) {
        const double wn = magnitude(pole);
        // A pole at 0 has no place on a logarithmic axis. Sizes 2 and 50 give a band from 0.02 to
        // 5000.
        if (wn > 0.0) {
            low = low == 0.0 ? wn : std::min(low, wn);
            high = std::max(high, wn);
        }
    }
    if (high == 0.0) {
        return {0.01, 100.0};
    }
    return {low / 100.0, high * 100.0};
}

FrequencyResponse frequencyResponse(const LinearModel& model, const std::vector<double>& omega) {
    FrequencyResponse response;
    response.omega = omega;
    const auto outputs = static_cast<int>(model.C.rows());
    const auto inputs = static_cast<int>(model.B.cols());
    const FrequencyEvaluator G(model);
    std::vector<Eigen::MatrixXcd> values;
    for (const double w : omega) {
        values.push_back(G.atFrequency(w));
    }
    const std::optional<Eigen::MatrixXd> dc = dcGainOf(model);
    for (int row = 0; row < outputs; ++row) {
        for (int col = 0; col < inputs; ++col) {
            PairResponse pair;
            pair.output = row;
            pair.input = col;
            pair.name = fmt::format("{}/{}", model.outputNames[static_cast<std::size_t>(row)],
                                    model.inputNames[static_cast<std::size_t>(col)]);
            double previous = 0.0;
            for (std::size_t k = 0; k < omega.size(); ++k) {
                const std::complex<double> g = values[k](row, col);
                pair.values.push_back(g);
                pair.magnitudeDb.push_back(20.0 * std::log10(magnitude(g)));
                double phase = std::arg(g) * DEGREES;
                if (k > 0) {
                    // Adds whole turns to bring the phase within half a turn of the previous
                    // point: after 170, a phase of -170 becomes 190. Points are taken in the order
                    // given, so a coarse grid can hide a turn.
                    phase += 360.0 * std::round((previous - phase) / 360.0);
                }
                pair.phaseDeg.push_back(phase);
                previous = phase;
            }
            const std::vector<double>& mag = pair.magnitudeDb;
            // Peak and bandwidth need grid neighbours to be neighbours in frequency; an unsorted
            // list still gets its magnitudes and phases.
            const bool ascending = std::is_sorted(omega.begin(), omega.end());
            if (ascending && mag.size() >= 3) {
                const auto top = static_cast<std::size_t>(std::max_element(mag.begin(), mag.end()) -
                                                          mag.begin());
                // A maximum at either end of the grid has no neighbour on one side to bracket it,
                // so no peak is reported.
                if (top > 0 && top + 1 < mag.size() && std::isfinite(mag[top])) {
                    pair.peak = refinePeak(G, omega[top - 1], omega[top + 1], row, col);
                }
            }
            // A missing dc gain becomes 0, which skips the bandwidth.
            const double dcGain = dc ? magnitude((*dc)(row, col)) : 0.0;
            if (ascending && dcGain > 0.0 && std::isfinite(dcGain)) {
                // A dc gain of 10 is 20 dB, which puts the level at 17 dB. The first fall through
                // it counts and later ones are ignored; without one the bandwidth stays empty.
                const double level = 20.0 * std::log10(dcGain) - 3.0;
                for (std::size_t k = 1; k < mag.size(); ++k) {
                    if (mag[k - 1] > level && mag[k] <= level) {
                        pair.bandwidth = refineCrossing(G, omega[k - 1], omega[k], level, row, col);
                        break;
                    }
                }
            }
            response.pairs.push_back(std::move(pair));
        }
    }
    return response;
}

FrequencyResponse inHertz(FrequencyResponse response) {
    constexpr double TWO_PI = 2.0 * std::numbers::pi;
    // The grid, the peaks and the bandwidths have to change together with the unit, which the
    // plots print beside them. Calling this on a response already in hertz would divide again.
    for (double& w : response.omega) {
        w /= TWO_PI;
    }
    for (PairResponse& pair : response.pairs) {
        if (pair.peak) {
            pair.peak->first /= TWO_PI;
        }
        if (pair.bandwidth) {
            *pair.bandwidth /= TWO_PI;
        }
    }
    response.unit = "Hz";
    return response;
}
