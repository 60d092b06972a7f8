#include "analysis/margins.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/frequency_evaluator.h"
#include "analysis/frequency_response.h"
#include "analysis/magnitude.h"
#include "analysis/model_properties.h"

namespace {

constexpr double DEGREES = 180.0 / std::numbers::pi;
constexpr int GRID_POINTS = 4000;

// Where f changes sign between a and b (f(a), f(b) of opposite signs), by
// bisection on the logarithmic axis.
template <class F> double crossing(F f, double a, double b) {
    double la = std::log(a);
    double lb = std::log(b);
    const bool rising = f(a) < 0.0;
    for (int i = 0; i < 200 && lb - la > 1e-15 * std::max(1.0, std::abs(la)); ++i) {
        const double mid = 0.5 * (la + lb);
        ((f(std::exp(mid)) < 0.0) == rising ? la : lb) = mid;
    }
    return std::exp(0.5 * (la + lb));
}

} // namespace

Margins marginsOf(const LinearModel& model, int output, int input) {
    const FrequencyEvaluator response(model);
    auto G = [&](double w) { return response.atFrequency(w, output, input); };
    double low = 0.0;
    double high = 0.0;
    std::vector<std::complex<double>> roots = polesOf(model);
    if (zerosDefined(model)) {
        const auto zeros = zerosOf(model);
        roots.insert(roots.end(), zeros.begin(), zeros.end());
    }
    const bool discrete = model.samplePeriod > 0.0;
    for (const auto& r : roots) {
        // A discrete root's natural frequency is |ln z| / T. (magnitude(),
        // not std::abs or the complex log: they call hypot, whose last bit
        // differs between C libraries, and the margins would too.)
        const double wn =
            discrete ? magnitude({std::log(magnitude(r)), std::arg(r)}) / model.samplePeriod
                     : magnitude(r);
        if (wn > 0.0 && std::isfinite(wn)) {
            low = low == 0.0 ? wn : std::min(low, wn);
            high = std::max(high, wn);
        }
    }
    if (high == 0.0) {
        low = high = 1.0;
    }
    low /= 1e4;
    high *= 1e4;
    if (discrete) {
        high = std::numbers::pi / model.samplePeriod * (1.0 - 1e-12);
        low = std::min(low, high / 1e6);
    }
    const std::vector<double> omega = logarithmicGrid(low, high, GRID_POINTS);
    Margins m;
    auto logMagnitude = [&](double w) { return std::log(magnitude(G(w))); };
    auto imaginary = [&](double w) { return G(w).imag(); };
    std::complex<double> previous = G(omega[0]);
    for (std::size_t k = 1; k < omega.size(); ++k) {
        const std::complex<double> g = G(omega[k]);
        // |G| through 1: the phase margin there.
        if ((magnitude(previous) - 1.0) * (magnitude(g) - 1.0) < 0.0) {
            const double w = crossing(logMagnitude, omega[k - 1], omega[k]);
            const double margin = std::remainder(std::arg(G(w)) * DEGREES + 180.0, 360.0);
            if (!m.phaseMargin || std::abs(margin) < std::abs(*m.phaseMargin)) {
                m.phaseMargin = margin;
                m.gainCrossover = w;
            }
        }
        // G through the negative real axis: the gain margin there.
        if (previous.imag() * g.imag() < 0.0 && (previous.real() < 0.0 || g.real() < 0.0)) {
            const double w = crossing(imaginary, omega[k - 1], omega[k]);
            const std::complex<double> at = G(w);
            if (at.real() < 0.0) {
                const double margin = 1.0 / magnitude(at);
                if (!m.gainMargin || margin < *m.gainMargin) {
                    m.gainMargin = margin;
                    m.phaseCrossover = w;
                }
            }
        }
        previous = g;
    }
    return m;
}
