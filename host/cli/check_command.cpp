// blockhost check MODULE [--json] [--only NAME...]: the conformance battery.
#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check/conformance.h"
#include "commands.h"

namespace {

struct CheckOptions {
    std::string module;
    std::vector<std::string> only;
    bool json = false;
    bool list = false;
};

// Quotes a word for a POSIX shell when it needs quoting.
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
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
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

void printText(const CheckOptions& options, const std::vector<CheckResult>& results) {
    int counts[3] = {0, 0, 0};
    for (const CheckResult& r : results) {
        ++counts[static_cast<int>(r.outcome)];
        fmt::print("{}  {:<36} {:<9} {:<9} {:>9.3f} ms  {}\n", checkOutcomeName(r.outcome), r.name,
                   flagText(r), timeText(r), r.seconds * 1e3, reproduceCommand(options, r));
        if (!r.detail.empty()) {
            fmt::print("      {}\n", r.detail);
        }
    }
    fmt::print("{} checks, {} passed, {} failed, {} skipped\n", results.size(),
               counts[static_cast<int>(CheckOutcome::Pass)],
               counts[static_cast<int>(CheckOutcome::Fail)],
               counts[static_cast<int>(CheckOutcome::Skip)]);
}

void printJson(const CheckOptions& options, const std::vector<CheckResult>& results) {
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
        {"module", options.module}, {"passed", allPassed(results)}, {"checks", checks}};
    // Replacement characters keep a module's malformed message text printable.
    fmt::print("{}\n", report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

int runCheck(const CheckOptions& options) {
    const std::vector<std::string> names = conformanceCheckNames();
    if (options.list) {
        for (const std::string& name : names) {
            fmt::print("{}\n", name);
        }
        return EXIT_OK;
    }
    for (const std::string& name : options.only) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            fmt::print(stderr, "blockhost check: no check named '{}' (see --list)\n", name);
            return EXIT_USAGE;
        }
    }
    try {
        const Module module(options.module);
        const std::vector<CheckResult> results =
            runConformance(module, options.module, options.only);
        if (options.json) {
            printJson(options, results);
        } else {
            printText(options, results);
        }
        return allPassed(results) ? EXIT_OK : EXIT_MODULE_ERROR;
    } catch (const ModuleLoadError& e) {
        fmt::print(stderr, "blockhost check: {}\n", e.what());
        return EXIT_USAGE;
    }
}

} // namespace

CommandRunner addCheckCommand(CLI::App& app) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand("check", "Run the conformance battery on a module");
    cmd->add_option("MODULE", options->module, "The module file");
    cmd->add_option("--only", options->only, "Run only the named check (repeatable)")
        ->allow_extra_args(false);
    cmd->add_flag("--json", options->json, "Print JSON for machines");
    cmd->add_flag("--list", options->list, "List the checks' names and exit");
    // MODULE is needed unless the names are all that is asked for.
    cmd->callback([options]() {
        if (!options->list && options->module.empty()) {
            throw CLI::RequiredError("MODULE");
        }
    });
    return [options, cmd]() { return cmd->parsed() ? runCheck(*options) : -1; };
}
