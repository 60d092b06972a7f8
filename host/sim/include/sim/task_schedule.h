// When a sample time hits on the host's time grid t = t0 + n*h.
//
// A continuous sample time (period 0, offset 0) hits at every major step. A
// discrete one (period p > 0, offset 0 <= o < p) hits where t = o + k*p for an
// integer k, so p and t0 - o must be whole numbers of steps. Hits are decided
// in whole steps, never by comparing accumulated times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SampleTime {
    double period;
    double offset;
};

// Whether this host can run a sample time at all, whatever the step.
std::optional<std::string> checkSampleTime(const SampleTime& sampleTime);

class TaskClock {
  public:
    TaskClock() = default;
    // Fails with a reason when the sample time does not fall on the grid.
    static std::optional<std::string> make(const SampleTime& sampleTime, double start, double step,
                                           TaskClock& clock);

    bool hits(std::int64_t n) const {
        if (period_ == 0) {
            return true;
        }
        const std::int64_t m = phase_ + n;
        return m >= 0 && m % period_ == 0;
    }

    // Steps from step n to the first hit at or after it.
    std::int64_t stepsToHit(std::int64_t n) const;
    // In steps; 1 for continuous, which hits at every step.
    std::int64_t stepsBetweenHits() const { return period_ == 0 ? 1 : period_; }

  private:
    std::int64_t period_ = 0; // in steps; 0 for continuous
    std::int64_t phase_ = 0;  // (t0 - offset) in steps
};

// The hits of one clock at steps first, first + 1, ... in turn, by counting down
// to the next hit rather than dividing at every step.
class HitCountdown {
  public:
    HitCountdown() = default;
    HitCountdown(const TaskClock& clock, std::int64_t first)
        : period_(clock.stepsBetweenHits()), left_(clock.stepsToHit(first)) {}

    // Hits at step 0 and every `steps` steps after it.
    static HitCountdown every(std::int64_t steps) {
        HitCountdown countdown;
        countdown.period_ = steps;
        return countdown;
    }

    // Whether the current step hits; then moves on to the next step.
    bool next() {
        if (left_ > 0) {
            --left_;
            return false;
        }
        left_ = period_ - 1;
        return true;
    }

  private:
    std::int64_t period_ = 1;
    std::int64_t left_ = 0; // steps until the next hit
};

// `value` as a whole number of `unit`s, when it is one (to a relative 1e-9).
std::optional<std::int64_t> wholeMultiple(double value, double unit);
