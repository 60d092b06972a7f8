// One Co-Simulation instance of a block: a host of the block behind the FMI
// calls of either version. It drives the block by flag as blockhost run does
// (sample times and start at initialisation, initial conditions, then per
// internal step update, the classic Runge-Kutta step over derivatives, and
// outputs), reads errorStatus after every call and turns a report, a raise or
// a refusal into an error status with the block's text sent to the logger.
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
#include "sim/host_block.h"
#include "sim/task_schedule.h"
#include "solvers/explicit_runge_kutta.h"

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

// A saved instance state: everything a continued run depends on.
struct FmuSnapshot {
    std::int64_t steps = 0; // internal steps since the start time
    double start = 0.0;
    std::vector<double> states;
    std::vector<double> inputs;  // the held inputs, element by element
    std::vector<double> outputs; // those of the current communication point
    bool hasStorage = false;     // the block's storage holds its last output
    double storage = 0.0;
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

    bool inStepMode() const { return mode_ == Mode::Step; }
    double time() const { return start_ + static_cast<double>(steps_) * description_.step; }
    const BlockDescription& description() const { return description_; }
    const std::string& name() const { return name_; }

  private:
    enum class Mode { Instantiated, Initialization, Step, Terminated, Failed };
    struct Rhs;
    struct StepFrame;

    CoSimInstance(const Module& module, std::string name, BlockDescription d, LogSink sink,
                  bool loggingOn, std::optional<double> step);
    FmiStatus prepare();                      // first call and sample times
    bool call(std::int32_t flag);             // one flag; false after a report
    FmiStatus blockFailed(std::int32_t flag); // logs the block's text, fails the instance
    FmiStatus wrongMode(const char* what);
    void setHits();
    void runSteps(std::int64_t count);
    void endBlock(); // terminate, once the block has started
    // The block's continuous states, in the host record's own array.
    std::span<double> states() const {
        return {block_->states(), static_cast<std::size_t>(block_->numContStates())};
    }

    const Module& module_;
    std::string name_;
    BlockDescription description_;
    VariableMap variables_;
    LogSink sink_;
    bool logErrors_ = true;
    bool logCalls_ = false;
    std::optional<double> stepOverride_;

    std::unique_ptr<HostBlock> block_;
    std::unique_ptr<Rhs> rhs_;
    std::unique_ptr<ExplicitRungeKutta<4>> solver_; // the host's classic Runge-Kutta
    Mode mode_ = Mode::Instantiated;
    bool needsTerminate_ = false; // the first call went through and terminate has not run
    bool callsUpdate_ = false;
    double start_ = 0.0;
    std::int64_t steps_ = 0;
    std::vector<TaskClock> clocks_; // one per sample time of the block
    std::int32_t failedFlag_ = 0;   // the call a report came from in a step
    double failedTime_ = 0.0;
};
