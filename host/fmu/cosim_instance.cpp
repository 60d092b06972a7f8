#include "fmu/cosim_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sim/flag_names.h"
#include "solvers/runge_kutta4.h"

// The solver's stages: the record's contStates and derivatives point at the
// stage's state and slope and the block's derivatives run by flag. A report
// stops the step, which is then abandoned with the states as they were.
struct CoSimInstance::Rhs {
    HostBlock* block = nullptr;
    bool stopped = false;

    bool operator()(std::size_t /*stage*/, const double* x, double* dxdt) {
        simstruct& S = block->record();
        // The block only reads its states here, as the record's contract says.
        S.contStates = const_cast<double*>(x);
        S.derivatives = dxdt;
        block->callFlagInFrame(FLAG_DERIVATIVES);
        stopped = S.root->errorStatus != nullptr;
        return !stopped;
    }
};

// What a step's call frame carries: a raise skips everything between the
// frame and the block call, so nothing there has a destructor that matters.
struct CoSimInstance::StepFrame {
    CoSimInstance* self;
    std::int64_t count;
    static void body(void* context) {
        auto* frame = static_cast<StepFrame*>(context);
        frame->self->runSteps(frame->count);
    }
};

namespace {

std::string numberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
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
        new CoSimInstance(module, std::move(name), *described.description, sink, loggingOn, step));
    if (instance->prepare() != FmiStatus::OK) {
        return nullptr;
    }
    instance->log(FmiStatus::OK, LOG_CALLS, "instantiated");
    return instance;
}

CoSimInstance::CoSimInstance(const Module& module, std::string name, BlockDescription d,
                             LogSink sink, bool loggingOn, std::optional<double> step)
    : module_(module), name_(std::move(name)), description_(std::move(d)), variables_(description_),
      sink_(sink), logCalls_(loggingOn), stepOverride_(step) {}

CoSimInstance::~CoSimInstance() {
    endBlock();
}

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

FmiStatus CoSimInstance::blockFailed(std::int32_t flag) {
    const char* text = block_->errorStatus();
    log(FmiStatus::Error, LOG_STATUS_ERROR,
        std::string(text != nullptr ? text : "") + " (from the block's " + methodNameOfFlag(flag) +
            ", flag " + std::to_string(flag) + ", at t = " + numberText(failedTime_) + ")");
    mode_ = Mode::Failed;
    return FmiStatus::Error;
}

bool CoSimInstance::call(std::int32_t flag) {
    failedTime_ = time();
    block_->callFlag(flag);
    return block_->errorStatus() == nullptr;
}

FmiStatus CoSimInstance::prepare() {
    block_ = std::make_unique<HostBlock>(module_, FMU_MODEL_IDENTIFIER);
    failedTime_ = start_;
    if (auto raised = block_->firstCall()) {
        mode_ = Mode::Failed;
        return refuse("the block's first call failed: " + *raised);
    }
    needsTerminate_ = true;
    if (block_->errorStatus() != nullptr) {
        return blockFailed(0);
    }
    if (auto problem = block_->allocate()) {
        mode_ = Mode::Failed;
        return refuse("the block declared what an FMU cannot give: " + *problem);
    }
    simstruct& S = block_->record();
    if (S.sizes[SIZES_NUM_DIALOG_PARAMS] != S.dialogParamCount) {
        mode_ = Mode::Failed;
        return refuse("the block expects dialog parameters, which an FMU does not pass");
    }
    S.sizes[SIZES_HOST_INT_ARG] = 0; // outputs at major steps: task 0
    if (!call(FLAG_INITIALIZE_SAMPLE_TIMES)) {
        return blockFailed(FLAG_INITIALIZE_SAMPLE_TIMES);
    }
    rhs_ = std::make_unique<Rhs>();
    rhs_->block = block_.get();
    mode_ = Mode::Instantiated;
    return FmiStatus::OK;
}

void CoSimInstance::endBlock() {
    if (block_ != nullptr && needsTerminate_) {
        needsTerminate_ = false;
        simstruct& S = block_->record();
        S.contStates = block_->states();
        S.derivatives = block_->derivatives();
        block_->clearErrorStatus();
        block_->callFlag(FLAG_TERMINATE);
    }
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
    simstruct& S = block_->record();
    const double h = description_.step;
    clocks_.assign(static_cast<std::size_t>(block_->numSampleTimes()), TaskClock{});
    for (int i = 0; i < block_->numSampleTimes(); ++i) {
        const SampleTime st{block_->sampleTimes()[i], block_->offsetTimes()[i]};
        if (auto reason = TaskClock::make(st, start_, h, clocks_[static_cast<std::size_t>(i)])) {
            mode_ = Mode::Failed;
            return refuse("sample time " + std::to_string(i) +
                          " does not fit the internal step: " + *reason);
        }
    }
    block_->run().fixedStepSize = h;
    block_->run().variableStepSolver = 0;
    if (S.modelMethods.mdlStart != nullptr && !call(FLAG_START)) {
        return blockFailed(FLAG_START);
    }
    if (S.modelMethods.mdlInitializeConditions != nullptr && !call(FLAG_INITIALIZE_CONDITIONS)) {
        return blockFailed(FLAG_INITIALIZE_CONDITIONS);
    }
    callsUpdate_ = S.modelMethods.mdlUpdate != nullptr;
    solver_ =
        std::make_unique<ExplicitRungeKutta<4>>(RungeKutta4Solver::tableau, states().size(), h);
    steps_ = 0;
    mode_ = Mode::Initialization;
    return FmiStatus::OK;
}

void CoSimInstance::setHits() {
    std::int32_t* hits = block_->sampleHits();
    for (const TaskClock& clock : clocks_) {
        *hits++ = clock.hits(steps_) ? 1 : 0;
    }
}

FmiStatus CoSimInstance::exitInitialization() {
    if (mode_ != Mode::Initialization) {
        return wrongMode("exiting initialisation");
    }
    setHits();
    if (!call(FLAG_OUTPUTS)) {
        return blockFailed(FLAG_OUTPUTS);
    }
    mode_ = Mode::Step;
    log(FmiStatus::OK, LOG_CALLS, "initialised");
    return FmiStatus::OK;
}

// Runs inside the step's call frame; see StepFrame.
void CoSimInstance::runSteps(std::int64_t count) {
    simstruct& S = block_->record();
    const simstruct& root = *S.root;
    double* const states = block_->states(); // the solver steps them where they are
    double* const slopes = block_->derivatives();
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = time();
        failedTime_ = t;
        if (callsUpdate_) {
            failedFlag_ = FLAG_UPDATE;
            block_->callFlagInFrame(FLAG_UPDATE);
            if (root.errorStatus != nullptr) {
                return;
            }
        }
        if (states != nullptr) {
            failedFlag_ = FLAG_DERIVATIVES;
            solver_->step(*rhs_, states);
            S.contStates = states;
            S.derivatives = slopes;
            if (rhs_->stopped) {
                return;
            }
        }
        ++steps_;
        setHits();
        failedFlag_ = FLAG_OUTPUTS;
        failedTime_ = time();
        block_->callFlagInFrame(FLAG_OUTPUTS);
        if (root.errorStatus != nullptr) {
            return;
        }
    }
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
    rhs_->stopped = false;
    StepFrame frame{this, *count};
    const char* raised = block_->runInFrame(&StepFrame::body, &frame);
    if (raised != nullptr || block_->errorStatus() != nullptr) {
        simstruct& S = block_->record();
        S.contStates = block_->states();
        S.derivatives = block_->derivatives();
        return blockFailed(failedFlag_);
    }
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::terminate() {
    if (mode_ != Mode::Step && mode_ != Mode::Initialization) {
        return wrongMode("terminate");
    }
    failedTime_ = time();
    endBlock();
    mode_ = Mode::Terminated;
    if (block_->errorStatus() != nullptr) {
        return blockFailed(FLAG_TERMINATE);
    }
    log(FmiStatus::OK, LOG_CALLS, "terminated");
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::reset() {
    endBlock();
    solver_.reset();
    rhs_.reset();
    block_.reset();
    clocks_.clear();
    steps_ = 0;
    start_ = 0.0;
    log(FmiStatus::OK, LOG_CALLS, "reset");
    return prepare();
}

FmiStatus CoSimInstance::getReal(const std::uint32_t vr[], std::size_t n, double values[]) {
    if (n > 0 && (vr == nullptr || values == nullptr)) {
        return refuse("getting values: null value references or values");
    }
    if (rhs_ == nullptr) { // set once the block's storage is allocated (prepare)
        return refuse("getting values: the block has no storage to read");
    }
    for (std::size_t i = 0; i < n; ++i) {
        const VariableKind k = variables_.at(vr[i]);
        switch (k.kind) {
        case VariableKind::Time:
            values[i] = time();
            break;
        case VariableKind::Input:
            values[i] = block_->inputValues(k.port)[k.element];
            break;
        case VariableKind::Output:
            values[i] = block_->outputValues(k.port)[k.element];
            break;
        case VariableKind::State:
            values[i] = block_->states()[k.element];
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
    if (mode_ == Mode::Terminated || mode_ == Mode::Failed || rhs_ == nullptr) {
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
        block_->inputValues(k.port)[k.element] = values[i];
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
    s.steps = steps_;
    s.start = start_;
    s.states.assign(states().begin(), states().end());
    s.inputs.clear();
    for (int p = 0; p < block_->numInputPorts(); ++p) {
        s.inputs.insert(s.inputs.end(), block_->inputValues(p),
                        block_->inputValues(p) + block_->inputWidth(p));
    }
    s.outputs.clear();
    for (int p = 0; p < block_->numOutputPorts(); ++p) {
        s.outputs.insert(s.outputs.end(), block_->outputValues(p),
                         block_->outputValues(p) + block_->outputWidth(p));
    }
    const auto* storage = static_cast<const modelData*>(block_->record().userData);
    s.hasStorage = storage != nullptr && storage->blockSignals != nullptr;
    s.storage = s.hasStorage ? *storage->blockSignals : 0.0;
    if (made != nullptr) {
        snapshot = made.release();
    }
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::setState(const FmuSnapshot& s) {
    if (mode_ != Mode::Step) {
        return wrongMode("setting the FMU state");
    }
    auto* storage = static_cast<modelData*>(block_->record().userData);
    const bool hasStorage = storage != nullptr && storage->blockSignals != nullptr;
    if (s.states.size() != states().size() ||
        s.inputs.size() != static_cast<std::size_t>(description_.inputCount()) ||
        s.outputs.size() != static_cast<std::size_t>(description_.outputCount()) ||
        s.hasStorage != hasStorage) {
        return refuse("the FMU state does not fit this instance");
    }
    steps_ = s.steps;
    start_ = s.start;
    std::copy(s.states.begin(), s.states.end(), states().begin());
    std::size_t i = 0;
    for (int p = 0; p < block_->numInputPorts(); ++p) {
        for (int e = 0; e < block_->inputWidth(p); ++e) {
            block_->inputValues(p)[e] = s.inputs[i++];
        }
    }
    i = 0;
    for (int p = 0; p < block_->numOutputPorts(); ++p) {
        double* out = block_->record().outputPorts[p].signal;
        for (int e = 0; e < block_->outputWidth(p); ++e) {
            out[e] = s.outputs[i++];
        }
    }
    if (hasStorage) {
        *storage->blockSignals = s.storage;
    }
    setHits();
    return FmiStatus::OK;
}
