// Which FMI call the standard allows in which state of a Co-Simulation
// instance: one table per version (call_rules.cpp). A call the table refuses
// is answered with an error, and an error sends the instance to its error
// state, where the table allows only what the standard allows after one.
#pragma once

enum class FmiVersion { Two, Three };

// The states an instance of this FMU can be in. No step is ever pending or
// cancelled, so FMI 2.0's stepInProgress and stepCanceled never arise; FMI
// 3.0 has no state of its own after an error and treats it as Terminated
// (values read there are for debugging only).
enum class FmuMode { Instantiated, Initialization, Step, Terminated, Error };
inline constexpr int FMU_MODE_COUNT = 5;

// The calls the tables rule on; the calls that need no instance state
// (versions, platform, free) are always allowed.
enum class FmuCall {
    SetDebugLogging,
    Reset,
    SetupExperiment, // FMI 2.0 only: FMI 3.0 passes the start time to EnterInitialization
    EnterInitialization,
    ExitInitialization,
    Terminate,
    GetValues,
    SetValues,
    GetState,
    SetState, // also free, size, serialize and deserialize: allowed wherever set is
    DoStep,
    GetStatus,  // FMI 2.0 only
    NotOffered, // a call of an interface the FMU does not declare: refused in every state
};
inline constexpr int FMU_CALL_COUNT = 13;
static_assert(FMU_CALL_COUNT <= 32, "a mode's calls are the bits of one word");

// A version's table: allowed[call][mode].
struct CallTable {
    bool allowed[FMU_CALL_COUNT][FMU_MODE_COUNT];
    // The calls allowed in `mode`, a bit per FmuCall.
    unsigned admittedIn(FmuMode mode) const {
        unsigned bits = 0;
        for (int call = 0; call < FMU_CALL_COUNT; ++call) {
            bits |= allowed[call][static_cast<int>(mode)] ? 1u << call : 0u;
        }
        return bits;
    }
};
const CallTable& callTable(FmiVersion version);
// The state as the version's standard names it: "stepComplete", "Step Mode".
const char* modeName(FmiVersion version, FmuMode mode);
