// A conformance battery for any build of the block module: its exports, the
// command-line call, the host's first call, every method flag, start and
// terminate, and the outputs in the states where they must stay harmless. Each
// check runs in a child process of its own, with a time limit, and drives a
// fresh host record there: a check that crashes, hangs or ends its process
// fails alone, and the battery goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

struct CheckInfo {
    std::string name;
    std::string description; // what it checks, in a line
    bool methodCheck = true; // loads the module and calls it; false: reads the file only
};

// Every check, in the order the battery runs them.
std::vector<CheckInfo> conformanceChecks();

// The checks that `patterns` name, in battery order: each pattern is a name or
// a shell-style pattern (`flag.10*`, `slot.1?5`). Every check when `patterns`
// is empty. A pattern that names no check is returned in `unmatched`.
std::vector<std::string> selectChecks(const std::vector<std::string>& patterns,
                                      std::vector<std::string>& unmatched);

struct BatterySettings {
    unsigned jobs = 1;            // checks run at once
    double timeoutSeconds = 10.0; // per check
    // The arguments a child process is started with to run checks, before
    // their names (Windows, where the program starts itself).
    std::vector<std::string> childArguments;
    // When it answers true (an interrupt), the children are killed and the
    // battery returns with the checks left unreported.
    std::function<bool()> stopRequested;
};

// Runs the named checks on the module file `modulePath`, each in a child
// process. `report` gets every result in battery order, each as soon as it and
// all before it are done. A module built for another platform runs the checks
// that only read the file; the others are skipped with the reason.
void runConformance(const std::string& modulePath, const std::vector<std::string>& names,
                    const BatterySettings& settings,
                    const std::function<void(const CheckResult&)>& report);

// Loads the module in a child process, as each check will, so that a module
// whose loading crashes cannot take this process with it. Returns why it
// cannot be loaded, or nothing.
std::optional<std::string> moduleLoadProblem(const std::string& modulePath,
                                             const BatterySettings& settings);

// A child's side: runs the named check in this process, loading the module
// itself, and returns the result as the text a child hands back. Checks run so
// one after another in one process do not see each other's findings.
std::string runCheckHere(const std::string& modulePath, const std::string& name);
