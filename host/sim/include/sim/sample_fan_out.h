// Hands each sample to several observers in turn, so that the step loop calls
// one. Its methods are out of line, so that the step loop's call to its one
// observer is not guessed to be this one.
#pragma once

#include <span>
#include <vector>

#include "sim/sample_observer.h"

class SampleFanOut final : public SampleObserver {
  public:
    explicit SampleFanOut(const std::vector<SampleObserver*>& observers) : observers_(observers) {}
    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;
    void end() override;

  private:
    const std::vector<SampleObserver*>& observers_;
};
