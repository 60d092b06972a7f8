// blockhost info MODULE [--json]: what the block is, in words.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_failure.h"
#include "analysis/block_facts.h"
#include "analysis_options.h"
#include "block_call_end.h"
#include "commands.h"
#include "io/printable.h"
#include "json_output.h"
#include "sim/sample_columns.h"

namespace {

// The input ports' common sample period, when every one is sampled at it.
std::optional<double> sampledInputs(const BlockFacts& f) {
    // Stays empty when the block has no input ports, so such a block also counts as having no
    // common period.
    std::optional<double> period;
    for (const PortFacts& port : f.inputs) {
        const double T = port.sampleTime.period;
        // Negated so that NaN is refused along with 0, which stands for continuous, and negative
        // periods. Periods must match exactly, and offsets are not compared: ports at 0.1 and 0.1
        // give 0.1, ports at 0.1 and 0.2 give nothing.
        if (!(T > 0.0) || (period && *period != T)) {
            return std::nullopt;
        }
        period = T;
    }
    return period;
}

// Help prose is refilled to the terminal's width, so the line breaks here do not matter, but the
// indented lines under "Examples:" are laid out as commands. The exit statuses listed must agree
// with what describeModule returns.
constexpr const char* INFO_FOOTER =
    R"(Prints the input and output ports with their widths, sample times and
whether each input feeds straight through, the states, every sample time, the
dialog parameters, the options word bit by bit and the checksum words from a
start it runs and terminates; --json prints the same for machines.

Examples:
  blockhost info Zavik_sf.mexa64
  blockhost info Zavik_sf.mexa64 --json

Exit status: 0 the block was described; 1 the block refused to start, failed
when its outputs were probed or reported an error at terminate (what it declares
is printed still); 2 bad usage
or a module that cannot be loaded; 141 standard output was a pipe that closed.)";

struct InfoOptions {
    std::string module;
    bool json = false;
};

// A period of exactly 0.0 means continuous, and its offset is mentioned only when it is not zero.
// Period 0.5 with offset 0.25 reads "discrete, period 0.5 s, offset 0.25 s".
std::string sampleTimeText(const SampleTime& t) {
    if (t.period == 0.0) {
        return t.offset == 0.0 ? "continuous" : fmt::format("continuous, offset {} s", t.offset);
    }
    return fmt::format("discrete, period {} s, offset {} s", t.period, t.offset);
}

// Chooses the kind by the same test as sampleTimeText, but gives the offset even when it is zero,
// so that a reader finds the same three keys each time.
nlohmann::json sampleTimeJson(const SampleTime& t) {
    return {{"kind", t.period == 0.0 ? "continuous" : "discrete"},
            {"period", t.period},
            {"offset", t.offset}};
}

// The names of each port's elements, as a run's columns name them.
std::vector<std::vector<std::string>> portNames(const BlockFacts& facts, bool inputs) {
    // The shape takes the widths of both sides whichever side is asked for, because the names come
    // as one flat list with the inputs' names ahead of the outputs'.
    SampleShape shape;
    for (const PortFacts& p : facts.inputs) {
        shape.inputWidths.push_back(p.width);
    }
    for (const PortFacts& p : facts.outputs) {
        shape.outputWidths.push_back(p.width);
    }
    const std::vector<std::string> names = sampleValueNames(shape);
    std::vector<std::vector<std::string>> ports;
    // Outputs start after all the input values. With input widths 2 and 1 and one output of width
    // 3, the inputs take names 0 to 2 and the output takes names 3 to 5.
    std::size_t next = inputs ? 0 : shape.inputValues();
    for (const PortFacts& p : inputs ? facts.inputs : facts.outputs) {
        // Cuts out the next `width` names for this port. The ports must be visited in the order
        // their widths were put into the shape, or names would land on the wrong port.
        ports.emplace_back(names.begin() + static_cast<std::ptrdiff_t>(next),
                           names.begin() + static_cast<std::ptrdiff_t>(next) + p.width);
        next += static_cast<std::size_t>(p.width);
    }
    return ports;
}

void printText(const BlockFacts& f, const std::string& module) {
    fmt::print("block {} ({})\n", printable(std::filesystem::path(module).stem().string()),
               printable(module));
    // One list of names per port, in port order, so the index p below serves both the port and its
    // names.
    const auto inputNames = portNames(f, true);
    const auto outputNames = portNames(f, false);
    fmt::print("input ports: {}\n", f.inputs.size());
    for (std::size_t p = 0; p < f.inputs.size(); ++p) {
        const PortFacts& port = f.inputs[p];
        // Direct feedthrough has three answers: an empty optional prints as "unknown", which is
        // kept apart from a measured "no".
        fmt::print("  {} ({}): width {}, {}, direct feedthrough {}, flags 0x{:x}\n", p,
                   fmt::join(inputNames[p], ", "), port.width, sampleTimeText(port.sampleTime),
                   !port.directFeedthrough   ? "unknown"
                   : *port.directFeedthrough ? "yes"
                                             : "no",
                   port.flags);
    }
    fmt::print("output ports: {}\n", f.outputs.size());
    for (std::size_t p = 0; p < f.outputs.size(); ++p) {
        const PortFacts& port = f.outputs[p];
        fmt::print("  {} ({}): width {}, {}, flags 0x{:x}\n", p, fmt::join(outputNames[p], ", "),
                   port.width, sampleTimeText(port.sampleTime), port.flags);
    }
    // Joined by hand with a comma before each value but the first: 1.5 and 2.5 become "1.5, 2.5".
    // It is shown only when the block started and has continuous states.
    std::string initial;
    for (const double x : f.initialStates) {
        initial += fmt::format("{}{}", initial.empty() ? "" : ", ", x);
    }
    fmt::print("continuous states: {}{}\n", f.continuousStates,
               f.started && f.continuousStates > 0 ? fmt::format(", initially ({})", initial) : "");
    fmt::print("discrete states: {} (this record layout carries none)\n", f.discreteStates);
    fmt::print("sample times: {}\n", f.sampleTimes.size());
    for (std::size_t i = 0; i < f.sampleTimes.size(); ++i) {
        fmt::print("  {}: {}\n", i, sampleTimeText(f.sampleTimes[i]));
    }
    if (const auto T = sampledInputs(f)) {
        fmt::print("models: linearize and bode give the continuous model; linearize --discrete "
                   "and bode --hold the model of the input held every {} s (the input ports' "
                   "sample time), as run and the FMUs hold it\n",
                   *T);
    } else {
        fmt::print("models: linearize and bode give the continuous model; the inputs are not "
                   "all sampled at one time, so there is no sampled-data model\n");
    }
    fmt::print("dialog parameters: {} expected, {} given\n", f.dialogParamsExpected,
               f.dialogParamsGiven);
    fmt::print("options: 0x{:x}{}\n", f.options, f.optionBits.empty() ? " (no bit set)" : "");
    for (const OptionBit& bit : f.optionBits) {
        fmt::print("  0x{:x}: {}\n", bit.value, bit.name);
    }
    if (f.started) {
        // Each checksum word is padded to eight hexadecimal digits, so 0x1A2B prints as 00001A2B.
        // The words are printed only after an accepted start; a refused one gives its reason
        // instead.
        fmt::print("start: accepted; checksum {:08X} {:08X} {:08X} {:08X}\n", f.checksum[0],
                   f.checksum[1], f.checksum[2], f.checksum[3]);
    } else {
        fmt::print("start: refused: {}\n", f.startRefusal);
    }
    if (!f.probeFailure.empty()) {
        fmt::print("feedthrough: not measured: {}\n", f.probeFailure);
    }
    if (!f.terminateReport.empty()) {
        fmt::print("terminate: {}\n", f.terminateReport);
    }
}

// Gives the facts printText gives, under fixed keys: a value that does not apply is written as
// null rather than left out, so a script can read each key without first asking whether it exists.
void printJson(const BlockFacts& f, const std::string& module) {
    const auto inputNames = portNames(f, true);
    const auto outputNames = portNames(f, false);
    nlohmann::json doc;
    // The path goes in as it was given, without printable(): the JSON writer escapes control
    // characters, and jsonText replaces bytes that are not UTF-8.
    doc["module"] = module;
    doc["name"] = std::filesystem::path(module).stem().string();
    // Made an array at once, so that a block without input ports gives [] and not null. The
    // outputs, sample times and option bits are set up the same way.
    doc["inputs"] = nlohmann::json::array();
    for (std::size_t p = 0; p < f.inputs.size(); ++p) {
        const PortFacts& port = f.inputs[p];
        doc["inputs"].push_back(
            {{"port", p},
             {"width", port.width},
             {"names", inputNames[p]},
             {"sample_time", sampleTimeJson(port.sampleTime)},
             {"direct_feedthrough", port.directFeedthrough ? nlohmann::json(*port.directFeedthrough)
                                                           : nlohmann::json(nullptr)},
             {"flags", port.flags}});
    }
    doc["outputs"] = nlohmann::json::array();
    for (std::size_t p = 0; p < f.outputs.size(); ++p) {
        const PortFacts& port = f.outputs[p];
        doc["outputs"].push_back({{"port", p},
                                  {"width", port.width},
                                  {"names", outputNames[p]},
                                  {"sample_time", sampleTimeJson(port.sampleTime)},
                                  {"flags", port.flags}});
    }
    doc["continuous_states"] = f.continuousStates;
    // Null means the block did not start, while an empty array means it started and has no
    // continuous states.
    doc["initial_states"] = f.started ? nlohmann::json(f.initialStates) : nlohmann::json(nullptr);
    doc["discrete_states"] = f.discreteStates;
    doc["sample_times"] = nlohmann::json::array();
    for (const SampleTime& t : f.sampleTimes) {
        doc["sample_times"].push_back(sampleTimeJson(t));
    }
    const auto T = sampledInputs(f);
    // In these braces a list of pairs that each begin with a string becomes an object, while a
    // plain list of strings such as the command names becomes an array. "sampled" is null when the
    // inputs share no period.
    doc["models"] = {
        {"continuous", {"linearize", "bode"}},
        {"sampled", T ? nlohmann::json({{"commands", {"linearize --discrete", "bode --hold"}},
                                        {"sample_time", *T}})
                      : nlohmann::json(nullptr)}};
    doc["dialog_parameters"] = {{"expected", f.dialogParamsExpected},
                                {"given", f.dialogParamsGiven}};
    nlohmann::json bits = nlohmann::json::array();
    for (const OptionBit& bit : f.optionBits) {
        bits.push_back({{"bit", bit.bit}, {"value", bit.value}, {"name", bit.name}});
    }
    doc["options"] = {{"word", f.options}, {"bits", bits}};
    // Refusal and checksum exclude each other: an accepted start has a null refusal, and a refused
    // one has a null checksum.
    doc["start"] = {
        {"accepted", f.started},
        {"refusal", f.started ? nlohmann::json(nullptr) : nlohmann::json(f.startRefusal)},
        {"checksum", f.started ? nlohmann::json(f.checksum) : nlohmann::json(nullptr)}};
    // An empty string means nothing failed and is written as null, so a reader need not treat ""
    // as a special case. The terminate report follows the same rule.
    doc["probe_failure"] =
        f.probeFailure.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.probeFailure);
    doc["terminate_report"] =
        f.terminateReport.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.terminateReport);
    fmt::print("{}\n", jsonText(doc));
}

// Loads the module, gathers the facts, prints them and only then settles the exit status. Failures
// recorded in the facts are handled after printing; those that come as exceptions are turned into
// a message and a status by the catch clauses.
int describeModule(const InfoOptions& options) {
    try {
        const Module module(options.module);
        const BlockFacts facts =
            describeBlock(module, std::filesystem::path(options.module).stem().string());
        if (options.json) {
            printJson(facts, options.module);
        } else {
            printText(facts, options.module);
        }
        // The first failure found decides the message, in the order start, probe, terminate. A
        // block that refused to start and also reported an error at terminate is thus announced
        // here as refused.
        if (!facts.started) {
            printCommandError("info", "the block refused to start: " + facts.startRefusal);
            return EXIT_MODULE_ERROR;
        }
        if (!facts.probeFailure.empty()) {
            printCommandError("info", "the block failed when probed: " + facts.probeFailure);
            return EXIT_MODULE_ERROR;
        }
        // A terminate that reports an error is the block's error, as in every
        // other command.
        if (!facts.terminateReport.empty()) {
            printCommandError("info", facts.terminateReport);
            return EXIT_MODULE_ERROR;
        }
        return EXIT_OK;
    } catch (const AnalysisFailure& e) {
        // The status depends on the failure itself and comes from exitStatusOf, whereas a module
        // that cannot be loaded always ends as EXIT_USAGE below.
        printCommandError("info", e.what());
        return exitStatusOf(e);
    } catch (const ModuleLoadError& e) {
        printCommandError("info", e.what());
        return EXIT_USAGE;
    }
}

} // namespace

CommandRunner addInfoCommand(CLI::App& app) {
    // Shared because the parser writes into these fields after this function has returned. The
    // returned function holds a copy of the pointer, which keeps them alive until the command
    // runs.
    auto options = std::make_shared<InfoOptions>();
    CLI::App* cmd = app.add_subcommand("info", "What the block is: ports, states, sample times, "
                                               "options and checksum");
    cmd->footer(INFO_FOOTER);
    cmd->add_option("MODULE", options->module, "The module file")
        ->required()
        ->option_text("FILE, required");
    cmd->add_flag("--json", options->json, "Print JSON for machines");
    return [options, cmd]() {
        // -1 says that another command was given. It is none of the exit statuses in commands.h,
        // so it cannot be taken for a result, and addHelpCommand's function answers the same way.
        if (!cmd->parsed()) {
            return -1;
        }
        watchBlockCalls("blockhost info");
        return describeModule(*options);
    };
}
