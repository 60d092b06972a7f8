// A conformance battery for block modules of this record layout. The
// protocol's checks hold for any such module: its exports, the host's first
// call and the sizes it declares, every method flag on a fresh record, start
// and terminate in pairs without a leak. The block's own checks hold for the
// Zavik_sf block alone, with its texts, sizes, equations and checksum taken
// from the model's own headers; they run when the module answers as that
// block and are skipped otherwise. Each check runs in a child process of its
// own, with a time limit, and drives a fresh host record there: a check that
// crashes, hangs or ends its process fails alone, and the battery goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class CheckOutcome { Pass, Fail, Skip };

const char* checkOutcomeName(CheckOutcome outcome);

// Whom a check is about: every module of the layout, or the Zavik_sf block.
enum class CheckScope { Protocol, Block };

// "protocol" or "block".
const char* checkScopeName(CheckScope scope);

struct CheckResult {
    std::string name;
    std::string description; // what it checks, in a line
    CheckScope scope = CheckScope::Protocol;
    CheckOutcome outcome = CheckOutcome::Pass;
    std::optional<std::int32_t> flag; // the method flag the check is about; 0: a command-line call
    std::optional<double> time;       // simulation time of what the check reports, when it ran one
    std::string detail;               // why it failed or was skipped; empty for a pass
    double seconds = 0.0;             // how long the check ran
};

// Why the block's own checks are skipped on another module.
extern const char* const NOT_THE_BLOCK;

// Names of every check, in the order the battery runs them.
std::vector<std::string> conformanceCheckNames();

struct CheckInfo {
    std::string name;
    std::string description; // what it checks, in a line
    bool methodCheck = true; // loads the module and calls it; false: reads the file only
    CheckScope scope = CheckScope::Protocol;
};

// Every check, in the order the battery runs them: the protocol's, then the block's.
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
// that only read the file; the others are skipped with the reason. On a module
// that is not the Zavik_sf block, the block's own checks are skipped, all with
// the one reason NOT_THE_BLOCK.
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
