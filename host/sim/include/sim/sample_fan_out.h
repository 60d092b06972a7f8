// Hands each sample to several observers in turn, so that the step loop calls
// one. Its methods are out of line, so that the step loop's call to its one
// observer is not guessed to be this one.
#pragma once

#include <cstdint>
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

// For a run that also has observers of every step (step characteristics, say):
// hands each step's sample to each of them, and every `every`-th from the
// first, the recorded ones, to the recorder.
class StepFanOut final : public SampleObserver {
  public:
    StepFanOut(const std::vector<SampleObserver*>& stepObservers, SampleObserver& recorder)
        : stepObservers_(stepObservers), recorder_(recorder) {}
    void setEvery(std::int64_t every) { every_ = every; }
    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;
    void end() override;

  private:
    const std::vector<SampleObserver*>& stepObservers_;
    SampleObserver& recorder_;
    std::int64_t every_ = 1;
    std::int64_t untilRecord_ = 0; // steps to the next recorded sample
};
