/*
 * Drives one block through the life of a co-simulation FMU: instantiation, initialisation, steps,
 * termination and reset. Each call works on the BlockSession held here and moves mode_ on only
 * once its work succeeded, while refusals and block failures end in refuse(), which puts the
 * instance in its error mode and logs why. values_ points straight into the session's storage, so
 * it has to be rebuilt whenever prepare() replaces the session. Before each step doStep keeps a
 * copy of the sample, which nonFinite() puts back if the step yields a value that is not finite.
 */
#include "fmu/cosim_instance.h"
#include "fmu/number_text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// logAll has to stay the last entry of LOG_CATEGORIES, since dropping one from the count leaves
// out whatever stands at the end.
constexpr std::size_t LOG_CATEGORY_COUNT = std::size(LOG_CATEGORIES) - 1; // without logAll
// One bit for each category, the lowest for the first entry; three categories would give binary
// 111.
constexpr unsigned ALL_CATEGORIES = (1u << LOG_CATEGORY_COUNT) - 1;

// The bit of a category; logAll stands for every one; 0 for a name not declared.
unsigned categoryBits(const char* name) {
    for (std::size_t i = 0; i < LOG_CATEGORY_COUNT; ++i) {
        if (std::strcmp(name, LOG_CATEGORIES[i].name) == 0) {
            return 1u << i;
        }
    }
    return std::strcmp(name, LOG_ALL) == 0 ? ALL_CATEGORIES : 0u;
}

// Each status other than OK has a category of its own; OK falls through to the plain call log.
const char* statusCategory(FmiStatus status) {
    switch (status) {
    case FmiStatus::Warning:
        return LOG_STATUS_WARNING;
    case FmiStatus::Discard:
        return LOG_STATUS_DISCARD;
    case FmiStatus::Error:
        return LOG_STATUS_ERROR;
    case FmiStatus::Fatal:
        return LOG_STATUS_FATAL;
    case FmiStatus::OK:
        break;
    }
    return LOG_CALLS;
}

// The block's start writes module-wide constants (its non-finite values), so
// instances started on several threads at once open and start their blocks
// one at a time. A flag spun on rather than a mutex: the Windows builds'
// runtime has no std::mutex, and a start takes microseconds.
std::atomic_flag blockStarting = ATOMIC_FLAG_INIT;

// Holds the flag for the length of a scope. The acquire here pairs with the release in the
// destructor, so one start sees what the previous one wrote. It is not recursive: a thread that
// takes it twice spins forever.
struct BlockStartLock {
    BlockStartLock() {
        while (blockStarting.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~BlockStartLock() { blockStarting.clear(std::memory_order_release); }
    BlockStartLock(const BlockStartLock&) = delete;
    BlockStartLock& operator=(const BlockStartLock&) = delete;
};

} // namespace

// Describes the block in a session that is gone again afterwards, compares tokens, and only then
// builds the instance with a session of its own. A null result means failure, with the reason
// already sent to the sink if logging is on.
std::unique_ptr<CoSimInstance> CoSimInstance::instantiate(const Module& module, FmiVersion version,
                                                          std::string name, const char* token,
                                                          LogSink sink, bool loggingOn,
                                                          std::optional<double> step) {
    // Writes to the sink directly, because no instance exists yet whose log() could do it.
    auto fail = [&](const std::string& message) {
        if (loggingOn && sink.write != nullptr) {
            sink.write(sink.context, FmiStatus::Error, LOG_STATUS_ERROR, message.c_str());
        }
        return nullptr;
    };
    DescribeResult described;
    {
        // The inner scope frees the lock before prepare() below takes it again; holding it across
        // both would hang.
        const BlockStartLock starting;
        described = describeBlock(module, step);
    }
    if (!described.description) {
        return fail(described.error);
    }
    const std::string expected = described.description->token();
    // The token is derived from the block's checksum, so a model description that belongs to
    // another block is turned away here. A null token is refused as well.
    if (token == nullptr || expected != token) {
        return fail("instantiation token " + std::string(token != nullptr ? token : "(null)") +
                    " is not this FMU's " + expected);
    }
    std::unique_ptr<CoSimInstance> instance(new CoSimInstance(
        module, version, std::move(name), *described.description, sink, loggingOn));
    // prepare() has logged the failure itself, so nothing is reported a second time.
    if (instance->prepare() != FmiStatus::OK) {
        return nullptr;
    }
    instance->log(FmiStatus::OK, LOG_CALLS, "instantiated");
    return instance;
}

// Members initialise in the order the class declares them, not in the order written here.
// description_ must therefore be declared ahead of variables_ and grid_, and logging_ and sink_
// ahead of logsCalls_, which calls logs() on them.
CoSimInstance::CoSimInstance(const Module& module, FmiVersion version, std::string name,
                             BlockDescription d, LogSink sink, bool loggingOn)
    : module_(module), version_(version), calls_(callTable(version)), name_(std::move(name)),
      description_(std::move(d)), variables_(description_), sink_(sink),
      logging_(loggingOn ? ALL_CATEGORIES : 0u), logsCalls_(logs(LOG_CALLS)),
      grid_(description_.step) {}

// The session terminates the block when it goes.
CoSimInstance::~CoSimInstance() = default;

// An undeclared category has no bit and so is not logged, and neither is anything without a sink.
bool CoSimInstance::logs(const char* category) const {
    return (logging_ & categoryBits(category)) != 0 && sink_.write != nullptr;
}

// A status other than OK overrides the category passed in, so a warning can't end up among the
// ordinary calls.
void CoSimInstance::log(FmiStatus status, const char* category, const std::string& message) {
    if (status != FmiStatus::OK) {
        category = statusCategory(status);
    }
    if (logs(category)) {
        sink_.write(sink_.context, status, category, message.c_str());
    }
}

// The mode changes before the logging, so the instance is in its error mode even if the sink
// throws. Returning the status lets callers write "return refuse(...)".
FmiStatus CoSimInstance::refuse(const std::string& why) {
    enterMode(FmuMode::Error);
    log(FmiStatus::Error, LOG_STATUS_ERROR, why);
    return FmiStatus::Error;
}

// Saying why may itself take memory there is not: the instance is in its
// error state first, and an error is what the call returns either way.
FmiStatus CoSimInstance::refuseThrown() noexcept {
    enterMode(FmuMode::Error);
    try {
        try {
            // Rethrows the exception being handled to find out its type, so this method may only
            // be called from inside a catch handler; without a current exception the program would
            // terminate. The outer try catches what building or logging the message throws.
            throw;
        } catch (const std::bad_alloc&) {
            return refuse("out of memory");
        } catch (...) {
            return refuse("the FMU failed inside the call");
        }
    } catch (...) {
        return FmiStatus::Error;
    }
}

void CoSimInstance::refused(FmuCall call, const char* name) {
    // Tested first because this call is barred in every state, and naming the current state would
    // suggest that another one allows it.
    if (call == FmuCall::NotOffered) {
        refuse(std::string(name) + " is not offered by this FMU");
    } else {
        refuse(std::string(name) + " is not allowed in the " + modeName(version_, mode_) +
               " state");
    }
}

FmiStatus CoSimInstance::failed(const RunOutcome& outcome) {
    return refuse(blockProblem(outcome));
}

// Used for a new instance and again by reset(). The old pointers go before the session they point
// into, and the mode is set before opening so that failed() can still turn it into the error mode.
FmiStatus CoSimInstance::prepare() {
    values_.clear(); // they lived in the session before
    session_ = std::make_unique<BlockSession>(module_, FMU_MODEL_IDENTIFIER);
    enterMode(FmuMode::Instantiated);
    RunOutcome opened;
    {
        const BlockStartLock starting;
        opened = session_->open(start_);
    }
    if (!opened.ok()) {
        return failed(opened);
    }
    mapValues();
    return FmiStatus::OK;
}

// Fills values_ so that a value reference is its index. Time has no storage in the session and
// keeps a null entry; a block for which hasPorts() is false leaves the whole table empty, which
// cannotGet and cannotSet report separately.
void CoSimInstance::mapValues() {
    values_.clear();
    inputCount_ = 0;
    if (!hasPorts()) {
        return;
    }
    values_.assign(variables_.count(), nullptr);
    for (std::uint32_t r = 0; r < variables_.count(); ++r) {
        const VariableKind k = variables_.at(r);
        const auto element = static_cast<std::size_t>(k.element);
        switch (k.kind) {
        case VariableKind::Input:
            values_[r] = &session_->inputValues(k.port)[element];
            break;
        case VariableKind::Output:
            values_[r] = &session_->outputValues(k.port)[element];
            break;
        case VariableKind::State:
            values_[r] = &session_->states()[element];
            break;
        case VariableKind::Time:
        case VariableKind::None:
            break;
        }
    }
    // Inputs follow time without a gap, so they take the references 1 to inputCount_. With three
    // inputs the loop stops at reference 4 and inputCount_ is 3.
    while (inputCount_ + 1 < variables_.count() &&
           variables_.at(inputCount_ + 1).kind == VariableKind::Input) {
        ++inputCount_;
    }
}

// Only the start itself needs the lock; the initial conditions are computed after it is released.
FmiStatus CoSimInstance::startSession() {
    RunOutcome outcome;
    {
        const BlockStartLock starting;
        outcome =
            session_->start(fmuStepping(description_.step, start_), rungeKutta4StepsThroughSlots);
    }
    if (outcome.ok()) {
        outcome = session_->initialConditions();
    }
    if (outcome.ok()) {
        // Gives stepStart_ its size. doStep copies into it without resizing, so no step may run
        // before this.
        const std::span<const double> sample = session_->sample();
        stepStart_.assign(sample.begin(), sample.end());
    }
    return outcome.ok() ? FmiStatus::OK : failed(outcome);
}

// Every category is checked before any is switched, so that a refused call
// changes nothing.
FmiStatus CoSimInstance::setDebugLogging(bool on, std::size_t count,
                                         const char* const categories[]) {
    unsigned bits = 0;
    // A count of zero means every category, and the list is then not looked at, so it may be null.
    if (count == 0) {
        bits = ALL_CATEGORIES;
    } else if (categories == nullptr) {
        return refuse("setting the debug logging: " + std::to_string(count) +
                      " categories but no list of them");
    }
    for (std::size_t i = 0; i < count; ++i) {
        // A null entry is replaced because strcmp needs a string.
        const char* category = categories[i] != nullptr ? categories[i] : "";
        const unsigned bit = categoryBits(category);
        if (bit == 0) {
            return refuse("unknown log category \"" + std::string(category) +
                          "\": nothing was switched");
        }
        bits |= bit;
    }
    // Switches only the named bits: with logging_ at binary 111, turning off the category of bit
    // 010 leaves 101.
    logging_ = on ? logging_ | bits : logging_ & ~bits;
    // The cached flag that doStep tests has to follow each change of logging_.
    logsCalls_ = logs(LOG_CALLS);
    return FmiStatus::OK;
}

// Only stores the time. startSession() hands it to the block later, so it must be set before
// initialisation is entered.
FmiStatus CoSimInstance::setStartTime(double start) {
    if (!grid_.representable(start)) {
        return refuse("the start time " + shortestNumberText(start) +
                      " is not a finite time this FMU can step from (its times reach ±" +
                      shortestNumberText(grid_.maxTime()) + ")");
    }
    start_ = start;
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::enterInitialization() {
    log(FmiStatus::OK, LOG_CALLS, "initialisation from t = " + shortestNumberText(start_));
    // On failure the mode is already the error mode, and setting Initialization after that would
    // hide it.
    if (const FmiStatus status = startSession(); status != FmiStatus::OK) {
        return status;
    }
    enterMode(FmuMode::Initialization);
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::exitInitialization() {
    const RunOutcome outcome = session_->enter();
    // This outcome is described by its message alone; failed() would put the block's report, if
    // there is one, in its place.
    if (outcome.status == RunStatus::NonFinite) {
        return refuse(outcome.message);
    }
    if (!outcome.ok()) {
        return failed(outcome);
    }
    enterMode(FmuMode::Step);
    log(FmiStatus::OK, LOG_CALLS, "initialised");
    return FmiStatus::OK;
}

// The step's own checks; the internal steps are the session's, which tests
// every sample they reach, the last one included.
FmiStatus CoSimInstance::doStep(double t, double h) {
    // The grid turns h into a number of internal steps, measured from the session's start and step
    // count rather than by adding up times, so rounding does not build up over many calls.
    const CommunicationGrid::Count count =
        grid_.count(session_->settings().start, session_->step(), t, h);
    if (count.problem != CommunicationGrid::Problem::None) {
        return refuseStep(count, t, h);
    }
    // logStep builds a string, so the cached flag spares that work on each step when nobody
    // listens.
    if (logsCalls_) {
        logStep(h);
    }
    const std::span<const double> sample = session_->sample();
    // The sample and its step number are saved together before stepping, because nonFinite() needs
    // both to go back.
    std::copy(sample.begin(), sample.end(), stepStart_.begin());
    stepStartAt_ = session_->step();
    if (!session_->stepOn(count.steps)) {
        return stepsEnded();
    }
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::refuseStep(CommunicationGrid::Count count, double t, double h) {
    const double internal = description_.step;
    switch (count.problem) {
    case CommunicationGrid::Problem::NotAtTime:
        return refuse("a step from t = " + shortestNumberText(t) +
                      " does not start at the FMU's time " + shortestNumberText(time()));
    case CommunicationGrid::Problem::TooMany:
        return refuse("the communication step h = " + shortestNumberText(h) + " takes " +
                      std::to_string(count.steps) + " internal steps of " +
                      shortestNumberText(internal) + "; one step takes at most " +
                      std::to_string(CommunicationGrid::MAX_STEPS_PER_CALL));
    case CommunicationGrid::Problem::NotRepresentable:
        return refuse("the communication step h = " + shortestNumberText(h) +
                      " from t = " + shortestNumberText(t) + " ends beyond ±" +
                      shortestNumberText(grid_.maxTime()) +
                      " s, where this FMU's times no longer tell its internal steps apart");
    // Also takes a step size that is zero, negative or not finite, so those get the same text as
    // one that is no multiple of the internal step.
    default:
        return refuse("the communication step h = " + shortestNumberText(h) + " from t = " +
                      shortestNumberText(t) + " is not a whole number of internal steps of " +
                      shortestNumberText(internal));
    }
}

void CoSimInstance::logStep(double h) {
    log(FmiStatus::OK, LOG_CALLS,
        "step from t = " + shortestNumberText(time()) + " by " + shortestNumberText(h));
}

// stepOn() only says that it stopped; the session is asked here for the reason. Values that are
// not finite lead back to the step's start, while other failures leave the session where it
// stopped.
FmiStatus CoSimInstance::stepsEnded() {
    const RunOutcome outcome = session_->stepsEnded();
    if (outcome.status == RunStatus::NonFinite) {
        return nonFinite(outcome.message);
    }
    return failed(outcome);
}

FmiStatus CoSimInstance::nonFinite(const std::string& what) {
    // Back to the communication point the step began from, so that its
    // values can still be read and saved; the session itself takes no
    // further step.
    const std::size_t inputs = session_->shape().inputValues();
    const std::size_t outputs = session_->shape().outputValues();
    const std::span<const double> at =
        std::span<const double>(stepStart_).first(session_->sample().size());
    // Comes before refuse(), whose message calls time() and is meant to name the point gone back
    // to.
    session_->moveTo(session_->settings().start, stepStartAt_);
    putValues(at.subspan(inputs + outputs), at.first(inputs), at.subspan(inputs, outputs));
    return refuse(what + "; the FMU keeps the values of t = " + shortestNumberText(time()));
}

// Each port takes its width from the front of the span and leaves the rest to the next port. An
// empty span leaves those ports as they are; any other must cover all of them, since the copy does
// not check lengths.
void CoSimInstance::putValues(std::span<const double> states, std::span<const double> inputs,
                              std::span<const double> outputs) {
    std::copy(states.begin(), states.end(), session_->states().begin());
    for (int p = 0; !inputs.empty() && p < session_->numInputPorts(); ++p) {
        const std::span<double> port = session_->inputValues(p);
        std::copy_n(inputs.begin(), port.size(), port.begin());
        inputs = inputs.subspan(port.size());
    }
    for (int p = 0; !outputs.empty() && p < session_->numOutputPorts(); ++p) {
        const std::span<double> port = session_->outputValues(p);
        std::copy_n(outputs.begin(), port.size(), port.begin());
        outputs = outputs.subspan(port.size());
    }
}

FmiStatus CoSimInstance::terminate() {
    const std::optional<BlockReport> report = session_->terminate();
    // Set before the report is looked at, so that a block failing here ends in the error mode and
    // not in Terminated.
    enterMode(FmuMode::Terminated);
    if (report) {
        RunOutcome outcome;
        outcome.report = report;
        return refuse(blockProblem(outcome));
    }
    log(FmiStatus::OK, LOG_CALLS, "terminated");
    return FmiStatus::OK;
}

// Ends the old session before prepare() makes a new one. start_ is cleared first because prepare()
// opens the block with it. The log settings and the description survive a reset.
FmiStatus CoSimInstance::reset() {
    session_.reset(); // terminates the block once the first call went through
    start_ = 0.0;
    log(FmiStatus::OK, LOG_CALLS, "reset");
    return prepare();
}

// Finds the reason for a read that has already failed. The order matters: vr[i] is only looked at
// once null arrays and missing storage are ruled out, and i must then be the entry that failed.
FmiStatus CoSimInstance::cannotGet(const std::uint32_t vr[], std::size_t n, const double values[],
                                   std::size_t i) {
    if (n > 0 && (vr == nullptr || values == nullptr)) {
        return refuse("getting values: null value references or values");
    }
    if (values_.empty()) {
        return refuse("getting values: the block has no storage to read");
    }
    return refuse("getting values: no variable has the value reference " + std::to_string(vr[i]));
}

FmiStatus CoSimInstance::cannotSet(const std::uint32_t vr[], std::size_t n, const double values[],
                                   std::size_t i) {
    if (n > 0 && (vr == nullptr || values == nullptr)) {
        return refuse("setting values: null value references or values");
    }
    if (values_.empty()) {
        return refuse("setting values: the block has no storage to write");
    }
    // Comes before the last message, which takes for granted that the reference is an input and
    // the value itself was refused.
    if (variables_.at(vr[i]).kind != VariableKind::Input) {
        return refuse("setting values: value reference " + std::to_string(vr[i]) +
                      " is not an input");
    }
    return refuse("setting values: the input " + variables_.name(vr[i]) + " cannot be " +
                  shortestNumberText(values[i]) + " (at t = " + shortestNumberText(time()) + ")");
}
