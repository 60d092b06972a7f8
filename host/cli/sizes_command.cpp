// blockhost sizes MODULE [PARAM...]: the command-line sizes call.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "json_output.h"
#include "platform/diagnostics.h"
#include "sim/message_text.h"
#include "sim/sizes_call.h"

namespace {

struct SizesOptions {
    std::string module;
    std::vector<double> params;
    bool json = false;
};

// Gives the shortest text that reads back as the same double, so no digit of a slot is lost.
std::string formatValue(double value) {
    return fmt::format("{}", value);
}

// The slot's own index picks the value, so the order of sizesSlots() decides just the order of the
// rows. A name longer than 16 characters pushes its value to the right; it is not cut.
void printTable(const SizesResult& result) {
    for (const SizesSlot& slot : sizesSlots()) {
        fmt::print("{:>2}  {:<16} {}\n", slot.index, slot.name,
                   formatValue(result.values[slot.index]));
    }
}

// Every slot holds a 32-bit word (callSizes refuses anything else), so each is
// written as a JSON integer.
void printJson(const SizesResult& result) {
    // Made an array from the start: a default json value is null and would print as null if there
    // were no slots.
    nlohmann::json slots = nlohmann::json::array();
    for (const SizesSlot& slot : sizesSlots()) {
        // 64 bits hold both readings of a word: 4294967295 from an unsigned slot would not fit a
        // signed 32-bit integer.
        slots.push_back({{"index", slot.index},
                         {"name", slot.name},
                         {"unsigned", slot.isUnsigned},
                         {"value", static_cast<std::int64_t>(result.values[slot.index])}});
    }
    fmt::print("{}\n", jsonText(nlohmann::json{{"slots", slots}}));
}

// A module that answers with an error comes back as a result with ok false, while one that cannot
// be loaded throws; the two end in different statuses. Neither path prints on standard output.
int runSizes(const SizesOptions& options) {
    try {
        const Module module(options.module);
        const SizesResult result = callSizes(module, options.params);
        if (!result.ok) {
            writeDiagnostic(stderr,
                            fmt::format("blockhost sizes: error from the module at flag 0: {}\n",
                                        printableMessage(result.error)));
            return EXIT_MODULE_ERROR;
        }
        if (options.json) {
            printJson(result);
        } else {
            printTable(result);
        }
        return EXIT_OK;
    } catch (const ModuleLoadError& e) {
        writeDiagnostic(stderr, fmt::format("blockhost sizes: {}\n", e.what()));
        return EXIT_USAGE;
    }
}

} // namespace

CommandRunner addSizesCommand(CLI::App& app) {
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The returned runner shares ownership, which keeps them alive until then.
    auto options = std::make_shared<SizesOptions>();
    CLI::App* cmd = app.add_subcommand("sizes", "Ask a module for its 38 sizes (FLAG 0)");
    cmd->footer(R"(Prints each slot's index, name and value, or with --json the same as JSON.

Examples:
  blockhost sizes Zavik_sf.mexa64
  blockhost sizes Zavik_sf.mexa64 7 --json

Exit status: 0 the module answered; 1 the module answered with an error; 2 bad usage
or a module that cannot be loaded; 141 standard output was a pipe that closed.)");
    // Added before PARAM, so the first bare word is the module and the numbers after it are
    // parameters.
    cmd->add_option("MODULE", options->module, "The module file")
        ->required()
        ->option_text("FILE, required");
    cmd->add_option("PARAM", options->params,
                    "Dialog parameters, one more right-hand argument each")
        ->type_name("NUMBER");
    cmd->add_flag("--json", options->json, "Print JSON for machines");
    // -1 tells the caller that another command, or none, was named; it is no exit status.
    return [options, cmd]() { return cmd->parsed() ? runSizes(*options) : -1; };
}
