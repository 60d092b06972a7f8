// One simulation of a block: the host's side of the call protocol from the first
// call to terminate, with a fixed-step solver in between.
//
// The lifecycle: the first call (record vector, FLAG 0); a check of what the
// block declared and storage for it; flags 101 (sample times), 117 (start) and
// 102 (initial conditions); the step loop; 107 (terminate). After every call the
// root's errorStatus is read, and the first report stops the run. Terminate runs
// whenever the first call went through, so that the block releases its storage.
//
// At each major step n, at time t0 + n*h: sampleHits are set; each input port
// samples the input signal at its own hits and holds it in between; outputs
// (104) and update (105) run; the sample is recorded; then the solver's stages
// call derivatives (106), all of them seeing the held inputs.
//
// The step loop runs inside one call frame of libmex held open around all its
// calls (HostBlock::runInFrame): a message the block raises in any of them ends
// the loop at once and is reported like a report of that call. The record's
// contStates and derivatives point straight at the solver's vectors for each
// call, so no state or slope is copied on the way.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/call_trace.h"
#include "sim/host_block.h"
#include "sim/input_signal.h"
#include "sim/method_calls.h"
#include "sim/sample_observer.h"
#include "sim/stop_request.h"
#include "sim/task_schedule.h"
#include "solvers/solver.h"

// The right-hand side the solver's stages evaluate on one call path (stage_derivatives.h).
template <class Calls> class StageDerivatives;

struct RunSettings {
    std::string solver{DEFAULT_SOLVER};
    std::optional<double> step; // default: the block's fastest discrete sample time
    double start = 0.0;
    double stop = 10.0;
    std::optional<double> outputInterval; // a whole number of steps; default: the step
    // Tells the block that the solver is variable-step (this host's solvers never
    // are; the setting exists to exercise a block's refusal of one).
    bool variableStepSolver = false;
    CallPath calls = CallPath::Flags; // how the step loop calls the block's step methods
    // Lets a run go on when an input, output, state or slope becomes NaN or ±inf,
    // which otherwise ends it (RunStatus::NonFinite).
    bool allowNonFinite = false;
};

enum class RunStatus {
    Completed,
    ModuleError, // the block reported or raised an error, or declared what the host cannot give
    HostError,   // settings the run cannot use, or a failure of the host itself
    Stopped,     // a StopRequest ended the loop early (stopReason says why, time where)
    NonFinite,   // an input, output, state or slope became NaN or ±inf (the message names it)
};

// A report the block made: its own text, at which call and simulated time.
struct BlockReport {
    std::int32_t flag = 0;
    double time = 0.0;
    std::string text;
};

struct RunOutcome {
    RunStatus status = RunStatus::Completed;
    std::string message;               // what went wrong, ready to print; empty when completed
    std::optional<BlockReport> report; // set when the block itself reported or raised
    bool terminated = false;           // flag 107 ran
    std::int64_t stepsTaken = 0;       // major steps completed after the start one
    int stopReason = 0;                // the StopRequest's reason, when Stopped
    double time = 0.0;                 // the simulated time the run ended at
};

// Called now and then from the step loop with the steps done so far.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void onProgress(std::int64_t step, std::int64_t steps) = 0;
};

class Simulation {
  public:
    // `modelName` is what the host writes into the record (the module file's base name).
    Simulation(const Module& module, std::string modelName);
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;
    ~Simulation();

    // The signal fed to every input port element; without one, inputs read 0.
    void setInput(InputSignal* input) { input_ = input; }
    void addObserver(SampleObserver* observer) { observers_.push_back(observer); }
    void setTrace(CallTrace* trace) { trace_ = trace; }
    void setProgress(ProgressSink* progress) { progress_ = progress; }
    // Read once per step: once it holds a reason, the loop ends after that step's sample.
    void setStopRequest(const StopRequest* stop) { stop_ = stop; }
    // Called once the settings are resolved, before the block starts.
    void setPlanListener(std::function<void(const RunPlan&)> listener) {
        planListener_ = std::move(listener);
    }
    // Runs once; a Simulation is not reused.
    RunOutcome run(const RunSettings& settings);

    HostBlock& block() { return block_; }
    const RunPlan& plan() const { return plan_; }

  private:
    template <class Calls> friend class StageDerivatives;
    template <class Calls> struct Frame;

    bool call(std::int32_t flag, double time);
    RunOutcome setUp(const RunSettings& settings);
    RunOutcome loop();
    template <class Calls> const char* stepsInFrame(Calls calls);
    template <class Calls>
    void steps(Calls& calls, FixedStepSolver<StageDerivatives<Calls>>& solver);
    bool checkReport(std::int32_t flag, double time);
    void terminate(RunOutcome& outcome);
    RunOutcome moduleFailure() const;
    void setHits();
    void sampleInputs(double time);
    void record(double time);
    void reportProgress(std::int64_t step, std::int64_t steps);
    // One check per step: a stop from outside, or a value found non-finite.
    bool stopRequested() const { return halted_ || (stop_ != nullptr && stop_->reason() != 0); }
    bool rowFinite(double time);
    bool stepFinite(double time);
    void haltOnNonFinite(std::string what, double value, std::string after, double time);

    HostBlock block_;
    CallPath callPath_ = CallPath::Flags;
    InputSignal* input_ = nullptr;
    std::vector<SampleObserver*> observers_;
    CallTrace* trace_ = nullptr;
    ProgressSink* progress_ = nullptr;
    const StopRequest* stop_ = nullptr;
    std::function<void(const RunPlan&)> planListener_;

    RunPlan plan_;
    const SolverInfo* solver_ = nullptr; // the settings' solver, once they are checked
    std::int64_t samplePeriod_ = 1;      // output interval in steps
    std::vector<TaskClock> taskClocks_;
    std::vector<TaskClock> inputClocks_;
    std::vector<HitCountdown> taskHits_; // the step loop's view of taskClocks_
    // Each input port's hits and the values it holds in between, for the step loop.
    struct InputHold {
        HitCountdown hits;
        double* values;
        std::int32_t width;
    };
    std::vector<InputHold> inputHolds_;
    HitCountdown recordHits_; // steps that record a sample
    SolverState x_;
    std::vector<double> row_;               // one sample, reused
    std::vector<const double*> rowSources_; // what each element of row_ copies
    bool callsUpdate_ = false;
    std::optional<BlockReport> failure_;
    bool checkFinite_ = true;              // not --allow-nonfinite
    bool halted_ = false;                  // a value was found non-finite
    std::optional<std::string> nonFinite_; // what it was, ready to print
    double time_ = 0.0;                    // the simulated time of the current major step
    std::int64_t stepsTaken_ = 0;
    // The step call in progress, to which a raise is put down.
    std::int32_t callFlag_ = 0;
    double callTime_ = 0.0;
    std::exception_ptr hostFault_; // an exception the host's own parts threw in the loop
    std::string moduleThrew_;      // what an exception out of the module said
};
