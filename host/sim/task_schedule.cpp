/*
 * Turns a sample time into integer step counts, so that hit arithmetic needs no floating point.
 * TaskClock::make validates it and has wholeMultiple convert period and phase; stepsToHit then
 * works on those counts alone. The checks return a reason, or nothing on success.
 */
#include "sim/task_schedule.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// Beyond this many steps an int64 step counter and a double time part ways.
constexpr double MAX_WHOLE_STEPS = 9.0e15;

} // namespace

std::optional<std::int64_t> wholeMultiple(double value, double unit) {
    if (!std::isfinite(value) || !std::isfinite(unit) || unit <= 0.0) {
        return std::nullopt;
    }
    const double ratio = value / unit;
    // The quotient of two finite values can still overflow to infinity, which fails here before
    // the cast.
    if (!(std::fabs(ratio) <= MAX_WHOLE_STEPS)) {
        return std::nullopt;
    }
    const double whole = std::round(ratio);
    // 0.3 / 0.1 gives 2.9999999999999996, which this tolerance accepts as 3.
    if (std::fabs(ratio - whole) > 1e-9 * std::max(1.0, std::fabs(ratio))) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

std::optional<std::string> checkSampleTime(const SampleTime& st) {
    const bool continuous = st.period == 0.0 && st.offset == 0.0;
    const bool discrete =
        std::isfinite(st.period) && st.period > 0.0 && st.offset >= 0.0 && st.offset < st.period;
    if (continuous || discrete) {
        return std::nullopt;
    }
    return fmt::format("period {}, offset {} is neither continuous (0, 0) nor discrete "
                       "(period > 0, 0 <= offset < period)",
                       st.period, st.offset);
}

std::optional<std::string> TaskClock::make(const SampleTime& st, double start, double step,
                                           TaskClock& clock) {
    if (auto reason = checkSampleTime(st)) {
        return reason;
    }
    // A failure below leaves the clock continuous, never half set.
    clock = TaskClock{};
    if (st.period == 0.0) {
        return std::nullopt;
    }
    const auto period = wholeMultiple(st.period, step);
    // A period far below one step rounds to 0, which would mean continuous.
    if (!period || *period < 1) {
        return fmt::format("period {} is not a whole number of steps of {}", st.period, step);
    }
    const auto phase = wholeMultiple(start - st.offset, step);
    if (!phase) {
        return fmt::format("offset {} does not fall on the time grid {} + n*{}", st.offset, start,
                           step);
    }
    clock.period_ = *period;
    clock.phase_ = *phase;
    return std::nullopt;
}

std::int64_t TaskClock::stepsToHit(std::int64_t n) const {
    if (period_ == 0) {
        return 0;
    }
    const std::int64_t m = phase_ + n;
    // No hit comes before m = 0. With period_ 4 and phase_ -2, n = 0 waits 2 steps; n = 3 gives m
    // = 1 and waits 3.
    if (m < 0) {
        return -m;
    }
    const std::int64_t past = m % period_;
    return past == 0 ? 0 : period_ - past;
}
