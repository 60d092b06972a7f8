// One simulation of a block, as blockhost run makes it: the run's settings
// resolved into a plan (the step, the output interval, the number of steps),
// then a block session taken from the first call through every step to
// terminate, its samples handed to the observers.
//
// The samples are those of every output interval from the start, and the
// final time when the interval does not end there. The first report, a
// non-finite value or a stop request ends the run; terminate always runs once
// the first call went through.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/block_session.h"
#include "sim/sample_fan_out.h"
#include "solvers/solver.h"

struct RunSettings {
    std::string solver{DEFAULT_SOLVER};
    std::optional<double> step; // default: the block's fastest discrete sample time
    double start = 0.0;
    double stop = 10.0;
    std::optional<double> outputInterval; // a whole number of steps; default: the step
    // Tells the block that the solver is variable-step (this host's solvers never
    // are; the setting exists to exercise a block's refusal of one).
    bool variableStepSolver = false;
    CallPath calls = CallPath::Flags; // how the steps call the block's step methods
    // Lets a run go on when an input, output, state or slope becomes NaN or ±inf,
    // which otherwise ends it (RunStatus::NonFinite).
    bool allowNonFinite = false;
    // The states the run starts from, in place of the block's initial
    // conditions (written after them); empty for the block's own.
    std::vector<double> initialStates;
};

class Simulation {
  public:
    // `modelName` is what the host writes into the record (the module file's base name).
    Simulation(const Module& module, std::string modelName);
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;
    ~Simulation();

    // The signal fed to every input port element; without one, inputs read 0.
    void setInput(InputSignal* input) {
        input_ = input;
        session_.setInput(input);
    }
    void addObserver(SampleObserver* observer) { observers_.push_back(observer); }
    // Handed the sample of every step, whatever the output interval, as well
    // as the final one; the run then hands every step to the session's
    // recorder and picks the recorded samples out itself.
    void addStepObserver(SampleObserver* observer) { stepObservers_.push_back(observer); }
    void setTrace(CallTrace* trace) { session_.setTrace(trace); }
    void setProgress(ProgressSink* progress) { progress_ = progress; }
    // Read every so often (every 1024 steps): once it holds a reason, the run
    // ends after that step's sample.
    void setStopRequest(const StopRequest* stop) { session_.setStopRequest(stop); }
    // Called once the settings are resolved, before the block starts.
    void setPlanListener(std::function<void(const RunPlan&)> listener) {
        planListener_ = std::move(listener);
    }
    // Runs once; a Simulation is not reused.
    RunOutcome run(const RunSettings& settings);

    HostBlock& block() { return session_.block(); }
    const RunPlan& plan() const { return plan_; }

  private:
    std::optional<RunOutcome> resolvePlan(const RunSettings& settings);
    RunOutcome startBlock(const RunSettings& settings);
    RunOutcome steps();
    void recordFinal(RunOutcome& outcome);
    void terminate(RunOutcome& outcome);
    SampleObserver& everyObserver();

    BlockSession session_;
    InputSignal* input_ = nullptr;
    std::vector<SampleObserver*> observers_;
    SampleFanOut fanOut_{observers_};
    std::vector<SampleObserver*> stepObservers_;
    StepFanOut stepFanOut_{stepObservers_, fanOut_};
    ProgressSink* progress_ = nullptr;
    std::function<void(const RunPlan&)> planListener_;

    RunPlan plan_;
    const SolverInfo* solver_ = nullptr; // the settings' solver, once they are checked
    std::int64_t samplePeriod_ = 1;      // output interval in steps
};
