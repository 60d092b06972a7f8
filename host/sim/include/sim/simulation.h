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
// the loop at once and is reported like a report of that call. The solver works
// on the record's own state array, and the record's contStates and derivatives
// point straight at each stage's state and slope, so no state or slope is
// copied on the way. Tasks and input ports that hit at every step are set once
// before the loop; only slower ones count down.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/call_trace.h"
#include "sim/host_block.h"
#include "sim/input_signal.h"
#include "sim/method_calls.h"
#include "sim/sample_fan_out.h"
#include "sim/sample_observer.h"
#include "sim/stop_request.h"
#include "sim/task_schedule.h"
#include "solvers/solver.h"

// The slopes the solver's stages evaluate on one call path (stage_derivatives.h).
template <class Calls, class Stepper, bool Traced> class StageDerivatives;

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
    // Read every so often (every 1024 steps): once it holds a reason, the loop
    // ends after that step's sample.
    void setStopRequest(const StopRequest* stop) { stop_ = stop != nullptr ? stop : &noStop_; }
    // Called once the settings are resolved, before the block starts.
    void setPlanListener(std::function<void(const RunPlan&)> listener) {
        planListener_ = std::move(listener);
    }
    // Runs once; a Simulation is not reused.
    RunOutcome run(const RunSettings& settings);

    HostBlock& block() { return block_; }
    const RunPlan& plan() const { return plan_; }

  private:
    template <class Calls, class Stepper, bool Traced> friend class StageDerivatives;
    template <class Calls, class Stepper> struct Frame;

    // The step call in progress, kept for a raise.
    enum : std::int32_t { AT_OUTPUTS, AT_UPDATE, AT_DERIVATIVES };

    bool call(std::int32_t flag, double time);
    RunOutcome setUp(const RunSettings& settings);
    RunOutcome loop();
    template <class Calls, class Stepper> const char* stepsInFrame(Calls calls, Stepper& stepper);
    template <bool Traced, class Calls, class Stepper> void steps(Calls& calls, Stepper& stepper);
    // After a step call: true to go on, false once the block reported. Traced,
    // every call goes through checkReport; untraced, only one that reported.
    template <bool Traced> bool returned(std::int32_t flag, double time) {
        if (!Traced && root_->errorStatus == nullptr) [[likely]] {
            return true;
        }
        return checkReport(flag, time);
    }
    bool checkReport(std::int32_t flag, double time);
    void terminate(RunOutcome& outcome);
    RunOutcome moduleFailure() const;
    void planHits();
    void countTaskHits();
    void sampleHeldInputs(double time);
    void reportProgress(std::int64_t step, std::int64_t steps);
    void recordFinal();
    bool sampleFinite(std::span<const double> values, double time, const double* lastSlopes);
    void haltOnNonFinite(std::string what, double value, std::string after, double time);
    bool stopRequested() const { return stop_->reason() != 0; }
    double stepTime(std::int64_t n) const {
        return plan_.start + static_cast<double>(n) * plan_.step;
    }

    HostBlock block_;
    CallPath callPath_ = CallPath::Flags;
    InputSignal* input_ = nullptr;
    std::vector<SampleObserver*> observers_;
    SampleFanOut fanOut_{observers_};
    CallTrace* trace_ = nullptr;
    ProgressSink* progress_ = nullptr;
    StopRequest noStop_;
    const StopRequest* stop_ = &noStop_;
    std::function<void(const RunPlan&)> planListener_;

    RunPlan plan_;
    const SolverInfo* solver_ = nullptr; // the settings' solver, once they are checked
    std::int64_t samplePeriod_ = 1;      // output interval in steps
    std::vector<TaskClock> taskClocks_;
    std::vector<TaskClock> inputClocks_;
    // Tasks that do not hit at every step, and where their hit goes.
    struct TaskHit {
        HitCountdown hits;
        std::int32_t* slot;
    };
    std::vector<TaskHit> taskHits_;
    // The first run of adjacent input ports sampled at every step: their values.
    std::span<double> steadyInputs_;
    // The other input ports: their hits and the values each holds in between.
    struct InputHold {
        HitCountdown hits;
        std::span<double> values;
    };
    std::vector<InputHold> inputHolds_;
    HitCountdown recordHits_; // steps that record a sample
    bool callsUpdate_ = false;
    std::optional<BlockReport> failure_;
    bool checkFinite_ = true;              // not --allow-nonfinite
    std::optional<std::string> nonFinite_; // the first value found non-finite, ready to print
    std::exception_ptr hostFault_;         // an exception the host's own parts threw in the loop
    std::string moduleThrew_;              // what an exception out of the module said
    const simstruct* root_ = nullptr;      // read once per run
    double time_ = 0.0;                    // the simulated time once the loop is over
    std::int64_t step_ = 0;                // the major step in progress: steps completed before it
    std::int32_t callAt_ = 0;              // the step call in progress
};
