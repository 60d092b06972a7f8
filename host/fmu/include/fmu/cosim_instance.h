// One Co-Simulation instance of a block: a host of the block behind the FMI
// calls of either version. It drives the block through a block session, as
// blockhost run does, with the classic Runge-Kutta solver: the session
// is opened at instantiation, started with its initial conditions at
// initialisation, taken to step 0's outputs when initialisation ends, and each
// communication step advances it by whole internal steps. A report, an error, a
// refusal or a value that became NaN or ±inf becomes an error status with the
// reason sent to the logger, and sends the instance to its error state, where
// only what the version's call table allows is answered (call_rules.h).
//
// Time is t0 + k*step with k counted in whole internal steps; communication
// points are taken to that grid (communication_grid.h). Inputs set before a
// step are held over it; outputs read after it belong to its end.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fmu/block_description.h"
#include "fmu/call_rules.h"
#include "fmu/communication_grid.h"
#include "sim/block_session.h"

enum class FmiStatus { OK = 0, Warning = 1, Discard = 2, Error = 3, Fatal = 4 };

// The importer's logger as the version's API layer adapts it; a null write is
// a logger the importer did not give.
struct LogSink {
    void (*write)(void* context, FmiStatus status, const char* category,
                  const char* message) = nullptr;
    void* context = nullptr;
};

// The log categories declared in the model description: the standard's names
// for what each status reports, and the instance's lifecycle. logAll switches
// every one.
inline constexpr const char* LOG_STATUS_WARNING = "logStatusWarning";
inline constexpr const char* LOG_STATUS_DISCARD = "logStatusDiscard";
inline constexpr const char* LOG_STATUS_ERROR = "logStatusError";
inline constexpr const char* LOG_STATUS_FATAL = "logStatusFatal";
inline constexpr const char* LOG_CALLS = "logCalls";
inline constexpr const char* LOG_ALL = "logAll";
struct LogCategory {
    const char* name;
    const char* description;
};
inline constexpr LogCategory LOG_CATEGORIES[] = {
    {LOG_STATUS_WARNING, "Calls that returned a warning"},
    {LOG_STATUS_DISCARD, "Calls that returned discard: status queries this FMU cannot answer"},
    {LOG_STATUS_ERROR,
     "Errors: the block's own reports (in its error field or through mexErrMsgTxt), values "
     "that became NaN or infinite, refused calls"},
    {LOG_STATUS_FATAL, "Calls that returned fatal"},
    {LOG_CALLS, "The instance's lifecycle and every step"},
    {LOG_ALL, "Every category above"},
};

// A saved instance state: everything a continued run depends on, as any host
// sees it: the FMU it belongs to, the state the instance was in, the time, the
// record's state array and its ports. What the block keeps in its own storage
// is rebuilt by its own outputs method when the state is restored.
struct FmuSnapshot {
    FmiVersion version = FmiVersion::Two;
    std::array<std::uint32_t, SIZES_CHECKSUM_COUNT> token{}; // the block's checksum words
    double step = 0.0;                                       // the internal step
    FmuMode mode = FmuMode::Instantiated;
    std::int64_t steps = 0; // internal steps since the start time
    double start = 0.0;
    std::vector<double> states;
    std::vector<double> inputs;  // the held inputs, element by element
    std::vector<double> outputs; // those of the current communication point
};

// The serialized form: a version word, the total size, the content and a
// checksum over all of it, so that a damaged or cut buffer is refused.
std::vector<std::uint8_t> serializeSnapshot(const FmuSnapshot& snapshot);
// Null with the reason in `error` when the bytes are not a snapshot of ours.
// Whether it fits an instance is CoSimInstance::unfit's to say.
std::unique_ptr<FmuSnapshot> deserializeSnapshot(const std::uint8_t* bytes, std::size_t size,
                                                 std::string& error);

class CoSimInstance {
  public:
    // Null (with the reason logged, when logging is on) when the token is not
    // the block's or the block cannot be hosted. `step` replaces the block's
    // fastest discrete sample time (for blocks that have none).
    static std::unique_ptr<CoSimInstance> instantiate(const Module& module, FmiVersion version,
                                                      std::string name, const char* token,
                                                      LogSink sink, bool loggingOn,
                                                      std::optional<double> step = std::nullopt);
    CoSimInstance(const CoSimInstance&) = delete;
    CoSimInstance& operator=(const CoSimInstance&) = delete;
    ~CoSimInstance(); // terminates the block if it was started

    // Whether the version's call table allows `call` in the state the
    // instance is in; a refusal is logged and sends it to its error state.
    bool admits(FmuCall call, const char* name) {
        if (admitsNow(call)) {
            return true;
        }
        refused(call, name);
        return false;
    }

    // No call admitted, so that the mapped values answer none, and back to the
    // calls admitted before: for the API's logger guard (logger_guard.h),
    // which refuses every call that reaches an entry meanwhile.
    unsigned shutCalls() { return std::exchange(admitted_, 0u); }
    void reopenCalls(unsigned admitted) { admitted_ = admitted; }

    FmiStatus setDebugLogging(bool on, std::size_t count, const char* const categories[]);
    FmiStatus setStartTime(double start); // before initialisation only
    FmiStatus enterInitialization();
    FmiStatus exitInitialization();
    // One communication step from t to t + h, in whole internal steps.
    FmiStatus doStep(double t, double h);
    FmiStatus terminate();
    FmiStatus reset();

    // Values by value reference, through the map made when the session
    // opened (FMI 3.0's time aside); a refusal names the first value the call
    // cannot take. Every value is checked before any is set. In line, so
    // that the API's call and the loop are one function (getReal and setReal
    // 34 and 38 instructions in calls of their own).
    FmiStatus getReal(const std::uint32_t vr[], std::size_t n, double values[]);
    FmiStatus setReal(const std::uint32_t vr[], std::size_t n, const double values[]);

    FmiStatus getState(FmuSnapshot*& snapshot);
    FmiStatus setState(const FmuSnapshot& snapshot);
    // Why a snapshot cannot be restored into this instance (another FMU,
    // another version, counts, times or values it cannot reach); nothing
    // when it can.
    std::optional<std::string> unfit(const FmuSnapshot& snapshot) const;

    // An error status with the reason logged under logStatusError; the
    // instance goes to its error state.
    FmiStatus refuse(const std::string& why);
    // The refusal of a call that threw: for the API's exception guard, inside
    // its catch.
    FmiStatus refuseThrown() noexcept;
    void log(FmiStatus status, const char* category, const std::string& message);

    double time() const {
        return session_ != nullptr && session_->isStarted() ? session_->time() : start_;
    }
    FmuMode mode() const { return mode_; }
    const BlockDescription& description() const { return description_; }
    const std::string& name() const { return name_; }

  private:
    CoSimInstance(const Module& module, FmiVersion version, std::string name, BlockDescription d,
                  LogSink sink, bool loggingOn);
    FmiStatus prepare();      // a new session, opened
    FmiStatus startSession(); // start and initial conditions, at start_
    // Logs what ended the session's call (the block's text where it reported or
    // ended a call with an error) and fails the instance.
    FmiStatus failed(const RunOutcome& outcome);
    // After a step: an error naming the first value that is NaN or ±inf, with
    // the instance back at the communication point the step began from.
    FmiStatus nonFinite(const std::string& what);
    bool hasPorts() const { return session_ != nullptr && session_->block().hasSignals(); }
    // States, then input and output port values in port order, into the
    // record; an empty span leaves its part as it is.
    void putValues(std::span<const double> states, std::span<const double> inputs,
                   std::span<const double> outputs);
    FmiStatus restoreAnew(const FmuSnapshot& s);
    // Where each value reference's value lives in the record, once the
    // session has its ports (none before): what getReal and setReal read
    // and write.
    void mapValues();
    // The refusals of getReal and setReal: of the call's arguments, or of
    // its value i. They build the message, which a call that succeeds
    // never does.
    [[gnu::cold]] FmiStatus cannotGet(const std::uint32_t vr[], std::size_t n,
                                      const double values[], std::size_t i);
    [[gnu::cold]] FmiStatus cannotSet(const std::uint32_t vr[], std::size_t n,
                                      const double values[], std::size_t i);
    // What refuses a communication step, what ended its steps early; the
    // logCalls line of a step.
    FmiStatus refuseStep(CommunicationGrid::Count count, double t, double h);
    FmiStatus stepsEnded();
    void logStep(double h);
    bool logs(const char* category) const;
    void refused(FmuCall call, const char* name); // logs the refusal
    // The instance's state, and with it the calls its table admits there.
    void enterMode(FmuMode mode) {
        mode_ = mode;
        admitted_ = calls_.admittedIn(mode);
    }
    bool admitsNow(FmuCall call) const { return (admitted_ >> static_cast<int>(call) & 1u) != 0; }

    const Module& module_;
    FmiVersion version_;
    const CallTable& calls_;
    std::string name_;
    BlockDescription description_;
    VariableMap variables_;
    LogSink sink_;
    unsigned logging_ = 0;   // a bit per entry of LOG_CATEGORIES
    bool logsCalls_ = false; // the logCalls bit, asked at every step
    CommunicationGrid grid_;

    std::unique_ptr<BlockSession> session_;
    FmuMode mode_ = FmuMode::Instantiated;
    unsigned admitted_ = calls_.admittedIn(mode_); // a bit per FmuCall the table admits in mode_
    double start_ = 0.0;                           // until the session starts
    // Indexed by value reference: the value in the record, null for the time
    // and for a reference the FMU does not declare.
    std::vector<double*> values_;
    std::uint32_t inputCount_ = 0; // references 1 to inputCount_ are the inputs
    // The sample (inputs, outputs, states) of the communication point a step
    // starts from, to go back to when the step ends in a NaN or ±inf.
    std::vector<double> stepStart_;
    std::int64_t stepStartAt_ = 0;
};

inline FmiStatus CoSimInstance::getReal(const std::uint32_t vr[], std::size_t n, double values[]) {
    if ((n > 0 && (vr == nullptr || values == nullptr)) || values_.empty()) {
        return cannotGet(vr, n, values, 0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double* const at = vr[i] < values_.size() ? values_[vr[i]] : nullptr;
        if (at != nullptr) {
            values[i] = *at;
        } else if (version_ != FmiVersion::Two && variables_.at(vr[i]).kind == VariableKind::Time) {
            values[i] = time(); // FMI 2.0 declares no variable for the time
        } else {
            return cannotGet(vr, n, values, i);
        }
    }
    return FmiStatus::OK;
}

inline FmiStatus CoSimInstance::setReal(const std::uint32_t vr[], std::size_t n,
                                        const double values[]) {
    if ((n > 0 && (vr == nullptr || values == nullptr)) || values_.empty()) {
        return cannotSet(vr, n, values, 0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (vr[i] - 1u >= inputCount_ || !std::isfinite(values[i])) {
            return cannotSet(vr, n, values, i);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        *values_[vr[i]] = values[i];
    }
    return FmiStatus::OK;
}
