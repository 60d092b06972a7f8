// The step characteristics of each output of a run driven by a step input:
// the rise time (10 % to 90 % of the change), the settling time (the last
// time outside a band of 2 % of the change around the final value), the
// overshoot in percent of the change, the peak and its time, and the final
// value. It watches every step of the run (Simulation::addStepObserver), so
// the figures do not depend on the output interval; crossing times are
// interpolated between steps, and the peak on the parabola through the
// highest step and its neighbours. Times are measured from the step's own:
// the first step at which the input is no longer 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/block_probe.h"
#include "sim/sample_observer.h"

// The settling band's half-width, as a share of the change.
inline constexpr double STEP_SETTLING_BAND = 0.02;

struct OutputStepInfo {
    std::string name;                   // the output's column name
    bool changes = true;                // false when the final value is the value before the step
    double stepTime = 0.0;              // when the input stepped; the times below count from it
    double initialValue = 0.0;          // the output before the step
    std::optional<double> riseStart;    // when it reached 10 % of the change
    std::optional<double> riseTime;     // none when the output never gets there
    std::optional<double> settlingTime; // none when it is still outside the band at the end
    double overshootPercent = 0.0;
    double peak = 0.0;
    double peakTime = 0.0;
    double finalValue = 0.0;
};

// Where the outputs settle, when the linear model can tell, and why not otherwise.
struct StepFinal {
    std::optional<std::vector<double>> values; // from the DC gain
    std::vector<double> before;                // the outputs before the step
    std::string note; // "from the linear model's DC gain", or why the last sample
};

// The final values of a step of `amplitude` on every input, from the linear
// model about the block's initial states and zero input at `time`: used when
// the block is stable and the model also holds at the new steady state (the
// block is linear). The probe is started and left to the caller to finish.
StepFinal stepFinalFromModel(BlockProbe& probe, double time, double amplitude);

class StepCharacteristics final : public SampleObserver {
  public:
    explicit StepCharacteristics(StepFinal final) : final_(std::move(final)) {}

    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;

    // Once the run is over; none when the input never stepped.
    std::optional<std::vector<OutputStepInfo>> results() const;
    const std::string& finalNote() const { return note_; }

  private:
    StepFinal final_;
    mutable std::string note_;
    std::vector<std::string> names_;
    std::size_t inputs_ = 0;
    std::size_t outputs_ = 0;
    std::vector<double> times_;         // every step's time
    std::vector<double> values_;        // every step's outputs, row by row
    std::vector<double> before_;        // the outputs of the step before the last one seen
    std::optional<std::size_t> stepAt_; // the first step with a non-zero input
};
