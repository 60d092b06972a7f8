#include "fmu/communication_grid.h"

#include <cmath>

namespace {

// Doubles of magnitude up to 2^51 * d lie at most d / 2 apart.
constexpr double SPACING_RANGE = 2251799813685248.0; // 2^51

} // namespace

CommunicationGrid::CommunicationGrid(double step)
    : step_(step), tolerance_(TOLERANCE * step), maxTime_(TOLERANCE * step * SPACING_RANGE),
      lastSpan_(step) {}

CommunicationGrid::Count CommunicationGrid::countAnew(double t0, std::int64_t k, double end,
                                                      double h) {
    if (!(h > 0.0) || !std::isfinite(h)) {
        return {0, Problem::NotPositive};
    }
    if (!representable(end)) {
        return {0, Problem::NotRepresentable};
    }
    // |end - t0| is below 2 maxTime_, so the ratio fits an int64 whatever it is.
    const double ratio = std::round((end - t0) / step_);
    const auto steps = static_cast<std::int64_t>(ratio) - k;
    if (steps > MAX_STEPS_PER_CALL) {
        return {steps, Problem::TooMany};
    }
    const double nearest = t0 + static_cast<double>(k + steps) * step_;
    if (!(std::abs(end - nearest) <= tolerance_) || steps < 0) {
        return {steps, Problem::NotWhole};
    }
    if (steps > 0) {
        lastCount_ = steps;
        lastSpan_ = static_cast<double>(steps) * step_;
    }
    return {steps, Problem::None};
}
