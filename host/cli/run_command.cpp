// blockhost run MODULE [options]: simulate the block with a fixed-step solver.
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
// Windows' C runtime has these two calls under underscore names; the macros let
// standardOutputIsTerminal use one spelling on each platform.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "block_call_end.h"
#include "closed_pipe.h"
#include "commands.h"
#include "io/csv_input.h"
#include "io/csv_writer.h"
#include "io/input_signals.h"
#include "io/last_sample.h"
#include "io/output_path.h"
#include "io/plot_recorder.h"
#include "io/plot_signals.h"
#include "io/printable.h"
#include "io/replacing_file.h"
#include "io/signal_layout.h"
#include "platform/diagnostics.h"
#include "platform/file_names.h"
#include "progress_bar.h"
#include "run_help.h"
#include "signal_stop.h"
#include "sim/simulation.h"
#include "solvers/solver_table.h"
#include "step_info_report.h"
#include "usage_errors.h"

namespace {

// What the command line asks for. CLI11 writes straight into these fields through the references
// bound in addRunCommand, so the object must keep its address and live until the command has run.
// The Option pointers tell an option that was given from one left at its default.
struct RunOptions {
    std::string module;
    RunSettings settings;
    // step and outputInterval are kept apart from settings because 0.0 here means only that
    // nothing was given; settingsOf copies them over when their option was counted, so the
    // defaults in RunSettings stay intact otherwise.
    double step = 0.0;
    double outputInterval = 0.0;
    CLI::Option* stepOption = nullptr;
    CLI::Option* intervalOption = nullptr;
    CLI::Option* interpOption = nullptr;
    std::string input;
    std::string interpolation = "hold";
    std::string csvSeparator; // empty: the header's
    std::string output;
    std::string plot;
    std::string plotSignals{DEFAULT_PLOT_SIGNALS};
    CLI::Option* plotSignalsOption = nullptr;
    std::string calls = "flags";
    std::string trace; // empty, "calls" or "values"
    bool quiet = false;
    bool progress = false; // progress lines off a terminal too
    bool stepinfo = false; // the step characteristics on standard output
    bool json = false;     // ... as JSON
};

// `--output -` names standard output, `csv:-` standard input.
constexpr const char* STANDARD_STREAM = "-";

// Whether the run is asked for an output other than the samples' CSV: the
// samples then go to standard output only when --output - asks for them.
bool asksForAnotherOutput(const RunOptions& options) {
    // An --output of "-" counts as well, but csvTarget has handled that case before it calls this.
    // --json is left out, as it only changes the form of the --stepinfo report.
    const bool asked[] = {
        !options.output.empty(),
        !options.plot.empty(),
        options.stepinfo,
    };
    return std::ranges::any_of(asked, [](bool a) { return a; });
}

// Where the samples' CSV goes: nowhere, standard output or a file; or, for a
// run asked for no output at all whose standard output is a terminal, into a
// short summary there instead of thousands of rows.
enum class CsvTarget { None, StandardOutput, File, Summary };

bool standardOutputIsTerminal() {
    return isatty(fileno(stdout)) != 0;
}

// The order of the tests matters: "-" is also a non-empty path, so it must be recognised before
// the file case. With --plot alone the result is None, with --plot and --output - it is
// StandardOutput.
CsvTarget csvTarget(const RunOptions& options) {
    if (options.output == STANDARD_STREAM) {
        return CsvTarget::StandardOutput;
    }
    if (!options.output.empty()) {
        return CsvTarget::File;
    }
    if (asksForAnotherOutput(options)) {
        return CsvTarget::None;
    }
    // Asked once and remembered, since csvTarget is called at several points of a run, and setup,
    // commit and summary must all see the same answer.
    static const bool terminal = standardOutputIsTerminal();
    return terminal ? CsvTarget::Summary : CsvTarget::StandardOutput;
}

// What a run to a terminal prints instead of its samples: the steps it took,
// where it ended, and how to have the samples.
void printSummary(const RunPlan& plan, const LastSample& last, const std::string& modelName,
                  const std::string& inputText) {
    const SignalLayout layout = layoutOf(plan.shape);
    std::string values;
    // The value at v belongs to the column at v + 1: the first column has no entry in values(),
    // and the time is printed on its own. The second bound keeps the column index in range should
    // there be fewer columns than values.
    for (std::size_t v = 0; v < last.values().size() && v + 1 < layout.columns.size(); ++v) {
        values +=
            fmt::format("{}{} = {}", v == 0 ? "" : ", ", layout.columns[v + 1], last.values()[v]);
    }
    fmt::print("{}: {} steps of {} s from t = {} to {} s ({}), input {}\n", modelName, plan.steps,
               plan.step, plan.start, last.time(), plan.solver, printable(inputText));
    fmt::print("at t = {}: {}\n", last.time(), values);
    fmt::print("The {} samples were not written, since standard output is a terminal: "
               "--output FILE writes their CSV to FILE, --output - to the terminal.\n",
               last.count());
}

void printError(const std::string& message) {
    writeDiagnostic(stderr, fmt::format("blockhost run: {}\n", message));
}

// Each entry starts with its own line break, so the list can be appended directly to a help text
// or to an error message that ends in a colon.
std::string solverChoices() {
    std::string text;
    for (const SolverInfo& solver : solverTable()) {
        text += fmt::format("\n  {:<16}  {} ({}, order {})", solver.name, solver.description,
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
    // The description is worded to fit into the messages below: an option's name for what is
    // written, a noun phrase for what is read.
    struct Named {
        const char* what;
        std::string path;
    };
    std::vector<Named> read = {{"the module", options.module}};
    // substr(0, 4) is valid on a short or empty input, whereas substr(4) would throw on fewer than
    // four characters; it is reached only once the prefix has matched. "CSV:data.csv" gives
    // "data.csv", and "csv:-" is skipped because standard input is no file to overwrite.
    if (equalsInAnyCase(options.input.substr(0, 4), "csv:") && options.input.substr(4) != "-") {
        read.push_back({"the input file", options.input.substr(4)});
    }
    std::vector<Named> written;
    // Only a real file can clash, so an --output of "-" adds nothing here.
    if (csvTarget(options) == CsvTarget::File) {
        written.push_back({"--output", options.output});
    }
    if (!options.plot.empty()) {
        written.push_back({"--plot", options.plot});
    }
    // Each written path is held against everything read, then against the written paths after it,
    // so that no pair is compared twice. With --output and --plot both given, the first round
    // compares the two with each other and the second has only the inputs left.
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
    // Works on a copy, so the options keep what the user typed for the messages and for the later
    // count() tests.
    RunSettings settings = options.settings;
    if (options.stepOption->count() > 0) {
        settings.step = options.step;
    }
    if (options.intervalOption->count() > 0) {
        settings.outputInterval = options.outputInterval;
    }
    // The dereference relies on the transform on --calls, which admits only entries of
    // CALL_PATH_NAMES. The default in RunOptions does not pass through that transform, so it has
    // to be one of those names too.
    settings.calls = *callPathNamed(options.calls); // CLI11 admits only the names
    if (findSolver(settings.solver) == nullptr) {
        // Names and aliases both go into the candidates, so a mistyped alias can be matched as
        // well as a mistyped full name.
        std::vector<std::string> names;
        for (const SolverInfo& solver : solverTable()) {
            names.emplace_back(solver.name);
            names.emplace_back(solver.alias);
        }
        const std::string nearest = nearestWord(settings.solver, names);
        printError(fmt::format(
            "unknown solver '{}'{}; the solvers are:{}", printable(settings.solver, 40),
            nearest.empty() ? "" : fmt::format(" (did you mean '{}'?)", nearest), solverChoices()));
        return std::nullopt;
    }
    // Done after the lookup, so that the error above quotes the user's own spelling while the
    // simulation and the settings line get lower case.
    settings.solver = lowerCase(settings.solver);
    const bool tableInput = equalsInAnyCase(options.input.substr(0, 4), "csv:");
    // The count is tested rather than the value, because interpolation holds "hold" even when
    // --interp was not given. The separator below has an empty default, so there the text itself
    // tells.
    if (options.interpOption->count() > 0 && !tableInput) {
        printError("--interp applies to a csv:FILE input only");
        return std::nullopt;
    }
    if (!options.csvSeparator.empty() && !tableInput) {
        printError("--csv-separator applies to a csv:FILE input only");
        return std::nullopt;
    }
    if (options.plotSignalsOption->count() > 0 && options.plot.empty()) {
        printError("--plot-signals applies to a --plot only");
        return std::nullopt;
    }
    // Checked last, but still before runSimulation opens anything for writing, so a clash leaves
    // both files untouched.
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
    // Stays standard output unless open() switches it to the file. For the targets None and
    // Summary the CsvWriter is built on this stream too, but is not registered as an observer.
    std::FILE* csvStream = stdout;
    std::string csvName = "standard output";
    // Borrowed from the caller of open(), which must keep the StopRequest alive for as long as
    // commit() and endRun may ask for its reason.
    const StopRequest* stop = nullptr;
    bool drawingInterrupted = false; // an interrupt ended the drawing: nothing is left of it

    // A usage error, printed, when a target cannot be written.
    bool open(const RunOptions& options, const StopRequest& stopRequest) {
        // Set before anything is opened, since both files are given the same stop request and
        // commit() consults it to tell an interrupted drawing from a failed one.
        stop = &stopRequest;
        if (csvTarget(options) == CsvTarget::File) {
            if (auto failure = outputFile.open(options.output, stop)) {
                printError(
                    fmt::format("cannot write {}: {}", quotedPath(options.output), *failure));
                return false;
            }
            csvStream = outputFile.stream();
            csvName = quotedPath(options.output);
        }
        if (!options.plot.empty()) {
            // Opened before the simulation although the plot is drawn after it, so that a target
            // that cannot be written is reported before any step is taken.
            if (auto failure = plotFile.open(options.plot, stop)) {
                printError(fmt::format("cannot draw {}: {}", quotedPath(options.plot), *failure));
                return false;
            }
            plotFile.close(); // written again by name: the page, or gnuplot's picture
        }
        return true;
    }

    // Once the run has recorded everything: the CSV flushed and closed, the
    // plot drawn, each put in place once it is whole. One output's failure
    // does not discard the other: a CSV stays when its plot cannot be drawn.
    // The exit status.
    int commit(const RunOptions& options, const PlotRecorder* plot) {
        int status = EXIT_OK;
        // Records the failure without returning, so the remaining outputs still get their turn;
        // once status is set, no later success clears it.
        auto failed = [&status](const std::string& message) {
            printError(message);
            status = EXIT_USAGE;
        };
        // A reader that went away ends the run quietly, once the other outputs
        // are in place.
        bool closedPipe = false;
        // Samples may still sit in the stdio buffer, so a write error can first show up at this
        // flush. errno has to be read before another library call changes it.
        if (csvTarget(options) == CsvTarget::StandardOutput && std::fflush(stdout) != 0) {
            closedPipe = isClosedPipe(errno);
            if (!closedPipe) {
                failed(fmt::format("cannot write the samples to {}: {}", csvName,
                                   std::strerror(errno)));
            }
        }
        // The file is put in place only when closing it succeeded, because the last buffered bytes
        // may fail to reach the disk at that point. Both calls are also made when no --output file
        // was opened.
        if (auto failure = outputFile.close()) {
            failed(fmt::format("cannot write {}: {}", csvName, *failure));
        } else if (auto failure = outputFile.commit()) {
            failed(fmt::format("cannot write {}: {}", csvName, *failure));
        }
        if (plot != nullptr) {
            // The plot is drawn to the path beside the target, and commit() then moves it over; a
            // failed drawing therefore never reaches the user's file.
            if (auto failure = plot->draw(plotFile.writtenPath())) {
                // A positive reason means that a signal arrived, so the drawing's failure is not
                // reported as an error here; endRun prints the interruption and picks the exit
                // status.
                if (stop != nullptr && stop->reason() > 0) {
                    plotFile.discard(); // the interrupt ended the drawing
                    drawingInterrupted = true;
                } else {
                    failed(*failure);
                }
            } else if (auto failure = plotFile.commit()) {
                failed(fmt::format("cannot draw {}: {}", quotedPath(options.plot), *failure));
            }
        }
        // A real failure outranks the closed pipe: with the reader gone and the plot failing as
        // well, the result is EXIT_USAGE.
        return closedPipe && status == EXIT_OK ? EXIT_CLOSED_PIPE : status;
    }
};

// More steps than this take minutes, and a run says so before it takes them.
constexpr std::int64_t LONG_RUN_STEPS = 100'000'000;

// Called whether or not --quiet was given, as that option covers only the settings line. A run of
// exactly 100,000,000 steps is not announced, one step more is.
void announceLongRun(const RunPlan& plan, bool progressAsked) {
    if (plan.steps <= LONG_RUN_STEPS) {
        return;
    }
    writeDiagnostic(stderr,
                    fmt::format("blockhost run: {} steps to take, which may take a long while{}\n",
                                plan.steps,
                                progressAsked ? "" : " (--progress reports how far it has come)"));
}

// Goes to standard error, so the line does not mix with samples or a report on standard output.
void printPlan(const RunPlan& plan, const std::string& inputText) {
    writeDiagnostic(
        stderr,
        fmt::format("blockhost run: solver {}, step {}, output interval {}, start {}, stop {}, "
                    "input {}\n",
                    plan.solver, plan.step, plan.outputInterval, plan.start, plan.stop,
                    printable(inputText)));
}

// A start the block refused under the step the user gave: one line of the
// host's own before the block's text, with the steps that work, which are the
// block's discrete sample times. Empty for any other failure.
std::string stepAdvice(const RunOutcome& outcome, const RunOptions& options,
                       const HostBlock& block) {
    // The tests run from left to right, so the report is looked into only once it is known to
    // exist.
    if (options.stepOption->count() == 0 || outcome.status != RunStatus::ModuleError ||
        !outcome.report || outcome.report->flag != FLAG_START) {
        return {};
    }
    std::string periods;
    int count = 0;
    for (const double period : block.sampleTimes()) {
        // Only positive finite entries can serve as a step size; anything else in the list is
        // passed over and not counted.
        if (period > 0.0 && std::isfinite(period)) {
            periods += fmt::format("{}{} s", periods.empty() ? "" : ", ", period);
            ++count;
        }
    }
    if (count == 0) {
        return fmt::format("--step {} is refused by the block (blockhost info MODULE shows its "
                           "sample times)",
                           options.step);
    }
    // With periods 0.1 and 0.5 this reads "takes the steps 0.1 s, 0.5 s (its discrete sample
    // times, the default without --step being the fastest)"; with 0.1 alone it reads "takes the
    // step 0.1 s (its discrete sample time, the default without --step)".
    return fmt::format("--step {} is refused by the block, which takes {} {} (its discrete "
                       "sample time{}, the default without --step{})",
                       options.step, count == 1 ? "the step" : "the steps", periods,
                       count == 1 ? "" : "s", count == 1 ? "" : " being the fastest");
}

// What the run's end makes of its outputs and its exit status: a complete or
// interrupted run commits what it recorded, a failed one leaves the targets
// as they were.
int endRun(const RunOutcome& outcome, const CsvWriter& csv, RunOutputs& outputs,
           const RunOptions& options, const PlotRecorder* plot, const HostBlock& block) {
    // Looked at before the outcome, since samples that could not be written decide the exit status
    // however the simulation itself ended. Returning here also skips commit(), so the plot is not
    // drawn.
    if (csv.failed()) {
        if (isClosedPipe(csv.error()) && csvTarget(options) == CsvTarget::StandardOutput) {
            return EXIT_CLOSED_PIPE; // the reader has all it wanted
        }
        printError(fmt::format("cannot write the samples to {} at t = {}: {}", outputs.csvName,
                               outcome.time, std::strerror(csv.error())));
        return EXIT_USAGE;
    }
    // Stopped alone is not enough: only a positive stopReason is a signal's number. A run stopped
    // without one is handled as a failure below and commits nothing.
    const bool interrupted = outcome.status == RunStatus::Stopped && outcome.stopReason > 0;
    if (outcome.status != RunStatus::Completed && !interrupted) {
        if (const std::string advice = stepAdvice(outcome, options, block); !advice.empty()) {
            printError(advice);
        }
        printError(outcome.message);
        // Failures that arise from the block's own work get a status of their own, so a script can
        // tell them from a run that was set up wrongly.
        const bool failedInRun =
            outcome.status == RunStatus::ModuleError || outcome.status == RunStatus::NonFinite;
        return failedInRun ? EXIT_MODULE_ERROR : EXIT_USAGE;
    }
    // Commits before the interruption is reported, so an interrupted run keeps the samples
    // recorded so far. If the commit fails, its status replaces the one for the signal.
    if (const int status = outputs.commit(options, plot); status != EXIT_OK) {
        return status;
    }
    if (interrupted) {
        printError(fmt::format("interrupted at t = {}", outcome.time));
        return exitStatusOfSignal(outcome.stopReason);
    }
    // Here the simulation had finished and the signal came during drawing, so the reason is taken
    // from the stop request and not from the outcome.
    if (outputs.drawingInterrupted) {
        printError(fmt::format("interrupted while drawing {}", quotedPath(options.plot)));
        return exitStatusOfSignal(outputs.stop->reason());
    }
    return EXIT_OK;
}

// Goes from the cheap checks to the costly ones: options, input and plot are judged before the
// module is loaded, and the outputs are opened before the first step. The locals are declared in
// the order they depend on each other, because they are destroyed in reverse and several hold
// plain pointers to earlier ones.
int runSimulation(RunOptions& options) {
    const std::optional<RunSettings> settings = settingsOf(options);
    if (!settings) {
        return EXIT_USAGE;
    }
    // Stays null without --input. The simulation and the plot receive the bare pointer, so it is
    // declared ahead of them and outlives both.
    std::unique_ptr<InputSignal> input;
    try {
        if (!options.input.empty()) {
            std::string note;
            // A separator name that csvSeparatorNamed does not resolve falls back to detection. A
            // note is only printed, and the run goes on; an InputError ends it.
            input = makeInputSignal(
                options.input,
                options.interpolation == "linear" ? Interpolation::Linear : Interpolation::Hold,
                csvSeparatorNamed(options.csvSeparator).value_or(CsvSeparator::Detect), &note);
            if (!note.empty()) {
                printError(note);
            }
        }
    } catch (const InputError& e) {
        printError(e.what());
        return EXIT_USAGE;
    }
    if (options.stepinfo) {
        // This check must turn down a missing input, because attach() below dereferences the
        // pointer without testing it again.
        if (auto problem = StepInfoReport::checkInput(input.get())) {
            printError(*problem);
            return EXIT_USAGE;
        }
    } else if (options.json) {
        printError("--json applies to --stepinfo only");
        return EXIT_USAGE;
    }
    // The file name without directory and last extension: "blocks/pid.dll" gives "pid". It names
    // the model in the simulation, the plot title and the summary.
    const std::string modelName = utf8Name(filePath(options.module).stem());
    const std::string inputText = input ? input->describe() : "none (0)";
    const std::string plotTitle =
        fmt::format("{} \u2014 {}", modelName, input ? input->inWords() : "no input (0)");
    std::vector<std::string> plotSignals;
    try {
        // Parsed even without --plot; the default list then goes through here and the result is
        // not used.
        plotSignals = parsePlotSignals(options.plotSignals);
    } catch (const InputError& e) {
        printError(e.what());
        return EXIT_USAGE;
    }
    if (!options.plot.empty()) {
        if (auto problem = PlotRecorder::checkCanDraw(options.plot, plotTitle)) {
            printError(*problem);
            return EXIT_USAGE;
        }
    }

    // From here an interrupt ends the run cleanly rather than the process.
    StopRequest stop;
    const SignalStop signals(stop, "blockhost run");

    std::unique_ptr<Module> module;
    try {
        module = std::make_unique<Module>(options.module);
    } catch (const ModuleLoadError& e) {
        printError(e.what());
        return EXIT_USAGE;
    }
    RunOutputs outputs;
    if (!outputs.open(options, stop)) {
        // Opening can also fail because an interrupt came in meanwhile; the exit status then
        // reports the signal and not a usage error.
        return stop.reason() > 0 ? exitStatusOfSignal(stop.reason()) : EXIT_USAGE;
    }

    Simulation sim(*module, modelName);
    sim.setInput(input.get());
    sim.setStopRequest(&stop);
    // Built for every target, since endRun asks it for a write error in any case; it receives
    // samples only when it is added as an observer below.
    CsvWriter csv(outputs.csvStream, &stop);
    LastSample last;
    if (csvTarget(options) == CsvTarget::Summary) {
        sim.addObserver(&last);
    } else if (csvTarget(options) != CsvTarget::None) {
        sim.addObserver(&csv);
    }
    StepInfoReport stepInfo;
    if (options.stepinfo) {
        // A failure carries its message first and the exit status second, so attach() decides
        // which kind of failure it was.
        if (auto failure = stepInfo.attach(*module, modelName, *input, settings->start, sim)) {
            printError(failure->first);
            return failure->second;
        }
    }
    // Null when no --plot was given, which commit() takes as nothing to draw.
    std::unique_ptr<PlotRecorder> plot;
    if (!options.plot.empty()) {
        plot = std::make_unique<PlotRecorder>(options.plot, plotTitle, plotSignals);
        plot->setInput(input.get());
        sim.addObserver(plot.get());
    }
    StreamTrace trace(stderr);
    if (!options.trace.empty()) {
        sim.setTrace(&trace);
    }
    // "values" adds to the call log and does not replace it: the trace was already set above for
    // either word.
    if (options.trace == "values") {
        trace.showValues(sim.block());
    }
    ProgressBar progress(stderr, options.progress);
    sim.setProgress(&progress);
    RunPlan plan;
    // The plan holds the settings as the simulation resolved them, defaults included, so it is not
    // known before run(). The copy is kept for printSummary. The listener captures locals by
    // reference, which holds because run() is called within this function.
    sim.setPlanListener([&](const RunPlan& resolved) {
        plan = resolved;
        if (!options.quiet) {
            printPlan(resolved, inputText);
        }
        announceLongRun(resolved, options.progress);
    });

    const RunOutcome outcome = sim.run(*settings);
    // Ends the progress display before endRun prints messages to the same stream.
    progress.finish();
    const int status = endRun(outcome, csv, outputs, options, plot.get(), sim.block());
    // Needs at least one sample, since the summary prints the last one. Interrupted runs get a
    // summary too, with the time they reached, while failed ones have only their error.
    if (csvTarget(options) == CsvTarget::Summary && last.count() > 0 &&
        (outcome.status == RunStatus::Completed || outcome.status == RunStatus::Stopped)) {
        printSummary(plan, last, modelName, inputText);
    }
    // Comes last, so with --output - the report follows the samples that commit() has already
    // flushed. It is left out when anything before it failed or was interrupted.
    if (status == EXIT_OK && options.stepinfo && !stepInfo.print(options.json)) {
        return EXIT_USAGE;
    }
    return status;
}

} // namespace

// Registers the options and returns a runner to be called after parsing. Nothing is simulated
// here; the bindings only say where CLI11 stores each value.
CommandRunner addRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* cmd = app.add_subcommand("run", "Simulate the block with a fixed-step solver");
    cmd->footer(RUN_FOOTER);
    cmd->add_option("MODULE", options->module, "The module file")
        ->required()
        ->option_text("FILE, required");
    cmd->add_option("--solver", options->settings.solver,
                    "Fixed-step solver (default rk4):" + solverChoices())
        ->type_name("NAME");
    // The option itself is kept, since only its count tells settingsOf whether --step was given;
    // the number alone could not.
    options->stepOption =
        cmd->add_option("--step", options->step,
                        "Step size in s (default: the block's fastest discrete sample time)")
            ->type_name("SECONDS")
            ->check(numberOf("seconds"));
    cmd->add_option("--start", options->settings.start, "Start time in s (default 0)")
        ->type_name("SECONDS")
        ->check(numberOf("seconds"));
    // The delimiter splits a single argument, so "1,0,2" becomes three initial states, and each
    // number is checked on its own.
    cmd->add_option("--x0", options->settings.initialStates,
                    "The states to start from, one number per state (default: the block's "
                    "initial conditions)")
        ->delimiter(',')
        ->option_text("X0,X1,...")
        ->check(numberOf(""));
    cmd->add_option("--stop", options->settings.stop, "Stop time in s (default 10)")
        ->type_name("SECONDS")
        ->check(numberOf("seconds"));
    options->intervalOption =
        cmd->add_option("--output-interval", options->outputInterval,
                        "Time between recorded samples in s, a whole number of steps (default: "
                        "the step)")
            ->type_name("SECONDS")
            ->check(numberOf("seconds"));
    cmd->add_option("--input", options->input, INPUT_HELP)->type_name("SIGNAL");
    options->interpOption =
        cmd->add_option("--interp", options->interpolation,
                        "How a csv: input is read between rows: hold (default) or linear")
            ->transform(oneOf({"hold", "linear"}))
            ->option_text("hold|linear");
    cmd->add_option("--csv-separator", options->csvSeparator,
                    "The separator of a csv: input's cells: comma, semicolon or tab (default: "
                    "the one its header uses)")
        ->transform(csvSeparatorChoice())
        ->option_text("comma|semicolon|tab");
    cmd->add_option("--output", options->output,
                    "Write the samples' CSV to FILE, or to standard output with '-' (default: "
                    "standard output when none of --output, --plot and --stepinfo is given)")
        ->type_name("FILE|-");
    cmd->add_option("--plot", options->plot,
                    "Draw the signals against time into FILE.html (an interactive page that "
                    "needs nothing else), FILE.svg or FILE.png (these two with gnuplot)")
        ->type_name("FILE");
    options->plotSignalsOption =
        cmd->add_option("--plot-signals", options->plotSignals,
                        "The signals --plot draws, comma-separated: columns such as u, y, x0, "
                        "x1, or u, y and x for all inputs, outputs or states (default u,y)")
            ->type_name("NAMES");
    // The choices come from CALL_PATH_NAMES, so what the transform admits is what callPathNamed
    // can resolve in settingsOf.
    cmd->add_option("--calls", options->calls,
                    "How the step loop calls outputs, update and derivatives: flags (the "
                    "module's entry by flag, the default) or slots (the record's method "
                    "slots, once the first call has filled them)")
        ->transform(oneOf({std::string(CALL_PATH_NAMES[0]), std::string(CALL_PATH_NAMES[1])}))
        ->option_text("flags|slots");
    cmd->add_flag("--allow-nonfinite", options->settings.allowNonFinite,
                  "Let the run go on when an input, output, state or slope becomes NaN or inf");
    // The braces give the flag's value when it stands alone: --trace stores "calls",
    // --trace=values stores "values", and without the flag the field stays empty, which turns
    // tracing off.
    cmd->add_flag("--trace{calls}", options->trace,
                  "Log every method call and report to standard error; --trace=values also "
                  "logs the inputs u, states x and outputs y after each call")
        ->transform(oneOf({"calls", "values"}))
        ->option_text("[=calls|values]");
    cmd->add_flag("--progress", options->progress,
                  "Report progress on standard error every 5 s also when it is no terminal");
    cmd->add_flag("--quiet", options->quiet, "Do not print the settings line");
    cmd->add_flag("--stepinfo", options->stepinfo,
                  "Print on standard output each output's rise time, settling time, "
                  "overshoot, peak and final value for a step input, measured at every step "
                  "(the samples then go there only with --output -)");
    cmd->add_flag("--json", options->json, "With --stepinfo: print them as JSON");
    // The shared pointer is captured by value, which keeps the options alive after this function
    // returns; CLI11's references and the runner use the same object. cmd belongs to the app, so
    // the app must outlive the runner.
    return [options, cmd]() {
        if (!cmd->parsed()) {
            // Tells the caller that another subcommand was chosen, so it must not be taken for an
            // exit status.
            return -1;
        }
        // Set up before runSimulation, and so before the module is loaded.
        watchBlockCalls("blockhost run");
        return runSimulation(*options);
    };
}
