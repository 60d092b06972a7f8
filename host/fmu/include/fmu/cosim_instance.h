// One Co-Simulation instance of a block: a host of the block behind the FMI
// calls of either version. It drives the block through a block session, as
// blockhost run does, with the classic Runge-Kutta solver: the session
// is opened at instantiation, started with its initial conditions at
// initialisation, taken to step 0's outputs when initialisation ends, and each
// communication step advances it by whole internal steps. A report, a raise or
// a refusal becomes an error status with the block's text sent to the logger.
//
// Time is t0 + k*step with k counted in whole internal steps. A communication
// step must be a whole number of internal steps and start at the current time,
// both to a relative 1e-9. Inputs set before a step are held over it; outputs
// read after it belong to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fmu/block_description.h"
#include "sim/block_session.h"

enum class FmiStatus { OK = 0, Warning = 1, Discard = 2, Error = 3, Fatal = 4 };

// The importer's logger as the version's API layer adapts it; a null write is
// a logger the importer did not give.
struct LogSink {
    void (*write)(void* context, FmiStatus status, const char* category,
                  const char* message) = nullptr;
    void* context = nullptr;
};

// The categories declared in the model description.
inline constexpr const char* LOG_STATUS_ERROR = "logStatusError";
inline constexpr const char* LOG_CALLS = "logCalls";

// A saved instance state: everything a continued run depends on, as any host
// sees it: the time, the record's state array and its ports.
struct FmuSnapshot {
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
std::unique_ptr<FmuSnapshot> deserializeSnapshot(const std::uint8_t* bytes, std::size_t size,
                                                 std::string& error);

class CoSimInstance {
  public:
    // Null (with the reason logged) when the token is not the block's or the
    // block cannot be hosted. `step` replaces the block's fastest discrete
    // sample time (for blocks that have none).
    static std::unique_ptr<CoSimInstance> instantiate(const Module& module, std::string name,
                                                      const char* token, LogSink sink,
                                                      bool loggingOn,
                                                      std::optional<double> step = std::nullopt);
    CoSimInstance(const CoSimInstance&) = delete;
    CoSimInstance& operator=(const CoSimInstance&) = delete;
    ~CoSimInstance(); // terminates the block if it was started

    FmiStatus setDebugLogging(bool on, std::size_t count, const char* const categories[]);
    FmiStatus setStartTime(double start); // before initialisation only
    FmiStatus enterInitialization();
    FmiStatus exitInitialization();
    FmiStatus doStep(double t, double h);
    FmiStatus terminate();
    FmiStatus reset();

    FmiStatus getReal(const std::uint32_t vr[], std::size_t n, double values[]);
    FmiStatus setReal(const std::uint32_t vr[], std::size_t n, const double values[]);

    FmiStatus getState(FmuSnapshot*& snapshot);
    FmiStatus setState(const FmuSnapshot& snapshot);

    // An error status for a call this FMU does not offer or a bad argument,
    // logged under logStatusError; the instance stays as it is.
    FmiStatus refuse(const std::string& why);
    void log(FmiStatus status, const char* category, const std::string& message);

    double time() const {
        return session_ != nullptr && session_->isStarted() ? session_->time() : start_;
    }
    const BlockDescription& description() const { return description_; }
    const std::string& name() const { return name_; }

  private:
    enum class Mode { Instantiated, Initialization, Step, Terminated, Failed };

    CoSimInstance(const Module& module, std::string name, BlockDescription d, LogSink sink,
                  bool loggingOn);
    FmiStatus prepare(); // a new session, opened
    // Logs what ended the session's call (the block's text where it reported or
    // raised) and fails the instance.
    FmiStatus failed(const RunOutcome& outcome);
    FmiStatus wrongMode(const char* what);
    bool hasPorts() const { return session_ != nullptr && session_->block().hasSignals(); }

    const Module& module_;
    std::string name_;
    BlockDescription description_;
    VariableMap variables_;
    LogSink sink_;
    bool logErrors_ = true;
    bool logCalls_ = false;

    std::unique_ptr<BlockSession> session_;
    Mode mode_ = Mode::Instantiated;
    double start_ = 0.0; // until the session starts
};
