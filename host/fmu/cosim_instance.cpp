#include "fmu/cosim_instance.h"
#include "fmu/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::string numberText(double value) {
    return shortestNumberText(value);
}

} // namespace

std::unique_ptr<CoSimInstance> CoSimInstance::instantiate(const Module& module, std::string name,
                                                          const char* token, LogSink sink,
                                                          bool loggingOn,
                                                          std::optional<double> step) {
    const DescribeResult described = describeBlock(module, step);
    auto fail = [&](const std::string& message) {
        if (sink.write != nullptr) {
            sink.write(sink.context, FmiStatus::Error, LOG_STATUS_ERROR, message.c_str());
        }
        return nullptr;
    };
    if (!described.description) {
        return fail(described.error);
    }
    const std::string expected = described.description->token();
    if (token == nullptr || expected != token) {
        return fail("instantiation token " + std::string(token != nullptr ? token : "(null)") +
                    " is not this FMU's " + expected);
    }
    std::unique_ptr<CoSimInstance> instance(
        new CoSimInstance(module, std::move(name), *described.description, sink, loggingOn));
    if (instance->prepare() != FmiStatus::OK) {
        return nullptr;
    }
    instance->log(FmiStatus::OK, LOG_CALLS, "instantiated");
    return instance;
}

CoSimInstance::CoSimInstance(const Module& module, std::string name, BlockDescription d,
                             LogSink sink, bool loggingOn)
    : module_(module), name_(std::move(name)), description_(std::move(d)), variables_(description_),
      sink_(sink), logCalls_(loggingOn) {}

// The session terminates the block when it goes.
CoSimInstance::~CoSimInstance() = default;

void CoSimInstance::log(FmiStatus status, const char* category, const std::string& message) {
    const bool on = std::strcmp(category, LOG_STATUS_ERROR) == 0 ? logErrors_ : logCalls_;
    if (on && sink_.write != nullptr) {
        sink_.write(sink_.context, status, category, message.c_str());
    }
}

FmiStatus CoSimInstance::refuse(const std::string& why) {
    log(FmiStatus::Error, LOG_STATUS_ERROR, why);
    return FmiStatus::Error;
}

FmiStatus CoSimInstance::wrongMode(const char* what) {
    static constexpr const char* NAMES[] = {"instantiated", "initialisation", "step", "terminated",
                                            "failed"};
    return refuse(std::string(what) + " is not allowed in the " + NAMES[static_cast<int>(mode_)] +
                  " mode");
}

FmiStatus CoSimInstance::failed(const RunOutcome& outcome) {
    mode_ = Mode::Failed;
    return refuse(blockProblem(outcome));
}

FmiStatus CoSimInstance::prepare() {
    session_ = std::make_unique<BlockSession>(module_, FMU_MODEL_IDENTIFIER);
    mode_ = Mode::Instantiated;
    const RunOutcome opened = session_->open(start_);
    return opened.ok() ? FmiStatus::OK : failed(opened);
}

FmiStatus CoSimInstance::setDebugLogging(bool on, std::size_t count,
                                         const char* const categories[]) {
    if (count == 0 || categories == nullptr) {
        logErrors_ = on;
        logCalls_ = on;
        return FmiStatus::OK;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const char* category = categories[i] != nullptr ? categories[i] : "";
        if (std::strcmp(category, LOG_STATUS_ERROR) == 0) {
            logErrors_ = on;
        } else if (std::strcmp(category, LOG_CALLS) == 0) {
            logCalls_ = on;
        } else {
            return refuse("unknown log category \"" + std::string(category) + "\"");
        }
    }
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::setStartTime(double start) {
    if (mode_ != Mode::Instantiated) {
        return wrongMode("setting the start time");
    }
    if (!std::isfinite(start)) {
        return refuse("the start time " + numberText(start) + " is not finite");
    }
    start_ = start;
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::enterInitialization() {
    if (mode_ != Mode::Instantiated) {
        return wrongMode("entering initialisation");
    }
    log(FmiStatus::OK, LOG_CALLS, "initialisation from t = " + numberText(start_));
    RunOutcome outcome = session_->start(fmuStepping(description_.step, start_));
    if (outcome.ok()) {
        outcome = session_->initialConditions();
    }
    if (!outcome.ok()) {
        return failed(outcome);
    }
    mode_ = Mode::Initialization;
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::exitInitialization() {
    if (mode_ != Mode::Initialization) {
        return wrongMode("exiting initialisation");
    }
    const RunOutcome outcome = session_->enter();
    if (!outcome.ok()) {
        return failed(outcome);
    }
    mode_ = Mode::Step;
    log(FmiStatus::OK, LOG_CALLS, "initialised");
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::doStep(double t, double h) {
    if (mode_ != Mode::Step) {
        return wrongMode("a step");
    }
    const double internal = description_.step;
    const std::optional<std::int64_t> count = wholeMultiple(h, internal);
    if (!count || *count < 1) {
        return refuse("the communication step h = " + numberText(h) +
                      " is not a whole number of internal steps of " + numberText(internal));
    }
    const double now = time();
    if (!(std::fabs(t - now) <= 1e-9 * std::max(std::fabs(now), internal))) {
        return refuse("a step from t = " + numberText(t) + " does not start at the FMU's time " +
                      numberText(now));
    }
    if (logCalls_) {
        log(FmiStatus::OK, LOG_CALLS, "step from t = " + numberText(now) + " by " + numberText(h));
    }
    const RunOutcome outcome = session_->advance(*count);
    return outcome.ok() ? FmiStatus::OK : failed(outcome);
}

FmiStatus CoSimInstance::terminate() {
    if (mode_ != Mode::Step && mode_ != Mode::Initialization) {
        return wrongMode("terminate");
    }
    const std::optional<BlockReport> report = session_->terminate();
    mode_ = Mode::Terminated;
    if (report) {
        RunOutcome outcome;
        outcome.report = report;
        return refuse(blockProblem(outcome));
    }
    log(FmiStatus::OK, LOG_CALLS, "terminated");
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::reset() {
    session_.reset(); // terminates the block once the first call went through
    start_ = 0.0;
    log(FmiStatus::OK, LOG_CALLS, "reset");
    return prepare();
}

FmiStatus CoSimInstance::getReal(const std::uint32_t vr[], std::size_t n, double values[]) {
    if (n > 0 && (vr == nullptr || values == nullptr)) {
        return refuse("getting values: null value references or values");
    }
    if (!hasPorts()) {
        return refuse("getting values: the block has no storage to read");
    }
    for (std::size_t i = 0; i < n; ++i) {
        const VariableKind k = variables_.at(vr[i]);
        switch (k.kind) {
        case VariableKind::Time:
            values[i] = time();
            break;
        case VariableKind::Input:
            values[i] = session_->inputValues(k.port)[static_cast<std::size_t>(k.element)];
            break;
        case VariableKind::Output:
            values[i] = session_->outputValues(k.port)[static_cast<std::size_t>(k.element)];
            break;
        case VariableKind::State:
            values[i] = session_->states()[static_cast<std::size_t>(k.element)];
            break;
        case VariableKind::None:
            return refuse("getting values: no variable has the value reference " +
                          std::to_string(vr[i]));
        }
    }
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::setReal(const std::uint32_t vr[], std::size_t n, const double values[]) {
    if (n > 0 && (vr == nullptr || values == nullptr)) {
        return refuse("setting values: null value references or values");
    }
    if (mode_ == Mode::Terminated || mode_ == Mode::Failed || !hasPorts()) {
        return wrongMode("setting values");
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (variables_.at(vr[i]).kind != VariableKind::Input) {
            return refuse("setting values: value reference " + std::to_string(vr[i]) +
                          " is not an input");
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const VariableKind k = variables_.at(vr[i]);
        session_->inputValues(k.port)[static_cast<std::size_t>(k.element)] = values[i];
    }
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::getState(FmuSnapshot*& snapshot) {
    if (mode_ != Mode::Step) {
        return wrongMode("getting the FMU state");
    }
    std::unique_ptr<FmuSnapshot> made;
    if (snapshot == nullptr) {
        made = std::make_unique<FmuSnapshot>();
    }
    FmuSnapshot& s = snapshot != nullptr ? *snapshot : *made;
    s.steps = session_->step();
    s.start = session_->settings().start;
    const std::span<const double> states = session_->states();
    s.states.assign(states.begin(), states.end());
    s.inputs.clear();
    for (int p = 0; p < session_->numInputPorts(); ++p) {
        const std::span<const double> in = session_->inputValues(p);
        s.inputs.insert(s.inputs.end(), in.begin(), in.end());
    }
    s.outputs.clear();
    for (int p = 0; p < session_->numOutputPorts(); ++p) {
        const std::span<const double> out = session_->outputValues(p);
        s.outputs.insert(s.outputs.end(), out.begin(), out.end());
    }
    if (made != nullptr) {
        snapshot = made.release();
    }
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::setState(const FmuSnapshot& s) {
    if (mode_ != Mode::Step) {
        return wrongMode("setting the FMU state");
    }
    if (s.states.size() != session_->states().size() ||
        s.inputs.size() != static_cast<std::size_t>(description_.inputCount()) ||
        s.outputs.size() != static_cast<std::size_t>(description_.outputCount())) {
        return refuse("the FMU state does not fit this instance");
    }
    if (auto problem = session_->moveTo(s.start, s.steps)) {
        return refuse("the FMU state does not fit this instance: " + *problem);
    }
    std::copy(s.states.begin(), s.states.end(), session_->states().begin());
    std::size_t i = 0;
    for (int p = 0; p < session_->numInputPorts(); ++p) {
        for (double& value : session_->inputValues(p)) {
            value = s.inputs[i++];
        }
    }
    i = 0;
    for (int p = 0; p < session_->numOutputPorts(); ++p) {
        for (double& value : session_->outputValues(p)) {
            value = s.outputs[i++];
        }
    }
    return FmiStatus::OK;
}
