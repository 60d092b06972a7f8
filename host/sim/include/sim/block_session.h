// One block in a host's hands, from the first call to terminate: the one place
// where the host's side of the call protocol is written. blockhost run, the
// FMU instance, the FMU's description probe and the analysis commands each
// drive a session, and none of them makes a block call of its own.
//
// The lifecycle: open() makes the first call (record vector, FLAG 0), checks
// what the block declared, gives it storage and asks for its sample times
// (101); start() hands it the step settings and runs start (117) and initial
// conditions (102); then the major steps; terminate() (107) runs once the first
// call went through, at the latest when the session goes. After every call the
// root's errorStatus is read; the first report ends the session's steps.
//
// The major steps, their order and the call frame they run in are
// step_loop.cpp's. Between steps a session rests after a step's outputs,
// before its update: the point at which a host reads the outputs of t0 + n*h
// and writes the inputs that the rest of the step and the stages see (an
// FMU's communication point). enter() takes a started block to step 0's
// point, advance(count) count steps on, and finish() completes the step it
// rests at. The solver works on the record's own state array, and the
// record's contStates and derivatives point straight at each stage's state
// and slope, so no state or slope is copied on the way.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/call_in_progress.h"
#include "sim/call_trace.h"
#include "sim/host_block.h"
#include "sim/input_signal.h"
#include "sim/method_calls.h"
#include "sim/module.h"
#include "sim/sample_observer.h"
#include "sim/stop_request.h"
#include "sim/task_schedule.h"
#include "solvers/solver.h"

enum class RunStatus {
    Completed,
    ModuleError, // the block reported an error or ended a call with one, or declared what the host
                 // cannot give
    HostError,   // settings the run cannot use, or a failure of the host itself
    Stopped,     // a StopRequest ended the steps early (stopReason says why, time where)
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
    std::string message; // what went wrong, ready to print; empty when completed
    std::optional<BlockReport>
        report;              // set when the block itself reported an error or ended a call with one
    bool terminated = false; // flag 107 ran
    std::int64_t stepsTaken = 0; // major steps completed after the start one
    int stopReason = 0;          // the StopRequest's reason, when Stopped
    double time = 0.0;           // the simulated time the steps ended at

    bool ok() const { return status == RunStatus::Completed; }
};

// Called now and then from the steps with the step reached and the run's total.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void onProgress(std::int64_t step, std::int64_t steps) = 0;
};

// How a started block steps; the step must suit the block's sample times.
struct StepSettings {
    const SolverInfo* solver = nullptr; // an entry of solverTable()
    double step = 0.0;
    double start = 0.0;
    // Tells the block that the solver is variable-step (this host's solvers never
    // are; the setting exists to exercise a block's refusal of one).
    bool variableStepSolver = false;
    CallPath calls = CallPath::Flags; // how the steps call outputs, update and derivatives
    bool checkFinite = true;          // a NaN or ±inf in a sample ends the steps
    std::int64_t recordEvery = 1;     // steps between samples handed to the recorder
};

class BlockSession;

// Which part of the steps a run takes: step 0 up to its outputs (or the
// outputs of the step a session was moved to); a number of whole steps from
// one step's outputs to a later one's; the rest of the step after its outputs.
enum class StepRun { Enter, Advance, Finish };

// The session's major steps for one solver's stepper on one call path, made
// once a block starts (StepLoop, step_loop.cpp).
class StepRunner {
  public:
    StepRunner() = default;
    virtual ~StepRunner() = default;
    StepRunner(const StepRunner&) = delete;
    StepRunner& operator=(const StepRunner&) = delete;
    // Runs `count` steps of `kind` inside one call frame of the block's: true
    // when all of them completed. An error, a report or a non-finite value
    // that ends them is kept in the session; an exception of the host's own
    // parts (a recorder's) is rethrown. Either way the record has its own
    // arrays back.
    virtual bool run(StepRun kind, std::int64_t count) = 0;
    // The time of the stage whose slopes `slopes` are, in the step from t.
    virtual double stageTime(const double* slopes, double t) const = 0;
};

// Makes a started block's steps: its settings' solver through the slots
// (`slots`) or the flag protocol; null when the maker has no such steps.
using MakeSteps = std::unique_ptr<StepRunner> (*)(BlockSession& session, bool slots);
// Every solver of solverTable() on either call path: blockhost run's steps.
std::unique_ptr<StepRunner> stepsOfAnySolver(BlockSession& session, bool slots);
// The classic Runge-Kutta method through the slots alone: an FMU binary's.
std::unique_ptr<StepRunner> rungeKutta4StepsThroughSlots(BlockSession& session, bool slots);

// The message of a block's report, ready to print, with its flag and time.
RunOutcome blockReportOutcome(const BlockReport& report);

class BlockSession {
  public:
    // `modelName` is what the host writes into the record (the module file's base name).
    BlockSession(const Module& module, std::string modelName);
    BlockSession(const BlockSession&) = delete;
    BlockSession& operator=(const BlockSession&) = delete;
    ~BlockSession(); // terminates the block if the first call went through

    // Every call and report; null for none.
    void setTrace(CallTrace* trace) { trace_ = trace; }
    // The signal every input port element takes at its hits; without one a
    // port holds what the host writes into it (inputValues()).
    void setInput(InputSignal* input) { input_ = input; }
    // Who records the samples; null for nobody.
    void setRecorder(SampleObserver* recorder) { recorder_ = recorder; }
    // Told every 1024 steps, with `totalSteps` as the run's length.
    void setProgress(ProgressSink* progress, std::int64_t totalSteps) {
        progress_ = progress;
        totalSteps_ = totalSteps;
    }
    // Read every 1024 steps: once it holds a reason, the steps end after that
    // step's sample.
    void setStopRequest(const StopRequest* stop) { stop_ = stop != nullptr ? stop : &noStop_; }

    // The first call, the checks of what the block declared, its storage and
    // its sample times (101); `time` is what the trace shows for them.
    RunOutcome open(double time = 0.0);
    // The step settings, start (117) and the sample times' clocks; the
    // steps are made by `makeSteps`.
    RunOutcome start(const StepSettings& settings, MakeSteps makeSteps = stepsOfAnySolver);
    // Initial conditions (102).
    RunOutcome initialConditions();
    // Step 0 up to its outputs.
    RunOutcome enter();
    // `count` major steps on from the point the session rests at.
    RunOutcome advance(std::int64_t count);
    // The same, for a host that steps again and again (an FMU's doStep):
    // true when every step completed; what ended them otherwise is
    // stepsEnded()'s to say.
    bool stepOn(std::int64_t count);
    // Why the steps ended or cannot go on, where they stand; a completed
    // outcome when they can go on.
    RunOutcome stepsEnded() const;
    // The rest of the step the session rests at: update, check, record.
    RunOutcome finish();
    // Moves a started block to step `step` of the grid from `start` (a saved
    // state's point): its time, hits and held inputs follow; its values are
    // the host's to put back. False with the reason when the grid does not fit
    // the block's sample times.
    std::optional<std::string> moveTo(double start, std::int64_t step);
    // The outputs of the step the session rests at, again: for a host that
    // moved it and put a saved state's states and inputs back, so that what
    // the block keeps of its outputs is its own (the host may then put the
    // saved outputs back over the ports).
    RunOutcome resume();
    // Flag 107, once the first call went through and only once; the report it
    // made, if any. The report of an earlier call is cleared first, so that
    // terminate's own is seen.
    std::optional<BlockReport> terminate();

    // The block's outputs (104) and slopes (106) at a point a host chooses,
    // for a host that analyses the block rather than steps it: the states and
    // the inputs (every port's elements in sample order) are written into the
    // record, every task hits, outputs and then derivatives run as at a major
    // step, and what they gave is copied out. Update does not run. `time` is
    // what the trace and a report show: this record layout hands the block no
    // time of its own. A started block only; steps taken later set their hits
    // anew (enter()).
    RunOutcome evaluate(double time, std::span<const double> states, std::span<const double> inputs,
                        std::span<double> outputs, std::span<double> slopes);

    // What a host asks of a block once it is open.
    bool isStarted() const { return started_; }
    bool needsTerminate() const { return firstCallDone_ && !terminated_; }
    const std::array<double, SS_NUM_SIZES>& declaredSizes() const { return block_.declaredSizes(); }
    std::int32_t numContStates() const { return block_.numContStates(); }
    std::int32_t numSampleTimes() const { return block_.numSampleTimes(); }
    std::int32_t numInputPorts() const { return block_.numInputPorts(); }
    std::int32_t numOutputPorts() const { return block_.numOutputPorts(); }
    std::int32_t inputWidth(int port) const { return block_.inputWidth(port); }
    std::int32_t outputWidth(int port) const { return block_.outputWidth(port); }
    SampleTime sampleTime(int i) const {
        return {block_.sampleTimes()[static_cast<std::size_t>(i)],
                block_.offsetTimes()[static_cast<std::size_t>(i)]};
    }
    // The smallest period of the block's discrete sample times; none for a
    // block with continuous ones alone.
    std::optional<double> fastestDiscretePeriod() const;
    // A sample's layout: every input port, every output port, the states.
    const SampleShape& shape() const { return shape_; }
    // The record's ports and state array, as the block sees them.
    std::span<double> inputValues(int port) {
        return {block_.inputValues(port), static_cast<std::size_t>(block_.inputWidth(port))};
    }
    std::span<const double> outputValues(int port) const {
        return {block_.outputValues(port), static_cast<std::size_t>(block_.outputWidth(port))};
    }
    // Written by a host that puts back a saved state.
    std::span<double> outputValues(int port) {
        return {block_.record().outputPorts[port].signal,
                static_cast<std::size_t>(block_.outputWidth(port))};
    }
    std::span<double> states() {
        return {block_.states(), static_cast<std::size_t>(block_.numContStates())};
    }
    // Inputs, outputs and states as they stand, in shape() order.
    std::span<const double> sample() const { return block_.sample(); }
    // The step settings once started; the major step the session rests at and its time.
    const StepSettings& settings() const { return settings_; }
    std::int64_t step() const { return step_; }
    double time() const { return stepTime(step_); }
    double stepTime(std::int64_t n) const {
        return settings_.start + static_cast<double>(n) * settings_.step;
    }
    // The record itself, for what a face shows of it (--trace=values, a probe's
    // checksum words); the calls are the session's.
    HostBlock& block() { return block_; }
    const HostBlock& block() const { return block_; }

  private:
    template <CallPath Path, class Stepper> friend class StepLoop;

    // The step call in progress, kept for an error that ends it.
    enum : std::int32_t { AT_OUTPUTS, AT_UPDATE, AT_DERIVATIVES };

    SampleTime inputSampleTime(int port) const {
        const inputPortInfo& info = block_.record().inputPorts[port];
        return {info.sampleTime, info.offsetTime};
    }
    bool call(std::int32_t flag, double time);
    // Reads errorStatus and traces the call. A run of steps calls it only once
    // a call reported, or under a trace, and it and sampleFinite are cold so
    // that the steps' common path is laid out straight: times the floor, RK4
    // through slots 1.38 to 1.11, through flags 1.17 to 1.12.
    [[gnu::cold]] bool reported(std::int32_t flag, double time);
    friend std::optional<BlockCallPlace> blockCallInProgress() noexcept;
    std::optional<BlockCallPlace> callInProgress() const noexcept;
    // The session whose block call is in progress, for blockCallInProgress.
    static inline std::atomic<const BlockSession*> callingSession_{nullptr};
    // The mark of a call (or of the steps) in progress; the one before comes
    // back when it returns, as a session may be made and called inside
    // another's call (an analysis probing at a point).
    struct Calling {
        BlockSession& session;
        const BlockSession* before;
        Calling(BlockSession& s, std::int32_t flag, double time, bool steps)
            : session(s), before(callingSession_.load(std::memory_order_relaxed)) {
            s.calling_ = flag;
            s.callingAt_ = time;
            s.inSteps_ = steps;
            callingSession_.store(&s, std::memory_order_relaxed);
        }
        ~Calling() {
            session.calling_ = NOT_CALLING;
            session.inSteps_ = false;
            callingSession_.store(before, std::memory_order_relaxed);
        }
        Calling(const Calling&) = delete;
        Calling& operator=(const Calling&) = delete;
    };
    RunOutcome blockFailure() const;
    RunOutcome runSteps(StepRun kind, std::int64_t count);
    bool takeSteps(StepRun kind, std::int64_t count); // true when the steps can go on
    // An error a block call in the steps ended with, kept as that call's.
    void keepError(const char* error);
    std::optional<std::string> makeClocks(double start);
    void planHits(std::int64_t first);
    void countTaskHits();
    void sampleHeldInputs(double time);
    void reportProgress(std::int64_t step);
    // Names the first NaN or ±inf in a sample and keeps it; false.
    [[gnu::cold]] bool sampleFinite(std::span<const double> values, double time,
                                    const double* lastSlopes);
    void haltOnNonFinite(std::string what, double value, std::string after, double time);
    bool stopRequested() const { return stop_->reason() != 0; }

    HostBlock block_;
    CallTrace* trace_ = nullptr;
    InputSignal* input_ = nullptr;
    SampleObserver* recorder_ = nullptr;
    ProgressSink* progress_ = nullptr;
    std::int64_t totalSteps_ = 0;
    StopRequest noStop_;
    const StopRequest* stop_ = &noStop_;

    double openTime_ = 0.0; // the time the first call was made at
    bool firstCallDone_ = false;
    bool started_ = false;
    bool terminated_ = false;
    StepSettings settings_;
    SampleShape shape_;
    std::unique_ptr<StepRunner> runner_; // the solver's steps on the call path, once started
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
    double inputHeldUntil_ = 0.0; // the steady ports' value lasts until then
    HitCountdown recordHits_;     // steps that record a sample
    bool callsUpdate_ = false;
    std::optional<BlockReport> failure_;
    std::optional<std::string> nonFinite_; // the first value found non-finite, ready to print
    std::exception_ptr hostFault_;         // an exception the host's own parts threw in the steps
    std::string moduleThrew_;              // what an exception out of the module said
    std::int64_t step_ = 0;                // the major step in progress: steps completed before it
    std::int32_t callAt_ = 0;              // the step call in progress
    // The call in progress outside the steps, for blockCallInProgress: its flag
    // (NOT_CALLING between calls) and time; inSteps_ while the steps run.
    static constexpr std::int32_t NOT_CALLING = -1;
    std::int32_t calling_ = NOT_CALLING;
    double callingAt_ = 0.0;
    bool inSteps_ = false;
};
