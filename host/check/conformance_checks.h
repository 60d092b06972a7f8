// What the battery's checks share: how a check is declared and judged, the host
// record every check starts from, and what the Zavik_sf block is expected to
// answer, from the model's own headers.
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
#include "model_constants.h"
#include "sim/host_block.h"

namespace conformance {

struct Context {
    const Module* module; // null for a check that does not load the module
    std::string modulePath;
    std::string modelName; // the module file's base name, which a host gives the block
    bool theBlock = false; // the module is the Zavik_sf block (isTheBlock)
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
    CheckScope scope = CheckScope::Protocol; // a block check runs on the block alone
    bool loadsModule = true;                 // false: the check reads the file only
};

// Each adds its checks; the battery runs the protocol's before the block's.
void addCommandLineChecks(std::vector<Check>& checks);
void addProtocolChecks(std::vector<Check>& checks);
void addFlagChecks(std::vector<Check>& checks);
void addLifecycleChecks(std::vector<Check>& checks);

// ---- The record every check starts from ------------------------------------

// The fixed step the protocol's checks give any module; the block's checks
// give the block the step its model was generated for.
inline constexpr double PROTOCOL_STEP = 0.001;
double hostStep(const Context& context);

// A block after the host's first call and allocation, under a fixed-step solver
// at hostStep(), with every sample hit set. Null when either step failed;
// `problem` then says why.
std::unique_ptr<HostBlock> preparedBlock(const Context& context, std::string& problem);

// Runs `body` on a prepared block, or fails with the reason it could not be made.
Verdict withPreparedBlock(const Context& context, const std::function<Verdict(HostBlock&)>& body);

// Shows a report for a message: the text in quotes, or "no report".
std::string describeReport(const char* report);

// Fails unless the root record's report is exactly `expected` (null: none).
std::optional<Verdict> expectReport(const HostBlock& block, const char* expected,
                                    std::int32_t flag);

// ---- What the Zavik_sf block is expected to answer --------------------------
// From the model's and the gateway's own headers: a change there is a change here.

// Whether the module is the Zavik_sf block: it takes a record named so and
// refuses one named otherwise, as the block's name check does. What else it
// answers is for the block's checks to judge.
bool isTheBlock(const Module& module);

// The command-line messages, their placeholder filled with the block's identity.
std::string commandLineMessage(int number, const std::string& recordName = "");

// The sizes vector of a command-line call with `dialogParams` dialog parameters.
std::array<double, SS_NUM_SIZES> expectedCommandLineSizes(int dialogParams);

bool sameBits(double a, double b);

} // namespace conformance
