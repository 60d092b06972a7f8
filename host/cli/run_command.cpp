// blockhost run MODULE [options]: simulate the block with a fixed-step solver.
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "io/csv_writer.h"
#include "io/input_signals.h"
#include "io/output_path.h"
#include "io/plot_recorder.h"
#include "io/printable.h"
#include "io/replacing_file.h"
#include "progress_bar.h"
#include "signal_stop.h"
#include "sim/simulation.h"
#include "solvers/solver_table.h"
#include "step_info_report.h"

namespace {

struct RunOptions {
    std::string module;
    RunSettings settings;
    double step = 0.0;
    double outputInterval = 0.0;
    CLI::Option* stepOption = nullptr;
    CLI::Option* intervalOption = nullptr;
    CLI::Option* interpOption = nullptr;
    std::string input;
    std::string interpolation = "hold";
    std::string output;
    std::string plot;
    std::string calls = "flags";
    std::string trace; // empty, "calls" or "values"
    bool quiet = false;
    bool stepinfo = false; // the step characteristics on standard output
    bool json = false;     // ... as JSON

    // The samples go to a file named by --output; to standard output with
    // `--output -`, or when nothing else is asked for there.
    bool samplesToFile() const { return !output.empty() && output != "-"; }
    bool samplesWritten() const { return !output.empty() || !stepinfo; }
};

void printError(const std::string& message) {
    fmt::print(stderr, "blockhost run: {}\n", message);
}

std::string solverChoices() {
    std::string text;
    for (const SolverInfo& solver : solverTable()) {
        text += fmt::format("\n  {:<17}{} ({}, order {})", solver.name, solver.description,
                            solver.alias, solver.order);
    }
    return text;
}

std::string quotedPath(const std::string& path) {
    return "'" + printable(path) + "'";
}

// What the run writes must not be what it reads, nor one output the other:
// the first such pair found, or nothing.
std::optional<std::string> clashingPaths(const RunOptions& options) {
    struct Named {
        const char* what;
        std::string path;
    };
    std::vector<Named> read = {{"the module", options.module}};
    if (options.input.starts_with("csv:")) {
        read.push_back({"the input file", options.input.substr(4)});
    }
    std::vector<Named> written;
    if (options.samplesToFile()) {
        written.push_back({"--output", options.output});
    }
    if (!options.plot.empty()) {
        written.push_back({"--plot", options.plot});
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        for (const Named& other : read) {
            if (sameFile(written[i].path, other.path)) {
                return fmt::format("{} {} is {}; it would be overwritten", written[i].what,
                                   quotedPath(written[i].path), other.what);
            }
        }
        for (std::size_t j = i + 1; j < written.size(); ++j) {
            if (sameFile(written[i].path, written[j].path)) {
                return fmt::format("{} and {} name the same file {}", written[i].what,
                                   written[j].what, quotedPath(written[i].path));
            }
        }
    }
    return std::nullopt;
}

// The settings the options ask for; a usage error, printed, when they
// cannot be used.
std::optional<RunSettings> settingsOf(const RunOptions& options) {
    RunSettings settings = options.settings;
    if (options.stepOption->count() > 0) {
        settings.step = options.step;
    }
    if (options.intervalOption->count() > 0) {
        settings.outputInterval = options.outputInterval;
    }
    settings.calls = *callPathNamed(options.calls); // CLI11 admits only the names
    if (findSolver(settings.solver) == nullptr) {
        printError(fmt::format("unknown solver '{}'; the solvers are:{}", settings.solver,
                               solverChoices()));
        return std::nullopt;
    }
    if (options.interpOption->count() > 0 && !options.input.starts_with("csv:")) {
        printError("--interp applies to a csv:FILE input only");
        return std::nullopt;
    }
    if (auto clash = clashingPaths(options)) {
        printError(*clash);
        return std::nullopt;
    }
    return settings;
}

// What a run writes: the CSV (a file, or standard output) and the plot, each
// written beside its target and put in its place once the run is over, so
// that a run that fails leaves them as they were.
struct RunOutputs {
    ReplacingFile outputFile;
    ReplacingFile plotFile;
    std::FILE* csvStream = stdout;
    std::string csvName = "standard output";

    // A usage error, printed, when a target cannot be written.
    bool open(const RunOptions& options) {
        if (options.samplesToFile()) {
            if (auto failure = outputFile.open(options.output)) {
                printError(
                    fmt::format("cannot write {}: {}", quotedPath(options.output), *failure));
                return false;
            }
            csvStream = outputFile.stream();
            csvName = quotedPath(options.output);
        }
        if (!options.plot.empty()) {
            if (auto failure = plotFile.open(options.plot)) {
                printError(fmt::format("cannot draw {}: {}", quotedPath(options.plot), *failure));
                return false;
            }
            plotFile.close(); // gnuplot writes it
        }
        return true;
    }

    // Once the run has recorded everything: the CSV flushed and closed, the
    // plot drawn, both put in place. The exit status.
    int commit(const RunOptions& options, const PlotRecorder* plot) {
        if (!options.samplesToFile() && std::fflush(stdout) != 0) {
            printError(
                fmt::format("cannot write the samples to {}: {}", csvName, std::strerror(errno)));
            return EXIT_USAGE;
        }
        if (auto failure = outputFile.close()) {
            printError(fmt::format("cannot write {}: {}", csvName, *failure));
            return EXIT_USAGE;
        }
        if (plot != nullptr) {
            if (auto failure = plot->draw(plotFile.writtenPath())) {
                printError(*failure);
                return EXIT_USAGE;
            }
        }
        if (auto failure = outputFile.commit()) {
            printError(fmt::format("cannot write {}: {}", csvName, *failure));
            return EXIT_USAGE;
        }
        if (auto failure = plotFile.commit()) {
            printError(fmt::format("cannot draw {}: {}", quotedPath(options.plot), *failure));
            return EXIT_USAGE;
        }
        return EXIT_OK;
    }
};

void printPlan(const RunPlan& plan, const std::string& inputText) {
    fmt::print(stderr,
               "blockhost run: solver {}, step {}, output interval {}, start {}, stop {}, "
               "input {}\n",
               plan.solver, plan.step, plan.outputInterval, plan.start, plan.stop,
               printable(inputText));
}

// What the run's end makes of its outputs and its exit status: a complete or
// interrupted run commits what it recorded, a failed one leaves the targets
// as they were.
int endRun(const RunOutcome& outcome, const CsvWriter& csv, RunOutputs& outputs,
           const RunOptions& options, const PlotRecorder* plot) {
    if (csv.failed()) {
        printError(fmt::format("cannot write the samples to {} at t = {}: {}", outputs.csvName,
                               outcome.time, std::strerror(csv.error())));
        return EXIT_USAGE;
    }
    const bool interrupted = outcome.status == RunStatus::Stopped && outcome.stopReason > 0;
    if (outcome.status != RunStatus::Completed && !interrupted) {
        printError(outcome.message);
        const bool failedInRun =
            outcome.status == RunStatus::ModuleError || outcome.status == RunStatus::NonFinite;
        return failedInRun ? EXIT_MODULE_ERROR : EXIT_USAGE;
    }
    if (const int status = outputs.commit(options, plot); status != EXIT_OK) {
        return status;
    }
    if (interrupted) {
        printError(fmt::format("interrupted at t = {}", outcome.time));
        return exitStatusOfSignal(outcome.stopReason);
    }
    return EXIT_OK;
}

int runSimulation(RunOptions& options) {
    const std::optional<RunSettings> settings = settingsOf(options);
    if (!settings) {
        return EXIT_USAGE;
    }
    std::unique_ptr<InputSignal> input;
    try {
        if (!options.input.empty()) {
            input = makeInputSignal(options.input, options.interpolation == "linear"
                                                       ? Interpolation::Linear
                                                       : Interpolation::Hold);
        }
    } catch (const InputError& e) {
        printError(e.what());
        return EXIT_USAGE;
    }
    if (options.stepinfo) {
        if (auto problem = StepInfoReport::checkInput(input.get())) {
            printError(*problem);
            return EXIT_USAGE;
        }
    } else if (options.json) {
        printError("--json applies to --stepinfo only");
        return EXIT_USAGE;
    }
    const std::string modelName = std::filesystem::path(options.module).stem().string();
    const std::string inputText = input ? input->describe() : "none (0)";
    const std::string plotTitle = fmt::format("{}, input {}", modelName, inputText);
    if (!options.plot.empty()) {
        if (auto problem = PlotRecorder::checkCanDraw(options.plot, plotTitle)) {
            printError(*problem);
            return EXIT_USAGE;
        }
    }

    // From here an interrupt ends the run cleanly rather than the process.
    StopRequest stop;
    const SignalStop signals(stop);

    std::unique_ptr<Module> module;
    try {
        module = std::make_unique<Module>(options.module);
    } catch (const ModuleLoadError& e) {
        printError(e.what());
        return EXIT_USAGE;
    }
    RunOutputs outputs;
    if (!outputs.open(options)) {
        return EXIT_USAGE;
    }

    Simulation sim(*module, modelName);
    sim.setInput(input.get());
    sim.setStopRequest(&stop);
    CsvWriter csv(outputs.csvStream, &stop);
    if (options.samplesWritten()) {
        sim.addObserver(&csv);
    }
    StepInfoReport stepInfo;
    if (options.stepinfo) {
        if (auto failure = stepInfo.attach(*module, modelName, *input, settings->start, sim)) {
            printError(failure->first);
            return failure->second;
        }
    }
    std::unique_ptr<PlotRecorder> plot;
    if (!options.plot.empty()) {
        plot = std::make_unique<PlotRecorder>(options.plot, plotTitle);
        sim.addObserver(plot.get());
    }
    StreamTrace trace(stderr);
    if (!options.trace.empty()) {
        sim.setTrace(&trace);
    }
    if (options.trace == "values") {
        trace.showValues(sim.block());
    }
    ProgressBar progress(stderr);
    sim.setProgress(&progress);
    if (!options.quiet) {
        sim.setPlanListener([&](const RunPlan& plan) { printPlan(plan, inputText); });
    }

    const RunOutcome outcome = sim.run(*settings);
    progress.finish();
    const int status = endRun(outcome, csv, outputs, options, plot.get());
    if (status == EXIT_OK && options.stepinfo && !stepInfo.print(options.json)) {
        return EXIT_USAGE;
    }
    return status;
}

} // namespace

CommandRunner addRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* cmd = app.add_subcommand("run", "Simulate the block with a fixed-step solver");
    cmd->add_option("MODULE", options->module, "The module file")->required();
    cmd->add_option("--solver", options->settings.solver,
                    "Fixed-step solver (default rk4):" + solverChoices());
    options->stepOption =
        cmd->add_option("--step", options->step,
                        "Step size in s (default: the block's fastest discrete sample time)");
    cmd->add_option("--start", options->settings.start, "Start time in s (default 0)");
    cmd->add_option("--stop", options->settings.stop, "Stop time in s (default 10)");
    options->intervalOption = cmd->add_option(
        "--output-interval", options->outputInterval,
        "Time between recorded samples, a whole number of steps (default: the step)");
    cmd->add_option("--input", options->input,
                    "Input signal: step[:AMPLITUDE,TIME], pulse[:AMPLITUDE,PERIOD,WIDTH], "
                    "sine[:AMPLITUDE,HZ,PHASE], ramp[:SLOPE,TIME], chirp[:F0,F1,DURATION], "
                    "constant[:VALUE] or csv:FILE (columns time,u). Default: 0");
    options->interpOption = cmd->add_option("--interp", options->interpolation,
                                            "How csv input is read between rows (default hold)")
                                ->check(CLI::IsMember({"hold", "linear"}));
    cmd->add_option("--output", options->output,
                    "Write the CSV here, '-' for standard output (default: standard output "
                    "unless --stepinfo)");
    cmd->add_option("--plot", options->plot, "Draw u and y against time into FILE.svg or FILE.png");
    cmd->add_option("--calls", options->calls,
                    "How the step loop calls outputs, update and derivatives: flags (the "
                    "module's entry by flag, the default) or slots (the record's method "
                    "slots, once the first call has filled them)")
        ->check(CLI::IsMember({std::string(CALL_PATH_NAMES[0]), std::string(CALL_PATH_NAMES[1])}));
    cmd->add_flag("--allow-nonfinite", options->settings.allowNonFinite,
                  "Let the run go on when an input, output, state or slope becomes NaN or inf");
    cmd->add_flag("--trace{calls}", options->trace,
                  "Log every method call and report to standard error; --trace=values also "
                  "logs the inputs u, states x and outputs y after each call")
        ->check(CLI::IsMember({"calls", "values"}));
    cmd->add_flag("--quiet", options->quiet, "Do not print the settings line");
    cmd->add_flag("--stepinfo", options->stepinfo,
                  "Print each output's rise time, settling time, overshoot, peak and final "
                  "value for a step input, measured at every step");
    cmd->add_flag("--json", options->json, "With --stepinfo: print them as JSON");
    return [options, cmd]() { return cmd->parsed() ? runSimulation(*options) : -1; };
}
