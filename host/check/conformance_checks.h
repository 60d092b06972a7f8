// What the battery's checks share: how a check is declared and judged, the host
// record every check starts from, and what the block is expected to answer.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/conformance.h"
#include "sim/host_block.h"

namespace conformance {

struct Context {
    const Module* module; // null for a check that does not load the module
    std::string modulePath;
    std::string modelName; // the module file's base name, which a host gives the block
};

struct Verdict {
    CheckOutcome outcome = CheckOutcome::Pass;
    std::string detail;
    std::optional<double> time;       // simulation time, for checks that simulate
    std::optional<std::int32_t> flag; // the flag that failed, when not the check's own
};

inline Verdict pass(std::optional<double> time = std::nullopt) {
    return {CheckOutcome::Pass, {}, time, std::nullopt};
}
inline Verdict fail(std::string detail, std::optional<double> time = std::nullopt) {
    return {CheckOutcome::Fail, std::move(detail), time, std::nullopt};
}
// A failure of one flag call, at simulation time `time` when there is one.
inline Verdict failAt(std::int32_t flag, std::string detail,
                      std::optional<double> time = std::nullopt) {
    return {CheckOutcome::Fail, std::move(detail), time, flag};
}
inline Verdict skip(std::string detail) {
    return {CheckOutcome::Skip, std::move(detail), std::nullopt, std::nullopt};
}

struct Check {
    std::string name;
    std::string description; // what it checks, in a line: "flag 104 before start writes nothing"
    std::optional<std::int32_t> flag;
    std::function<Verdict(const Context&)> run;
    bool loadsModule = true; // false: the check reads the file only
};

void addCommandLineChecks(std::vector<Check>& checks);
void addFlagChecks(std::vector<Check>& checks);
void addLifecycleChecks(std::vector<Check>& checks);

// ---- The record every check starts from ------------------------------------

// A block after the host's first call and allocation, under a fixed-step solver
// at the model's step, with every sample hit set. Null when either step failed;
// `problem` then says why.
std::unique_ptr<HostBlock> preparedBlock(const Context& context, std::string& problem);

// Runs `body` on a prepared block, or fails with the reason it could not be made.
Verdict withPreparedBlock(const Context& context, const std::function<Verdict(HostBlock&)>& body);

// Shows a report for a message: the text in quotes, or "no report".
std::string describeReport(const char* report);

// Fails unless the root record's report is exactly `expected` (null: none).
std::optional<Verdict> expectReport(const HostBlock& block, const char* expected,
                                    std::int32_t flag);

// ---- What the block is expected to answer ----------------------------------

inline constexpr double MODEL_STEP = 0.001;
inline constexpr const char* INVALID_FLAG = "Invalid flag encountered in simulink.c";
inline constexpr const char* MSG_NEXT_VAR_HIT =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline constexpr const char* MSG_ZERO_CROSSINGS =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";
inline constexpr const char* MSG_VARIABLE_STEP =
    "This Real-Time Workshop generated S-function cannot be used in a simulation with a solver "
    "type of variable-step because this S-function was created from a model with solver type "
    "of fixed-step and it has continuous time blocks. See the Solver page of the simulation "
    "parameters dialog.";
inline constexpr const char* MSG_STEP_SIZE =
    "This Real-Time Workshop generated S-function cannot be used in a simulation with the "
    "current fixed step size because this S-function was created from a model with a fixed "
    "step size of 0.001 and had both continuous blocks and discrete blocks running at this "
    "rate. See the Solver page of the simulation parameters dialog.";

// The command-line messages, their placeholder filled with the block's identity.
std::string commandLineMessage(int number, const std::string& recordName = "");

// The sizes vector of a command-line call with `dialogParams` dialog parameters.
std::array<double, SS_NUM_SIZES> expectedCommandLineSizes(int dialogParams);

// The block's own equations, one operation at a time as the model computes them.
struct ReferenceModel {
    static double output(const double* x) { return 0.0 * x[0] + 1000.0 * x[1]; }
    static void derivatives(double u, const double* x, double* dx) {
        const double s = -5.0 * x[0] + -100.0 * x[1];
        dx[0] = u + s;
        dx[1] = x[0];
    }
};

bool sameBits(double a, double b);

} // namespace conformance
