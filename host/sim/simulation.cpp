#include "sim/simulation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <type_traits>

#include "non_finite_values.h"
#include "sim/flag_names.h"
#include "sim/message_text.h"
#include "solvers/make_solver.h"
#include "solvers/solver_table.h"
#include "stage_derivatives.h"

namespace {

// Where the step loop's samples go when nobody records them.
struct NoRecorder final : SampleObserver {
    void begin(const RunPlan&) override {}
    void sample(double, std::span<const double>) override {}
} noRecorder;

// How often the step loop reports progress and looks for a stop, in steps.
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

Simulation::Simulation(const Module& module, std::string modelName)
    : block_(module, std::move(modelName)) {}

Simulation::~Simulation() = default;

bool Simulation::call(std::int32_t flag, double time) {
    block_.callFlag(flag);
    return checkReport(flag, time);
}

bool Simulation::checkReport(std::int32_t flag, double time) {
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
    outcome.message = fmt::format("error from the block at flag {} ({}), t = {}: {}",
                                  failure_->flag, methodNameOfFlag(failure_->flag), failure_->time,
                                  printableMessage(failure_->text));
    return outcome;
}

RunOutcome Simulation::run(const RunSettings& settings) {
    RunOutcome outcome;
    bool firstCallDone = false;
    bool begun = false;
    time_ = settings.start;
    callPath_ = settings.calls;
    checkFinite_ = !settings.allowNonFinite;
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
        outcome = setUp(settings);
        if (outcome.status == RunStatus::Completed) {
            begun = true;
            for (SampleObserver* observer : observers_) {
                observer->begin(plan_);
            }
            outcome = loop();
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

RunOutcome Simulation::setUp(const RunSettings& settings) {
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

    solver_ = findSolver(settings.solver);
    if (!settings.step && !fastest) {
        return hostError("the block has no discrete sample time to take the step from; give "
                         "the step");
    }
    const double h = settings.step ? *settings.step : *fastest;
    const double interval = settings.outputInterval ? *settings.outputInterval : h;
    const auto intervalSteps = wholeMultiple(interval, h);
    if (!intervalSteps || *intervalSteps < 1) {
        const double below = std::max(1.0, std::floor(interval / h)) * h;
        return hostError(fmt::format("the output interval {} is not a whole number of steps of "
                                     "{}; the nearest are {} and {}",
                                     interval, h, below, below + h));
    }
    const double span = settings.stop - settings.start;
    if (!(span / h <= MAX_STEPS)) {
        return hostError(
            fmt::format("{} s in steps of {} is more steps than this host takes", span, h));
    }
    const auto wholeSteps = wholeMultiple(span, h);
    if (!wholeSteps) {
        const double below = std::floor(span / h);
        return hostError(fmt::format("the stop time {} is not a whole number of steps of {} from "
                                     "the start {}; the nearest are {} and {}",
                                     settings.stop, h, settings.start, settings.start + below * h,
                                     settings.start + (below + 1) * h));
    }
    const std::int64_t steps = *wholeSteps;

    if (input_ != nullptr) {
        input_->alignTo(settings.start, h);
    }
    plan_.solver = solver_->name;
    plan_.step = h;
    plan_.outputInterval = interval;
    plan_.start = settings.start;
    plan_.stop = settings.stop;
    plan_.steps = steps;
    // The final time is recorded too when the interval does not divide the span.
    plan_.samples = steps / *intervalSteps + 1 + (steps % *intervalSteps != 0 ? 1 : 0);
    plan_.shape = SampleShape{};
    for (int p = 0; p < block_.numInputPorts(); ++p) {
        plan_.shape.inputWidths.push_back(block_.inputWidth(p));
    }
    for (int p = 0; p < block_.numOutputPorts(); ++p) {
        plan_.shape.outputWidths.push_back(block_.outputWidth(p));
    }
    plan_.shape.states = block_.numContStates();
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
    planHits();
    recordHits_ = HitCountdown::every(samplePeriod_);
    return RunOutcome{};
}

// A task or port that hits at every step needs no countdown: its hit is set,
// and its input sampled, at every step without asking.
namespace {
bool hitsEveryStep(const TaskClock& clock) {
    return clock.stepsBetweenHits() == 1 && clock.stepsToHit(0) == 0;
}
} // namespace

void Simulation::planHits() {
    taskHits_.clear();
    for (std::size_t i = 0; i < taskClocks_.size(); ++i) {
        std::int32_t* slot = block_.sampleHits() + i;
        if (hitsEveryStep(taskClocks_[i])) {
            *slot = 1;
        } else {
            taskHits_.push_back({HitCountdown(taskClocks_[i], 0), slot});
        }
    }
    steadyInputs_ = {};
    inputHolds_.clear();
    for (std::size_t p = 0; p < inputClocks_.size(); ++p) {
        const int port = static_cast<int>(p);
        const std::span<double> values(block_.inputValues(port),
                                       static_cast<std::size_t>(block_.inputWidth(port)));
        if (hitsEveryStep(inputClocks_[p]) &&
            (steadyInputs_.empty() ||
             steadyInputs_.data() + steadyInputs_.size() == values.data())) {
            steadyInputs_ = {steadyInputs_.empty() ? values.data() : steadyInputs_.data(),
                             steadyInputs_.size() + values.size()};
        } else {
            inputHolds_.push_back({HitCountdown(inputClocks_[p], 0), values});
        }
    }
}

void Simulation::countTaskHits() {
    for (TaskHit& task : taskHits_) {
        *task.slot = task.hits.next() ? 1 : 0;
    }
}

void Simulation::sampleHeldInputs(double time) {
    if (input_ == nullptr) {
        return; // every port holds its 0
    }
    for (InputHold& hold : inputHolds_) {
        if (hold.hits.next()) {
            const double value = input_->at(time);
            for (double& v : hold.values) {
                v = value;
            }
        }
    }
}

void Simulation::reportProgress(std::int64_t step, std::int64_t steps) {
    try {
        progress_->onProgress(step, steps);
    } catch (...) {
        hostFault_ = std::current_exception(); // the host's own, not the module's
        throw;
    }
}

// Runs once the fast test (quadsSumToFinite) found a sample that may hold a NaN or
// ±inf: names the first one, keeps it for the outcome and returns false; true
// when the sum only overflowed. `lastSlopes` are those the block gave for the
// last stage of the step that led here (null at the start), so that a state
// made non-finite by its slope is put down to the slope.
//
// The states are looked at first: they come from the step before, and this
// step's outputs from them and the inputs.
bool Simulation::sampleFinite(std::span<const double> values, double time,
                              const double* lastSlopes) {
    const auto states = static_cast<std::size_t>(plan_.shape.states);
    const std::size_t firstState = values.size() - states;
    const std::size_t badState = firstState + firstNonFinite(values.subspan(firstState));
    const std::size_t bad = badState < values.size() ? badState : firstNonFinite(values);
    if (bad == values.size()) {
        return true;
    }
    std::size_t inputs = 0;
    for (const std::int32_t width : plan_.shape.inputWidths) {
        inputs += static_cast<std::size_t>(width);
    }
    if (bad < inputs && input_ != nullptr) {
        haltOnNonFinite(fmt::format("the input signal {}", input_->describe()), values[bad], "",
                        time);
        return false;
    }
    std::string after;
    if (bad >= firstState) {
        if (lastSlopes != nullptr && time != plan_.start) {
            const std::span<const double> slopes(lastSlopes, states);
            const std::size_t badSlope = firstNonFinite(slopes);
            if (badSlope < states) {
                haltOnNonFinite(fmt::format("the slope of x{}", badSlope), slopes[badSlope],
                                fmt::format("flag {} ({})", FLAG_DERIVATIVES,
                                            methodNameOfFlag(FLAG_DERIVATIVES)),
                                time);
                return false;
            }
        }
        const std::int32_t flag =
            time == plan_.start ? FLAG_INITIALIZE_CONDITIONS : FLAG_DERIVATIVES;
        after = fmt::format("flag {} ({})", flag, methodNameOfFlag(flag));
    } else if (bad >= inputs) {
        after = fmt::format("flag {} ({})", FLAG_OUTPUTS, methodNameOfFlag(FLAG_OUTPUTS));
    }
    haltOnNonFinite(sampleValueName(plan_.shape, bad), values[bad], after, time);
    return false;
}

void Simulation::haltOnNonFinite(std::string what, double value, std::string after, double time) {
    nonFinite_ = fmt::format("{} is {}{} at t = {} (--allow-nonfinite lets the run go on)", what,
                             nonFiniteKind(value), after.empty() ? "" : " after " + after, time);
}

// What the step loop's frame carries in and out. A C++ exception from the loop
// (a recorder's, say) is caught inside the frame and rethrown once it is closed.
template <class Calls, class Stepper> struct Simulation::Frame {
    Simulation& sim;
    Calls calls;
    Stepper& stepper;
    std::exception_ptr error;

    static void body(void* context) {
        auto& frame = *static_cast<Frame*>(context);
        try {
            if (frame.sim.trace_ != nullptr) {
                frame.sim.template steps<true>(frame.calls, frame.stepper);
            } else {
                frame.sim.template steps<false>(frame.calls, frame.stepper);
            }
        } catch (...) {
            frame.error = std::current_exception();
        }
    }
};

template <class Calls, class Stepper>
const char* Simulation::stepsInFrame(Calls calls, Stepper& stepper) {
    Frame<Calls, Stepper> frame{*this, calls, stepper, nullptr};
    const char* raised = block_.runInFrame(&Frame<Calls, Stepper>::body, &frame);
    // An exception in the loop is the host's when a recorder or the progress
    // sink threw it, and otherwise came out of the module's call in progress,
    // which is then reported as that call's error.
    if (frame.error) {
        if (hostFault_) {
            std::rethrow_exception(frame.error);
        }
        moduleThrew_ = moduleExceptionText(frame.error);
        return moduleThrew_.c_str();
    }
    return raised;
}

// Runs inside the loop's call frame, so a raise may leave it at any block call:
// nothing here or below it up to those calls holds an object whose destructor
// matters, and everything the run keeps lives in members. Per step it keeps
// the step number and which call is in progress, from which a raise is put
// down to its flag and time.
template <bool Traced, class Calls, class Stepper>
void Simulation::steps(Calls& calls, Stepper& stepper) {
    const double t0 = plan_.start;
    const double h = plan_.step;
    const std::int64_t steps = plan_.steps;
    StageDerivatives<Calls, Stepper, Traced> derivatives(*this, calls, stepper);
    static_assert(std::is_trivially_destructible_v<StageDerivatives<Calls, Stepper, Traced>> &&
                  std::is_trivially_destructible_v<Calls>);
    simstruct& S = block_.record();
    double* const states = block_.states(); // null when the block has none
    const std::span<const double> sample = block_.sample();
    const std::span<const double> paddedSample = block_.paddedSample();
    static_assert(HostBlock::SAMPLE_QUAD == 4); // as quadsSumToFinite takes them
    const InputSignal* const input = input_;    // without one, every port holds its 0
    const std::span<double> steadyInputs = steadyInputs_;
    // Without a signal, or a port sampled at every step, nothing is sampled.
    double inputHeldUntil = input != nullptr && !steadyInputs.empty()
                                ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
    // Tasks and input ports slower than the step count down to their hits.
    const bool countsDown = !taskHits_.empty() || (input != nullptr && !inputHolds_.empty());
    const bool recordsEveryStep = samplePeriod_ == 1;
    // Every step's sample (inputs, outputs and states) is checked for NaN and
    // ±inf, recorded or not, before anyone records it.
    const bool checksFinite = checkFinite_;
    const StopRequest& stop = *stop_;
    // One observer is called as it is; several through one that calls each.
    // Without one, a sample is still checked; nobody records it.
    SampleObserver* const recorder = observers_.empty()       ? &noRecorder
                                     : observers_.size() == 1 ? observers_.front()
                                                              : &fanOut_;
    // Memory the block takes with mxCalloc lives until its call returns; in one
    // frame, it is given back every so often instead.
    const std::size_t callocMark = mxhostCallocMark();
    // The record points at the states and the first stage's slopes; a method
    // of one stage never points it anywhere else.
    S.contStates = states;
    if (states != nullptr) {
        S.derivatives = stepper.firstSlopes();
    }
    // The hints lay the common path out straight: a taken branch costs more
    // than the test, and a step has few instructions to hide it behind.
    for (std::int64_t n = 0;; ++n) {
        step_ = n;
        const double t = t0 + static_cast<double>(n) * h;
        // Outputs see the step's own states, as does the first stage; the
        // stages after it point the record elsewhere. Where derivatives points
        // before a stage does not matter: it is the stages' to write.
        if constexpr (Stepper::STAGES > 1) {
            S.contStates = states;
        }
        if (countsDown) [[unlikely]] {
            countTaskHits();
            sampleHeldInputs(t);
        }
        // A signal that stands still is sampled again only once it moves.
        if (t >= inputHeldUntil) [[unlikely]] {
            const InputSignal::Held held = input->heldFrom(t);
            inputHeldUntil = held.until;
            for (double& v : steadyInputs) {
                v = held.value;
            }
        }
        callAt_ = AT_OUTPUTS;
        calls.outputs();
        if (!returned<Traced>(FLAG_OUTPUTS, t)) [[unlikely]] {
            return;
        }
        if (callsUpdate_) [[likely]] {
            callAt_ = AT_UPDATE;
            calls.update();
            if (!returned<Traced>(FLAG_UPDATE, t)) [[unlikely]] {
                return;
            }
        }
        // Tested whether or not the run checks: cheaper than a branch around it.
        if (!quadsSumToFinite(paddedSample)) [[unlikely]] {
            if (checksFinite && !sampleFinite(sample, t, n == 0 ? nullptr : stepper.lastSlopes())) {
                return;
            }
        }
        if (recordsEveryStep || recordHits_.next()) [[likely]] {
            try {
                recorder->sample(t, sample);
            } catch (...) {
                hostFault_ = std::current_exception(); // the host's own, not the module's
                throw;
            }
        }
        // A stop asked for from outside is looked at as often as progress is
        // reported: it ends the run within microseconds, at a sample.
        if (n % PROGRESS_EVERY == 0) [[unlikely]] {
            mxhostReleaseCallocSince(callocMark);
            if (progress_ != nullptr) {
                reportProgress(n, steps);
            }
            if (stop.reason() != 0) {
                return;
            }
        }
        if (n == steps) [[unlikely]] {
            return;
        }
        if (states != nullptr) [[likely]] {
            callAt_ = AT_DERIVATIVES;
            if (!stepper.step(derivatives, states)) [[unlikely]] {
                return;
            }
        }
    }
}

// The sample at the end of the span, when the output interval does not end
// there: the values as the last step left them.
void Simulation::recordFinal() {
    const std::span<const double> sample = block_.sample();
    if (checkFinite_ && !quadsSumToFinite(block_.paddedSample()) &&
        !sampleFinite(sample, time_, nullptr)) {
        return;
    }
    fanOut_.sample(time_, sample);
}

RunOutcome Simulation::loop() {
    simstruct& S = block_.record();
    // However the loop ends, the record gets its own arrays back; the states
    // are already there.
    struct OwnArrays {
        simstruct& record;
        double* const states = record.contStates;
        double* const slopes = record.derivatives;
        ~OwnArrays() {
            record.contStates = states;
            record.derivatives = slopes;
        }
    } ownArrays{S};

    root_ = S.root;
    const bool integrates = block_.numContStates() > 0;
    const bool slots =
        callPath_ == CallPath::Slots && SlotStepCalls::canServe(S, callsUpdate_, integrates);
    step_ = 0;
    const char* raised = nullptr;
    std::int32_t raisedFlag = 0;
    double raisedTime = 0.0;
    withSolver(*solver_, [&]<class Solver>(Solver) {
        StepperOf<Solver> stepper(Solver::tableau, static_cast<std::size_t>(block_.numContStates()),
                                  plan_.step);
        raised = slots ? stepsInFrame(SlotStepCalls{S}, stepper)
                       : stepsInFrame(FlagStepCalls{block_}, stepper);
        if (raised != nullptr) {
            const double t = stepTime(step_);
            raisedFlag = callAt_ == AT_OUTPUTS  ? FLAG_OUTPUTS
                         : callAt_ == AT_UPDATE ? FLAG_UPDATE
                                                : FLAG_DERIVATIVES;
            raisedTime = callAt_ == AT_DERIVATIVES
                             ? stepper.stageTime(stepper.stageOf(S.derivatives), t)
                             : t;
        }
    });
    time_ = stepTime(step_);
    if (raised != nullptr) {
        if (trace_ != nullptr) {
            trace_->onCall(raisedFlag, raisedTime, raised);
        }
        failure_ = BlockReport{raisedFlag, raisedTime, raised};
    }
    const bool cut = failure_ || nonFinite_ || stopRequested();
    if (!cut && plan_.steps % samplePeriod_ != 0) {
        recordFinal(); // the final time, off the output interval
    }
    RunOutcome outcome = failure_ ? moduleFailure() : RunOutcome{};
    outcome.stepsTaken = step_;
    outcome.time = time_;
    if (!failure_ && nonFinite_) {
        outcome.status = RunStatus::NonFinite;
        outcome.message = *nonFinite_;
    } else if (!failure_ && stopRequested()) {
        outcome.status = RunStatus::Stopped;
        outcome.stopReason = stop_->reason();
    } else if (!failure_ && progress_ != nullptr) {
        progress_->onProgress(plan_.steps, plan_.steps);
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
        outcome.message +=
            fmt::format("; terminate also reported: {}", printableMessage(failure_->text));
    }
}
