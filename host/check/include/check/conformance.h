// A conformance battery for any build of the block module: its exports, the
// command-line call, the host's first call, every method flag, start and
// terminate, and the outputs in the states where they must stay harmless. Each
// check drives a fresh host record of its own, so that one check's failure
// cannot make another fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/module.h"

enum class CheckOutcome { Pass, Fail, Skip };

const char* checkOutcomeName(CheckOutcome outcome);

struct CheckResult {
    std::string name;
    CheckOutcome outcome = CheckOutcome::Pass;
    std::optional<std::int32_t> flag; // the method flag the check is about; 0: a command-line call
    std::optional<double> time;       // simulation time of what the check reports, when it ran one
    std::string detail;               // why it failed or was skipped; empty for a pass
    double seconds = 0.0;             // how long the check ran
};

// Names of every check, in the order the battery runs them.
std::vector<std::string> conformanceCheckNames();

// Runs the checks whose names are in `only` (every check when `only` is empty)
// against the module file `modulePath`, loaded as `module`.
std::vector<CheckResult> runConformance(const Module& module, const std::string& modulePath,
                                        const std::vector<std::string>& only);

bool allPassed(const std::vector<CheckResult>& results); // skips do not count against
