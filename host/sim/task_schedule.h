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

  private:
    std::int64_t period_ = 0; // in steps; 0 for continuous
    std::int64_t phase_ = 0;  // (t0 - offset) in steps
};

// `value` as a whole number of `unit`s, when it is one (to a relative 1e-9).
std::optional<std::int64_t> wholeMultiple(double value, double unit);
