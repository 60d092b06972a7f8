// Keeps the last sample of a run and how many there were: what a run that
// writes no samples can still say about where it ended.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/sample_observer.h"

class LastSample final : public SampleObserver {
  public:
    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;

    std::int64_t count() const { return count_; }
    double time() const { return time_; }
    // The last sample's values, in the plan's shape (empty before the first).
    const std::vector<double>& values() const { return values_; }

  private:
    std::int64_t count_ = 0;
    double time_ = 0.0;
    std::vector<double> values_;
};
