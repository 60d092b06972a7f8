// The step characteristics of each output of a run driven by a step input:
// the rise time (10 % to 90 % of the change), the settling time (the last
// time outside a band of 2 % of the change around the final value), the
// overshoot in percent of the change, the peak and its time, and the final
// value. It watches every step of the run (Simulation::addStepObserver), so
// the figures do not depend on the output interval; crossing times are
// interpolated between steps, and the peak on the parabola through the
// highest step and its neighbours. Times are measured from the step's own:
// the first step at which the input is no longer 0. One pass, in memory that
// does not grow with the run: with the final value known beforehand (from
// the linear model) each sample is taken in as it comes; from the last
// sample, a bounded set of samples spread over the run is kept for the end.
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
    double overshootPercent = 0.0;      // so far, when the peak is not yet reached
    double peak = 0.0;
    double peakTime = 0.0;   // from the step
    bool peakReached = true; // false when the last sample is the highest
    double finalValue = 0.0;
};

// The step's own time and every output's characteristics.
struct StepInfo {
    double stepTime = 0.0; // the first step with a non-zero input
    double endTime = 0.0;  // the run's last sample
    std::vector<OutputStepInfo> outputs;
    // With the final value from the last sample the samples are kept, at
    // most KEPT_SAMPLES of them spread evenly over the run: the times are
    // then read every `resolution` seconds (the step itself up to that many).
    double resolution = 0.0;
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

// The characteristics of one output from the samples after the step, one at
// a time, with what it keeps fixed in size: the crossings, the highest point
// with its neighbours, and the last time outside the band.
class StepTracker {
  public:
    StepTracker(double before, double final) : before_(before), final_(final) {}
    void add(double tau, double y);
    OutputStepInfo result() const;

  private:
    struct Point {
        double tau = 0.0;
        double y = 0.0;
        double r = 0.0; // (y - before) / change
    };
    double before_;
    double final_;
    std::size_t count_ = 0;
    Point last_;
    std::optional<double> low_, high_; // the 10 % and 90 % crossings
    Point top_, topBefore_, topAfter_;
    bool topHasAfter_ = false;
    std::optional<double> outsideEdge_; // where the error last came back into the band
    bool outsideAtEnd_ = false;
    bool everOutside_ = false;
};

class StepCharacteristics final : public SampleObserver {
  public:
    // The most samples kept when the final value comes from the last one.
    static constexpr std::size_t KEPT_SAMPLES = 1u << 15;

    explicit StepCharacteristics(StepFinal final) : final_(std::move(final)) {}

    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;

    // Once the run is over; none when the input never stepped.
    std::optional<StepInfo> results() const;
    const std::string& finalNote() const { return final_.note; }

  private:
    void keep(double time, std::span<const double> outputs);

    StepFinal final_;
    std::vector<std::string> names_;
    std::size_t inputs_ = 0;
    std::size_t outputs_ = 0;
    std::vector<double> before_;     // the outputs of the step before the last one seen
    std::optional<double> stepTime_; // the first step with a non-zero input
    double lastTime_ = 0.0;
    std::vector<StepTracker> trackers_; // with the final values known
    // Without them: every `stride_`-th sample after the step (time, then
    // the outputs), halved when full, and the last one.
    std::vector<double> kept_;
    std::size_t stride_ = 1;
    std::size_t seen_ = 0;
    std::vector<double> lastRow_;
};
