#include "simulation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "flag_names.h"

namespace {

// How often the step loop reports progress, in steps.
constexpr std::int64_t PROGRESS_EVERY = 1024;
// More steps than this and t0 + n*h no longer tells steps apart.
constexpr double MAX_STEPS = 1e15;

RunOutcome hostError(std::string message) {
    RunOutcome outcome;
    outcome.status = RunStatus::HostError;
    outcome.message = std::move(message);
    return outcome;
}

RunOutcome declarationError(std::string message) {
    RunOutcome outcome;
    outcome.status = RunStatus::ModuleError;
    outcome.message = "the block declared what this host cannot give: " + std::move(message);
    return outcome;
}

std::optional<std::string> checkSettings(const RunSettings& s) {
    if (findSolver(s.solver) == nullptr) {
        std::string names;
        for (const SolverInfo& solver : solverTable()) {
            names += fmt::format("{}{} ({})", names.empty() ? "" : ", ", solver.name, solver.alias);
        }
        return fmt::format("unknown solver '{}'; choose one of {}", s.solver, names);
    }
    if (s.step && !(std::isfinite(*s.step) && *s.step > 0.0)) {
        return fmt::format("the step must be a finite number greater than 0, not {}", *s.step);
    }
    if (!std::isfinite(s.start) || !std::isfinite(s.stop)) {
        return fmt::format("start ({}) and stop ({}) must be finite", s.start, s.stop);
    }
    if (s.stop < s.start) {
        return fmt::format("the stop time {} lies before the start time {}", s.stop, s.start);
    }
    if (s.outputInterval && !(std::isfinite(*s.outputInterval) && *s.outputInterval > 0.0)) {
        return fmt::format("the output interval must be a finite number greater than 0, not {}",
                           *s.outputInterval);
    }
    return std::nullopt;
}

} // namespace

// The right-hand side the solver's stages evaluate: the stage state goes into
// the record's contStates, flag 106 runs, the record's derivatives come back.
// After a report no further call is made; the step is abandoned by the loop.
class Simulation::BlockDerivatives final : public RightHandSide {
  public:
    explicit BlockDerivatives(Simulation& sim) : sim_(sim) {}

    void operator()(const SolverState& x, SolverState& dxdt, double t) override {
        if (!sim_.failure_) {
            std::copy(x.begin(), x.end(), sim_.block_.states());
            if (sim_.call(FLAG_DERIVATIVES, t)) {
                const double* derivatives = sim_.block_.derivatives();
                std::copy(derivatives, derivatives + dxdt.size(), dxdt.begin());
                return;
            }
        }
        std::fill(dxdt.begin(), dxdt.end(), 0.0);
    }

  private:
    Simulation& sim_;
};

Simulation::Simulation(const Module& module, std::string modelName)
    : block_(module, std::move(modelName)), flagCalls_(block_), calls_(&flagCalls_) {}

Simulation::~Simulation() = default;

bool Simulation::call(std::int32_t flag, double time) {
    calls_->call(flag);
    const char* report = block_.record().root->errorStatus;
    if (trace_ != nullptr) {
        trace_->onCall(flag, time, report);
    }
    if (report != nullptr) {
        failure_ = BlockReport{flag, time, report};
        return false;
    }
    return true;
}

RunOutcome Simulation::moduleFailure() const {
    RunOutcome outcome;
    outcome.status = RunStatus::ModuleError;
    outcome.report = failure_;
    outcome.message =
        fmt::format("error from the block at flag {} ({}), t = {}: {}", failure_->flag,
                    methodNameOfFlag(failure_->flag), failure_->time, failure_->text);
    return outcome;
}

RunOutcome Simulation::run(const RunSettings& settings) {
    RunOutcome outcome;
    bool firstCallDone = false;
    bool begun = false;
    time_ = settings.start;
    try {
        if (auto problem = checkSettings(settings)) {
            return hostError(*problem);
        }
        const std::optional<std::string> raised = block_.firstCall();
        if (trace_ != nullptr) {
            trace_->onCall(0, settings.start,
                           raised ? raised->c_str() : block_.record().root->errorStatus);
        }
        if (raised) {
            failure_ = BlockReport{0, settings.start, *raised};
            return moduleFailure();
        }
        firstCallDone = true;
        std::unique_ptr<FixedStepSolver> solver;
        outcome = setUp(settings, solver);
        if (outcome.status == RunStatus::Completed) {
            begun = true;
            for (SampleObserver* observer : observers_) {
                observer->begin(plan_);
            }
            outcome = loop(*solver);
        }
    } catch (const std::exception& e) {
        outcome = hostError(fmt::format("the host failed: {}", e.what()));
    }
    if (begun) {
        for (SampleObserver* observer : observers_) {
            observer->end();
        }
    }
    if (firstCallDone) {
        terminate(outcome);
    }
    return outcome;
}

RunOutcome Simulation::setUp(const RunSettings& settings,
                             std::unique_ptr<FixedStepSolver>& solver) {
    simstruct& S = block_.record();
    if (S.errorStatus != nullptr) {
        failure_ = BlockReport{0, settings.start, S.errorStatus};
        return moduleFailure();
    }
    if (auto problem = block_.allocate()) {
        return declarationError(*problem);
    }
    if (S.sizes[SIZES_NUM_DIALOG_PARAMS] != S.dialogParamCount) {
        return declarationError(fmt::format("it expects {} dialog parameters; this host passes {}",
                                            S.sizes[SIZES_NUM_DIALOG_PARAMS], S.dialogParamCount));
    }
    S.sizes[SIZES_HOST_INT_ARG] = 0; // outputs at major steps: task 0, never the minor marker

    if (!call(FLAG_INITIALIZE_SAMPLE_TIMES, settings.start)) {
        return moduleFailure();
    }
    std::optional<double> fastest;
    for (int i = 0; i < block_.numSampleTimes(); ++i) {
        const SampleTime st{block_.sampleTimes()[i], block_.offsetTimes()[i]};
        if (auto reason = checkSampleTime(st)) {
            return declarationError(fmt::format("sample time {}: {}", i, *reason));
        }
        if (st.period > 0.0 && (!fastest || st.period < *fastest)) {
            fastest = st.period;
        }
    }
    for (int p = 0; p < block_.numInputPorts(); ++p) {
        const inputPortInfo& port = S.inputPorts[p];
        if (auto reason = checkSampleTime({port.sampleTime, port.offsetTime})) {
            return declarationError(fmt::format("input port {} sample time: {}", p, *reason));
        }
    }

    const SolverInfo& solverInfo = *findSolver(settings.solver);
    if (!settings.step && !fastest) {
        return hostError("the block has no discrete sample time to take the step from; give "
                         "the step");
    }
    const double h = settings.step ? *settings.step : *fastest;
    const double interval = settings.outputInterval ? *settings.outputInterval : h;
    const auto intervalSteps = wholeMultiple(interval, h);
    if (!intervalSteps || *intervalSteps < 1) {
        return hostError(fmt::format("the output interval {} is not a whole number of steps of {}",
                                     interval, h));
    }
    const double span = settings.stop - settings.start;
    if (!(span / h <= MAX_STEPS)) {
        return hostError(
            fmt::format("{} s in steps of {} is more steps than this host takes", span, h));
    }
    const auto wholeSteps = wholeMultiple(span, h);
    const std::int64_t steps =
        wholeSteps ? *wholeSteps : static_cast<std::int64_t>(std::floor(span / h));

    plan_.solver = solverInfo.name;
    plan_.step = h;
    plan_.outputInterval = interval;
    plan_.start = settings.start;
    plan_.stop = settings.stop;
    plan_.steps = steps;
    plan_.samples = steps / *intervalSteps + 1;
    plan_.layout = layoutOf(block_);
    samplePeriod_ = *intervalSteps;

    runInfo& runState = block_.run();
    runState.fixedStepSize = h;
    runState.variableStepSolver = settings.variableStepSolver ? 1 : 0;
    if (planListener_) {
        planListener_(plan_);
    }

    // Optional methods run only when the block installed them.
    if (S.modelMethods.mdlStart != nullptr && !call(FLAG_START, settings.start)) {
        return moduleFailure();
    }
    taskClocks_.resize(static_cast<std::size_t>(block_.numSampleTimes()));
    for (int i = 0; i < block_.numSampleTimes(); ++i) {
        const SampleTime st{block_.sampleTimes()[i], block_.offsetTimes()[i]};
        if (auto reason = TaskClock::make(st, settings.start, h, taskClocks_[i])) {
            return hostError(fmt::format("sample time {} does not fit the step: {}", i, *reason));
        }
    }
    inputClocks_.resize(static_cast<std::size_t>(block_.numInputPorts()));
    for (int p = 0; p < block_.numInputPorts(); ++p) {
        const inputPortInfo& port = S.inputPorts[p];
        if (auto reason = TaskClock::make({port.sampleTime, port.offsetTime}, settings.start, h,
                                          inputClocks_[p])) {
            return hostError(
                fmt::format("input port {} sample time does not fit the step: {}", p, *reason));
        }
    }
    if (S.modelMethods.mdlInitializeConditions != nullptr &&
        !call(FLAG_INITIALIZE_CONDITIONS, settings.start)) {
        return moduleFailure();
    }
    callsUpdate_ = S.modelMethods.mdlUpdate != nullptr;

    x_.assign(block_.states(), block_.states() + block_.numContStates());
    solver = solverInfo.make();
    solver->prepare(x_);
    row_.assign(plan_.layout.values(), 0.0);
    return RunOutcome{};
}

void Simulation::setHits(std::int64_t n) {
    std::int32_t* hits = block_.sampleHits();
    for (std::size_t i = 0; i < taskClocks_.size(); ++i) {
        hits[i] = taskClocks_[i].hits(n) ? 1 : 0;
    }
}

void Simulation::sampleInputs(std::int64_t n, double time) {
    for (std::size_t p = 0; p < inputClocks_.size(); ++p) {
        if (inputClocks_[p].hits(n)) {
            const double value = input_ != nullptr ? input_->at(time) : 0.0;
            const int port = static_cast<int>(p);
            std::fill_n(block_.inputValues(port), block_.inputWidth(port), value);
        }
    }
}

void Simulation::record(double time) {
    double* out = row_.data();
    for (int p = 0; p < block_.numInputPorts(); ++p) {
        out = std::copy_n(block_.inputValues(p), block_.inputWidth(p), out);
    }
    for (int p = 0; p < block_.numOutputPorts(); ++p) {
        out = std::copy_n(block_.outputValues(p), block_.outputWidth(p), out);
    }
    std::copy(x_.begin(), x_.end(), out);
    for (SampleObserver* observer : observers_) {
        observer->sample(time, row_);
    }
}

RunOutcome Simulation::loop(FixedStepSolver& solver) {
    const double t0 = plan_.start;
    const double h = plan_.step;
    const std::int64_t steps = plan_.steps;
    BlockDerivatives derivatives(*this);
    double* states = block_.states();
    RunOutcome outcome;
    for (std::int64_t n = 0;; ++n) {
        const double t = t0 + static_cast<double>(n) * h;
        time_ = t;
        setHits(n);
        sampleInputs(n, t);
        if (!call(FLAG_OUTPUTS, t) || (callsUpdate_ && !call(FLAG_UPDATE, t))) {
            break;
        }
        if (n % samplePeriod_ == 0) {
            record(t);
        }
        if (progress_ != nullptr && n % PROGRESS_EVERY == 0) {
            progress_->onProgress(n, steps);
        }
        if (n == steps) {
            break;
        }
        if (!x_.empty()) {
            solver.step(derivatives, x_, t, h);
            if (failure_) {
                break;
            }
            std::copy(x_.begin(), x_.end(), states);
        }
        outcome.stepsTaken = n + 1;
    }
    if (failure_) {
        RunOutcome failed = moduleFailure();
        failed.stepsTaken = outcome.stepsTaken;
        return failed;
    }
    if (progress_ != nullptr) {
        progress_->onProgress(steps, steps);
    }
    return outcome;
}

void Simulation::terminate(RunOutcome& outcome) {
    // The block never clears its report; the host does, to see terminate's own.
    block_.clearErrorStatus();
    const std::optional<BlockReport> earlier = failure_;
    failure_.reset();
    const bool ok = call(FLAG_TERMINATE, time_);
    outcome.terminated = true;
    if (ok) {
        failure_ = earlier;
        return;
    }
    if (outcome.status == RunStatus::Completed) {
        const std::int64_t steps = outcome.stepsTaken;
        outcome = moduleFailure();
        outcome.stepsTaken = steps;
        outcome.terminated = true;
    } else {
        outcome.message += fmt::format("; terminate also reported: {}", failure_->text);
    }
}
