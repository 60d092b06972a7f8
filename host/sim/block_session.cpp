#include "sim/block_session.h"

#include <atomic>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "non_finite_values.h"
#include "sim/flag_names.h"
#include "sim/message_text.h"

namespace {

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

// Whether the slots the steps would call are filled; when one is empty, the
// steps use the flag protocol, which answers as the block does.
bool slotsServe(const simstruct& S, bool needsUpdate, bool needsDerivatives) {
    const modelMethods& m = S.modelMethods;
    return m.mdlOutputs != nullptr && (!needsUpdate || m.mdlUpdate != nullptr) &&
           (!needsDerivatives || m.mdlDerivatives != nullptr);
}

// A task or port that hits at every step needs no countdown: its hit is set,
// and its input sampled, at every step without asking.
bool hitsEveryStep(const TaskClock& clock) {
    return clock.stepsBetweenHits() == 1 && clock.stepsToHit(0) == 0;
}

} // namespace

std::optional<BlockCallPlace> blockCallInProgress() noexcept {
    const BlockSession* session = BlockSession::callingSession_.load(std::memory_order_relaxed);
    return session != nullptr ? session->callInProgress() : std::nullopt;
}

std::optional<BlockCallPlace> BlockSession::callInProgress() const noexcept {
    if (inSteps_) {
        const double t = time();
        switch (callAt_) {
        case AT_OUTPUTS:
            return BlockCallPlace{FLAG_OUTPUTS, t};
        case AT_UPDATE:
            return BlockCallPlace{FLAG_UPDATE, t};
        default:
            return BlockCallPlace{
                FLAG_DERIVATIVES,
                runner_ != nullptr ? runner_->stageTime(block_.record().derivatives, t) : t};
        }
    }
    if (calling_ != NOT_CALLING) {
        return BlockCallPlace{calling_, callingAt_};
    }
    return std::nullopt;
}

BlockSession::BlockSession(const Module& module, std::string modelName)
    : block_(module, std::move(modelName)) {}

BlockSession::~BlockSession() {
    terminate();
}

bool BlockSession::call(std::int32_t flag, double time) {
    {
        const Calling calling(*this, flag, time, false);
        block_.callFlag(flag);
    }
    return reported(flag, time);
}

bool BlockSession::reported(std::int32_t flag, double time) {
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

RunOutcome blockReportOutcome(const BlockReport& report) {
    RunOutcome outcome;
    outcome.status = RunStatus::ModuleError;
    outcome.report = report;
    outcome.message =
        fmt::format("error from the block at flag {} ({}), t = {}: {}", report.flag,
                    methodNameOfFlag(report.flag), report.time, printableMessage(report.text));
    return outcome;
}

RunOutcome BlockSession::blockFailure() const {
    return blockReportOutcome(*failure_);
}

RunOutcome BlockSession::open(double time) {
    if (firstCallDone_) {
        return hostError("the block is open already");
    }
    openTime_ = time;
    std::optional<std::string> error;
    {
        const Calling calling(*this, 0, time, false);
        error = block_.firstCall();
    }
    if (trace_ != nullptr) {
        trace_->onCall(0, time, error ? error->c_str() : block_.record().root->errorStatus);
    }
    if (error) {
        failure_ = BlockReport{0, time, *error};
        return blockFailure();
    }
    firstCallDone_ = true;
    simstruct& S = block_.record();
    if (S.errorStatus != nullptr) {
        failure_ = BlockReport{0, time, S.errorStatus};
        return blockFailure();
    }
    if (auto problem = block_.allocate()) {
        return declarationError(*problem);
    }
    if (S.sizes[SIZES_NUM_DIALOG_PARAMS] != S.dialogParamCount) {
        return declarationError(fmt::format("it expects {} dialog parameters; this host passes {}",
                                            S.sizes[SIZES_NUM_DIALOG_PARAMS], S.dialogParamCount));
    }
    S.sizes[SIZES_HOST_INT_ARG] = 0; // outputs at major steps: task 0, never the minor marker
    if (!call(FLAG_INITIALIZE_SAMPLE_TIMES, time)) {
        return blockFailure();
    }
    for (int i = 0; i < numSampleTimes(); ++i) {
        if (auto reason = checkSampleTime(sampleTime(i))) {
            return declarationError(fmt::format("sample time {}: {}", i, *reason));
        }
    }
    for (int p = 0; p < numInputPorts(); ++p) {
        if (auto reason = checkSampleTime(inputSampleTime(p))) {
            return declarationError(fmt::format("input port {} sample time: {}", p, *reason));
        }
    }
    shape_ = SampleShape{};
    for (int p = 0; p < numInputPorts(); ++p) {
        shape_.inputWidths.push_back(inputWidth(p));
    }
    for (int p = 0; p < numOutputPorts(); ++p) {
        shape_.outputWidths.push_back(outputWidth(p));
    }
    shape_.states = numContStates();
    return {};
}

std::optional<double> BlockSession::fastestDiscretePeriod() const {
    std::optional<double> fastest;
    for (int i = 0; i < numSampleTimes(); ++i) {
        const double period = sampleTime(i).period;
        if (period > 0.0 && (!fastest || period < *fastest)) {
            fastest = period;
        }
    }
    return fastest;
}

RunOutcome BlockSession::start(const StepSettings& settings, MakeSteps makeSteps) {
    if (!firstCallDone_ || failure_ || started_ || settings.solver == nullptr) {
        return hostError("the block cannot start: it is not open, or started already");
    }
    settings_ = settings;
    runInfo& run = block_.runInfo();
    run.fixedStepSize = settings.step;
    run.variableStepSolver = settings.variableStepSolver ? 1 : 0;
    // Optional methods run only when the block installed them.
    const simstruct& S = block_.record();
    if (S.modelMethods.mdlStart != nullptr && !call(FLAG_START, settings.start)) {
        return blockFailure();
    }
    started_ = true;
    if (auto problem = makeClocks(settings.start)) {
        return hostError(*problem);
    }
    callsUpdate_ = S.modelMethods.mdlUpdate != nullptr;
    recordHits_ = HitCountdown::every(settings.recordEvery);
    const bool slots =
        settings.calls == CallPath::Slots && slotsServe(S, callsUpdate_, numContStates() > 0);
    runner_ = makeSteps(*this, slots);
    if (runner_ == nullptr) {
        return hostError(fmt::format("this host cannot step the block with the {} solver through "
                                     "the {}",
                                     settings.solver->name,
                                     slots ? "method slots" : "flag protocol"));
    }
    return {};
}

RunOutcome BlockSession::initialConditions() {
    if (!started_ || failure_) {
        return failure_ ? blockFailure() : hostError("the block has not started");
    }
    const simstruct& S = block_.record();
    if (S.modelMethods.mdlInitializeConditions != nullptr &&
        !call(FLAG_INITIALIZE_CONDITIONS, settings_.start)) {
        return blockFailure();
    }
    return {};
}

std::optional<std::string> BlockSession::makeClocks(double start) {
    const double h = settings_.step;
    std::vector<TaskClock> tasks(static_cast<std::size_t>(numSampleTimes()));
    for (int i = 0; i < numSampleTimes(); ++i) {
        if (auto reason = TaskClock::make(sampleTime(i), start, h, tasks[i])) {
            return fmt::format("sample time {} does not fit the step: {}", i, *reason);
        }
    }
    std::vector<TaskClock> inputs(static_cast<std::size_t>(numInputPorts()));
    for (int p = 0; p < numInputPorts(); ++p) {
        if (auto reason = TaskClock::make(inputSampleTime(p), start, h, inputs[p])) {
            return fmt::format("input port {} sample time does not fit the step: {}", p, *reason);
        }
    }
    taskClocks_ = std::move(tasks);
    inputClocks_ = std::move(inputs);
    settings_.start = start;
    return std::nullopt;
}

std::optional<std::string> BlockSession::moveTo(double start, std::int64_t step) {
    if (!started_) {
        return "the block has not started";
    }
    if (start != settings_.start) {
        if (auto problem = makeClocks(start)) {
            return problem;
        }
    }
    step_ = step;
    planHits(step);
    return std::nullopt;
}

// Sets the hits of step `first` and the countdowns of the tasks and input
// ports that do not hit at every step.
void BlockSession::planHits(std::int64_t first) {
    taskHits_.clear();
    for (std::size_t i = 0; i < taskClocks_.size(); ++i) {
        std::int32_t* slot = block_.sampleHits() + i;
        if (hitsEveryStep(taskClocks_[i])) {
            *slot = 1;
        } else {
            taskHits_.push_back({HitCountdown(taskClocks_[i], first), slot});
        }
    }
    steadyInputs_ = {};
    inputHolds_.clear();
    for (std::size_t p = 0; p < inputClocks_.size(); ++p) {
        const std::span<double> values = inputValues(static_cast<int>(p));
        if (hitsEveryStep(inputClocks_[p]) &&
            (steadyInputs_.empty() ||
             steadyInputs_.data() + steadyInputs_.size() == values.data())) {
            steadyInputs_ = {steadyInputs_.empty() ? values.data() : steadyInputs_.data(),
                             steadyInputs_.size() + values.size()};
        } else {
            inputHolds_.push_back({HitCountdown(inputClocks_[p], first), values});
        }
    }
    // Without a signal, or a port sampled at every step, nothing is sampled.
    inputHeldUntil_ = input_ != nullptr && !steadyInputs_.empty()
                          ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
}

void BlockSession::countTaskHits() {
    for (TaskHit& task : taskHits_) {
        *task.slot = task.hits.next() ? 1 : 0;
    }
}

void BlockSession::sampleHeldInputs(double time) {
    if (input_ == nullptr) {
        return; // every port holds what it has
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

void BlockSession::reportProgress(std::int64_t step) {
    try {
        progress_->onProgress(step, totalSteps_);
    } catch (...) {
        hostFault_ = std::current_exception(); // the host's own, not the module's
        throw;
    }
}

// An error in the steps is the call in progress's; a derivatives call's time
// is its stage's, which the slope the record points at tells.
void BlockSession::keepError(const char* error) {
    const double t = time();
    const std::int32_t flag = callAt_ == AT_OUTPUTS  ? FLAG_OUTPUTS
                              : callAt_ == AT_UPDATE ? FLAG_UPDATE
                                                     : FLAG_DERIVATIVES;
    const double at =
        callAt_ == AT_DERIVATIVES ? runner_->stageTime(block_.record().derivatives, t) : t;
    if (trace_ != nullptr) {
        trace_->onCall(flag, at, error);
    }
    failure_ = BlockReport{flag, at, error};
}

// Why the steps ended or cannot go on, where they stand.
RunOutcome BlockSession::stepsEnded() const {
    RunOutcome outcome;
    if (failure_) {
        outcome = blockFailure();
    } else if (nonFinite_) {
        outcome.status = RunStatus::NonFinite;
        outcome.message = *nonFinite_;
    } else if (!started_ || runner_ == nullptr) {
        outcome = hostError("the block has not started");
    } else if (stopRequested()) {
        outcome.status = RunStatus::Stopped;
        outcome.stopReason = stop_->reason();
    }
    outcome.stepsTaken = step_;
    outcome.time = time();
    return outcome;
}

std::optional<BlockReport> BlockSession::terminate() {
    if (!needsTerminate()) {
        return std::nullopt;
    }
    terminated_ = true; // the record has its own arrays: every run of steps gives them back
    // The block never clears its report; the host does, to see terminate's own.
    block_.clearErrorStatus();
    const std::optional<BlockReport> earlier = failure_;
    failure_.reset();
    const double at = started_ ? time() : openTime_;
    if (call(FLAG_TERMINATE, at)) {
        failure_ = earlier;
        return std::nullopt;
    }
    std::optional<BlockReport> own = failure_;
    if (earlier) {
        failure_ = earlier;
    }
    return own;
}

// Runs once allFinite found a NaN or ±inf in a sample: names the first one,
// keeps it for the outcome and returns false. `lastSlopes` are those the block
// gave for the last stage of the step that led here (null at the start), so
// that a state made non-finite by its slope is attributed to the slope.
//
// The states are looked at first: they come from the step before, and this
// step's outputs from them and the inputs.
bool BlockSession::sampleFinite(std::span<const double> values, double time,
                                const double* lastSlopes) {
    const double start = settings_.start;
    const auto states = static_cast<std::size_t>(shape_.states);
    const std::size_t firstState = values.size() - states;
    const std::size_t badState = firstState + firstNonFinite(values.subspan(firstState));
    const std::size_t bad = badState < values.size() ? badState : firstNonFinite(values);
    if (bad == values.size()) {
        return true;
    }
    const std::size_t inputs = shape_.inputValues();
    if (bad < inputs && input_ != nullptr) {
        haltOnNonFinite(fmt::format("the input signal {}", input_->describe()), values[bad], "",
                        time);
        return false;
    }
    std::string after;
    if (bad >= firstState) {
        if (lastSlopes != nullptr && time != start) {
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
        const std::int32_t flag = time == start ? FLAG_INITIALIZE_CONDITIONS : FLAG_DERIVATIVES;
        after = fmt::format("flag {} ({})", flag, methodNameOfFlag(flag));
    } else if (bad >= inputs) {
        after = fmt::format("flag {} ({})", FLAG_OUTPUTS, methodNameOfFlag(FLAG_OUTPUTS));
    }
    haltOnNonFinite(sampleValueName(shape_, bad), values[bad], after, time);
    return false;
}

void BlockSession::haltOnNonFinite(std::string what, double value, std::string after, double time) {
    nonFinite_ = fmt::format("{} is {}{} at t = {}", what, nonFiniteKind(value),
                             after.empty() ? "" : " after " + after, time);
}

RunOutcome BlockSession::evaluate(double time, std::span<const double> states,
                                  std::span<const double> inputs, std::span<double> outputs,
                                  std::span<double> slopes) {
    if (!started_ || failure_) {
        return failure_ ? blockFailure() : hostError("the block has not started");
    }
    if (states.size() != static_cast<std::size_t>(shape_.states) ||
        slopes.size() != states.size() || inputs.size() != shape_.inputValues() ||
        outputs.size() != shape_.outputValues()) {
        return hostError(fmt::format("a point of {} states and {} inputs for a block of {} and {}",
                                     states.size(), inputs.size(), shape_.states,
                                     shape_.inputValues()));
    }
    simstruct& S = block_.record();
    S.contStates = block_.states();
    S.derivatives = block_.derivatives();
    std::copy(states.begin(), states.end(), block_.states());
    std::size_t next = 0;
    for (int p = 0; p < numInputPorts(); ++p) {
        for (double& value : inputValues(p)) {
            value = inputs[next++];
        }
    }
    std::fill_n(block_.sampleHits(), numSampleTimes(), 1);
    if (!call(FLAG_OUTPUTS, time)) {
        return blockFailure();
    }
    next = 0;
    for (int p = 0; p < numOutputPorts(); ++p) {
        for (const double value : std::as_const(*this).outputValues(p)) {
            outputs[next++] = value;
        }
    }
    // A block without states has no slopes to give; its derivatives slot may be empty.
    if (!states.empty()) {
        if (!call(FLAG_DERIVATIVES, time)) {
            return blockFailure();
        }
        std::copy_n(block_.derivatives(), slopes.size(), slopes.begin());
    }
    RunOutcome outcome;
    outcome.time = time;
    return outcome;
}
