// blockhost check MODULE [--json] [--junit FILE] [--only NAME|PATTERN...]
// [--jobs N] [--timeout S]: the conformance battery, each check in a child
// process of its own.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "check/conformance.h"
#include "commands.h"
#include "duration_option.h"
#include "junit_report.h"
#include "platform/child_runs.h"
#include "platform/module_file.h"
#include "signal_stop.h"

namespace {

struct CheckOptions {
    std::string module;
    std::vector<std::string> only;
    bool json = false;
    bool list = false;
    std::string junit;
    unsigned jobs = 0; // 0: one per core
    double timeout = 10.0;
    // A child's side (Windows): run these checks and hand their results back.
    std::vector<std::string> runOnly;
    std::string handBack;
};

void printError(const std::string& message) {
    fmt::print(stderr, "blockhost check: {}\n", message);
}

// Quotes a word for a POSIX shell when it needs quoting. A control character
// is written as $'\xNN' (as bash, ksh and zsh read it), so that none reaches
// the terminal as it is.
std::string shellWord(const std::string& word) {
    const bool plain =
        !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_./-+=:,") == std::string::npos;
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'') {
            quoted += "'\\''";
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += fmt::format("'$'\\x{:02x}''", byte);
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string reproduceCommand(const CheckOptions& options, const CheckResult& result) {
    return "blockhost check " + shellWord(options.module) + " --only " + shellWord(result.name);
}

std::string flagText(const CheckResult& result) {
    return result.flag ? fmt::format("flag {}", *result.flag) : std::string("-");
}

std::string timeText(const CheckResult& result) {
    return result.time ? fmt::format("t={}", *result.time) : std::string("t=-");
}

struct Tally {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    void add(const CheckResult& r) {
        (r.outcome == CheckOutcome::Pass   ? passed
         : r.outcome == CheckOutcome::Fail ? failed
                                           : skipped) += 1;
    }
    std::string line() const {
        return fmt::format("{} passed, {} failed, {} skipped", passed, failed, skipped);
    }
};

void printLine(const CheckOptions& options, const CheckResult& r) {
    fmt::print("{}  {:<36} {:<9} {:<9} {:>9.3f} ms  {}\n", checkOutcomeName(r.outcome), r.name,
               flagText(r), timeText(r), r.seconds * 1e3, reproduceCommand(options, r));
    if (!r.detail.empty()) {
        fmt::print("      {}\n", r.detail);
    }
    std::fflush(stdout); // each result as it is known
}

void printJson(const CheckOptions& options, const std::vector<CheckResult>& results,
               const Tally& tally) {
    nlohmann::json checks = nlohmann::json::array();
    for (const CheckResult& r : results) {
        checks.push_back({
            {"name", r.name},
            {"outcome", checkOutcomeName(r.outcome)},
            {"flag", r.flag ? nlohmann::json(*r.flag) : nlohmann::json(nullptr)},
            {"time", r.time ? nlohmann::json(*r.time) : nlohmann::json(nullptr)},
            {"seconds", r.seconds},
            {"detail", r.detail},
            {"reproduce", reproduceCommand(options, r)},
        });
    }
    const nlohmann::json report = {
        {"module", options.module},
        {"passed", tally.failed == 0},
        {"summary",
         {{"passed", tally.passed}, {"failed", tally.failed}, {"skipped", tally.skipped}}},
        {"checks", checks}};
    // Replacement characters keep a module's malformed message text printable.
    fmt::print("{}\n", report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The child's side on Windows, where the battery starts this program for a few
// checks at a time: each result is handed back as soon as it is known.
int runChecksForParent(const CheckOptions& options) {
    endOnUnhandledFault(options.handBack);
    for (const std::string& name : options.runOnly) {
        try {
            if (!handBackResult(options.handBack, runCheckHere(options.module, name))) {
                return EXIT_USAGE;
            }
        } catch (const std::exception& e) {
            handBackCause(options.handBack, std::string("a C++ exception: ") + e.what());
            return EXIT_MODULE_ERROR;
        }
    }
    return EXIT_OK;
}

int runCheck(const CheckOptions& options) {
    if (!options.handBack.empty()) {
        return runChecksForParent(options);
    }
    if (options.list) {
        for (const std::string& name : conformanceCheckNames()) {
            fmt::print("{}\n", name);
        }
        return EXIT_OK;
    }
    std::vector<std::string> unmatched;
    const std::vector<std::string> names = selectChecks(options.only, unmatched);
    if (!unmatched.empty()) {
        printError(fmt::format("no check named '{}' (see --list)", unmatched.front()));
        return EXIT_USAGE;
    }
    BatterySettings settings;
    settings.jobs =
        options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    settings.timeoutSeconds = options.timeout;
    settings.childArguments = {"check", options.module, "--run-for-parent"};
    // An interrupt kills the checks' children and ends the battery.
    StopRequest stop;
    const SignalStop signals(stop, "blockhost check");
    settings.stopRequested = [&stop] { return stop.reason() != 0; };
    // A module that cannot be loaded is refused before any check runs; one for
    // another platform is not loaded, and only its file is checked.
    if (examineModuleFile(options.module).kind != ModuleFile::Kind::Foreign) {
        if (auto problem = moduleLoadProblem(options.module, settings)) {
            printError(*problem);
            return EXIT_USAGE;
        }
    }
    std::vector<CheckResult> results;
    Tally tally;
    runConformance(options.module, names, settings, [&](const CheckResult& r) {
        results.push_back(r);
        tally.add(r);
        if (!options.json) {
            printLine(options, r);
        }
    });
    if (stop.reason() > 0) {
        printError("interrupted");
        return exitStatusOfSignal(stop.reason());
    }
    if (options.json) {
        printJson(options, results, tally);
    } else {
        fmt::print("{}\n", tally.line());
    }
    if (!options.junit.empty()) {
        std::vector<JunitCase> cases;
        for (const CheckResult& r : results) {
            cases.push_back({r.name, checkOutcomeName(r.outcome), r.detail, r.seconds,
                             reproduceCommand(options, r)});
        }
        if (auto problem =
                writeJunitReport(options.junit, "blockhost check " + options.module, cases)) {
            printError(*problem);
            return EXIT_USAGE;
        }
    }
    return tally.failed == 0 ? EXIT_OK : EXIT_MODULE_ERROR;
}

} // namespace

CommandRunner addCheckCommand(CLI::App& app) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand("check", "Run the conformance battery on a module");
    cmd->add_option("MODULE", options->module, "The module file");
    cmd->add_option("--only", options->only,
                    "Run only these checks: names or shell-style patterns such as 'flag.10*'")
        ->allow_extra_args(true);
    cmd->add_flag("--json", options->json, "Print JSON for machines");
    cmd->add_option("--junit", options->junit, "Also write a JUnit XML report to FILE");
    cmd->add_option("--jobs", options->jobs, "Checks run at once (default: one per core)")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--timeout", options->timeout,
                    "Seconds a check may run before it fails (default 10, at most 1e6)")
        ->check(durationSeconds());
    cmd->add_flag("--list", options->list, "List the checks' names and exit");
    cmd->add_option("--run-for-parent", options->runOnly)->group("");
    cmd->add_option("--hand-back", options->handBack)->group("");
    // MODULE is needed unless the names are all that is asked for.
    cmd->callback([options]() {
        if (!options->list && options->module.empty()) {
            throw CLI::RequiredError("MODULE");
        }
    });
    return [options, cmd]() { return cmd->parsed() ? runCheck(*options) : -1; };
}
