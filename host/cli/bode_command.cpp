// blockhost bode MODULE [--from W0] [--to W1] [--points N] [--omega W,...]
//                       [--output FILE.csv] [--plot FILE.html|.svg|.png]:
// the frequency response of the block's linear model.
#include <fmt/format.h>

#include <system_error>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "analysis/bode_plot.h"
#include "analysis/discrete_model.h"
#include "analysis/frequency_response.h"
#include "analysis/locus_plots.h"
#include "analysis/magnitude.h"
#include "analysis/margins.h"
#include "analysis/model_properties.h"
#include "analysis_options.h"
#include "block_call_end.h"
#include "commands.h"
#include "io/frequency_text.h"
#include "io/gnuplot_script.h"
#include "io/output_path.h"
#include "io/plot_file.h"
#include "io/printable.h"
#include "io/replacing_file.h"
#include "model_text.h"
#include "platform/diagnostics.h"
#include "signal_stop.h"
#include "usage_errors.h"

namespace {

constexpr const char* BODE_FOOTER =
    R"(The CSV has the columns omega_rad_s,magnitude_db,phase_deg (with _yI_uJ
suffixes for more than one input-output pair; the phase unwrapped along the
frequencies). It goes to standard output when no other output is asked for;
with --output or --plot, only with --output -. The resonance peak and the -3
dB bandwidth are named on standard error and marked on the plot; the gain and
phase margins with their crossovers ("infinite" where there is none) are named
beside them.

Examples:
  blockhost bode Zavik_sf.mexa64 --omega 1,10,100
  blockhost bode Zavik_sf.mexa64 --hold --omega 1,10,100
  blockhost bode Zavik_sf.mexa64 --plot bode.html
  blockhost bode Zavik_sf.mexa64 --plot bode.svg
  blockhost bode Zavik_sf.mexa64 --from 0.1 --to 1000 --points 400 --output bode.csv

Exit status: 0 the response was written; 1 the block refused to start,
reported an error or gave NaN or inf while it was perturbed, its model is not
finite, or the response on the default grid is not representable; 2 bad usage
(a frequency that is not positive, or one you chose at which the response
under- or overflows a double, or --hold for a block whose inputs are not
sampled), a module that cannot be loaded or an output that cannot be written;
141 standard output was a pipe that closed.)";

// What the command line fills in and runBode works from. The option pointers tell a typed value
// from a default, which the values alone cannot: --points 200 looks just like no --points.
struct BodeOptions {
    std::string module;
    OperatingPointOptions point;
    // In rad/s once readFrequencies has run. Zero stands for not given, and neither end is used
    // unless its option was counted.
    double from = 0.0;
    double to = 0.0;
    int points = 200;
    std::vector<double> omega;
    std::string output;
    std::string plot;
    CLI::Option* fromOption = nullptr;
    CLI::Option* toOption = nullptr;
    CLI::Option* omegaOption = nullptr;
    CLI::Option* pointsOption = nullptr;
    bool hold = false;    // the response of the input held at its sample time
    bool nyquist = false; // real and imaginary parts, and the Nyquist picture
    bool hz = false;      // frequencies typed and written in Hz
    // The frequencies as typed (a unit after a number is allowed), read into
    // from, to and omega in rad/s before anything else.
    std::string fromText;
    // Kept as text because a plain number option would refuse 10Hz.
    std::string toText;
    std::vector<std::string> omegaText;
};

std::string quotedPath(const std::string& path) {
    return "'" + printable(path) + "'";
}

// Returns the exception rather than throwing it, so that each caller writes the throw itself and
// the compiler sees that the path ends there.
AnalysisFailure usage(const std::string& message) {
    return {AnalysisFailure::Cause::Usage, message};
}

// NaN and infinity fail here as well as zero and negative numbers; a logarithmic grid can use none
// of them.
bool positive(double w) {
    return std::isfinite(w) && w > 0.0;
}

// The typed frequencies in rad/s: a bare number in Hz with --hz, else in
// rad/s; Hz or rad/s after it says its own unit.
void readFrequencies(BodeOptions& o) {
    // The unit of a number typed without one. With --hz a bare 10 becomes about 62.83 rad/s, while
    // 62.8rad/s stays 62.8.
    const FrequencyUnit bare = o.hz ? FrequencyUnit::Hertz : FrequencyUnit::RadPerSecond;
    auto read = [&](const std::string& text, const char* option) {
        // The result is in rad/s whatever was typed, so the checks, the grid and the response work
        // in one unit; runBode turns the finished response into Hz at the end.
        if (const auto w = readFrequency(text, bare, FrequencyUnit::RadPerSecond)) {
            return *w;
        }
        throw usage(fmt::format("{} '{}' is not a frequency: give a number, with Hz or rad/s "
                                "after it when it is not in {}",
                                option, printable(text, 40), o.hz ? "Hz" : "rad/s"));
    };
    // Only a typed option is read: the text is empty otherwise, and the default end is worked out
    // in frequencies().
    if (o.fromOption->count() > 0) {
        o.from = read(o.fromText, "--from");
    }
    if (o.toOption->count() > 0) {
        o.to = read(o.toText, "--to");
    }
    o.omega.clear();
    for (const std::string& text : o.omegaText) {
        o.omega.push_back(read(text, "--omega"));
    }
}

// The frequencies asked for, checked before the block is loaded.
void checkFrequencies(const BodeOptions& o) {
    // Goes by what was typed, not by values, so --points 200 beside --omega is refused although it
    // equals the default.
    if (o.omegaOption->count() > 0 &&
        (o.fromOption->count() > 0 || o.toOption->count() > 0 || o.pointsOption->count() > 0)) {
        throw usage("--omega names the frequencies; it takes no --from, --to or --points");
    }
    for (const double w : o.omega) {
        if (!positive(w)) {
            throw usage(
                fmt::format("a frequency must be a finite number greater than 0, not {}", w));
        }
    }
    // One loop for both ends: the pointer picks the matching value, and get_name puts the right
    // option in the message. An end that was not given holds 0 and is passed over by its count.
    for (const auto* option : {o.fromOption, o.toOption}) {
        const double w = option == o.fromOption ? o.from : o.to;
        if (option->count() > 0 && !positive(w)) {
            throw usage(fmt::format("{} must be a finite number greater than 0, not {}",
                                    option->get_name(), w));
        }
    }
    // Equal ends are refused too. With only one end typed there is nothing to compare yet, as
    // frequencies() derives the other.
    if (o.fromOption->count() > 0 && o.toOption->count() > 0 && !(o.from < o.to)) {
        throw usage(fmt::format("--from {} must lie below --to {}", o.from, o.to));
    }
    // Two points are the least that can hold both ends of the grid. With --omega this passes,
    // since points then keeps its 200.
    if (o.points < 2 || o.points > 1000000) {
        throw usage(fmt::format("--points must lie between 2 and 1000000, not {}", o.points));
    }
}

// The grid from the continuous model's poles; with the input held, up to
// the Nyquist frequency pi/T at most, where a held response repeats.
std::vector<double> frequencies(const BodeOptions& o, const LinearModel& model, double period) {
    // Typed frequencies are used as they stand, in the order given, with no sorting and no removal
    // of duplicates here.
    if (!o.omega.empty()) {
        return o.omega;
    }
    auto [low, high] = defaultBand(model);
    // Applies only when --to was not given, so a typed upper end may lie beyond pi/T. A period of
    // 0 skips it.
    if (period > 0.0 && o.toOption->count() == 0) {
        const double nyquist = std::numbers::pi / period;
        high = std::min(high, nyquist);
        // Keeps at least two decades below the lowered top. With T = 0.01 the top is at most
        // 314.16, so a low of 50 drops to 3.1416, while a low of 1 stays.
        low = std::min(low, high / 100.0);
    }
    // With --from alone the top is at least four decades above it: for --from 1000 and a default
    // top of 500, the grid ends at 1e7. A default top that is already higher stays.
    if (o.fromOption->count() > 0) {
        low = o.from;
        high = o.toOption->count() > 0 ? o.to : std::max(high, low * 1e4);
    } else if (o.toOption->count() > 0) {
        // The mirror case: --to alone puts the low end at least four decades below it. For --to
        // 0.01 and a default low of 0.1, the grid starts at 1e-6.
        high = o.to;
        low = std::min(low, high / 1e4);
    }
    return logarithmicGrid(low, high, o.points);
}

// Every magnitude and phase a number to full precision: a frequency at which
// the response under- or overflows a double (|G| of 0, below the smallest
// normal double, where it has lost digits, or inf for a pair the input
// reaches, or NaN) is refused, naming it; the user's frequency (status 2),
// or the block's when the grid came from its poles (status 1).
void checkRepresentable(const FrequencyResponse& response, const LinearModel& model, bool chosen) {
    for (const PairResponse& pair : response.pairs) {
        // Depends on the model's structure and not on the frequency, so it is asked once for each
        // pair.
        const bool reached = reaches(model, pair.output, pair.input);
        for (std::size_t k = 0; k < response.omega.size(); ++k) {
            const double db = pair.magnitudeDb[k];
            // A finite dB value is not enough: a magnitude of 1e-310 has a finite logarithm but
            // lies below the smallest normal double, about 2.2e-308, and has lost digits.
            if (std::isfinite(db) && std::isfinite(pair.phaseDeg[k]) &&
                magnitude(pair.values[k]) >= std::numeric_limits<double>::min()) {
                continue;
            }
            // For a pair the input does reach, the same -inf dB means that the magnitude came out
            // as 0, and it falls through to the refusal.
            if (!reached && db == -HUGE_VAL) {
                continue; // a pair the input never reaches: 0, -inf dB
            }
            // The cause sets the exit status: 2 when the user chose the frequencies, 1 when the
            // grid came from the block's poles.
            throw AnalysisFailure(
                chosen ? AnalysisFailure::Cause::Usage : AnalysisFailure::Cause::Block,
                fmt::format("the response {} at {} rad/s is not representable in a double "
                            "(magnitude {} dB, phase {} deg)",
                            pair.name, response.omega[k], db, pair.phaseDeg[k]));
        }
    }
}

// omega_rad_s,magnitude_db,phase_deg (with --nyquist omega_rad_s,real,imag),
// with _yI_uJ suffixes for several pairs.
void writeCsv(std::FILE* out, const FrequencyResponse& response, bool nyquist) {
    // A single pair needs no suffix. With several, output 1 and input 0 give magnitude_db_y1_u0,
    // or real_y1_u0 and imag_y1_u0 with --nyquist.
    const bool single = response.pairs.size() == 1;
    // The name follows the response's own unit, so the response must be converted to Hz before it
    // is written.
    std::string header = response.unit == "Hz" ? "frequency_hz" : "omega_rad_s";
    for (const PairResponse& pair : response.pairs) {
        const std::string suffix = single ? "" : fmt::format("_y{}_u{}", pair.output, pair.input);
        header += nyquist ? fmt::format(",real{},imag{}", suffix, suffix)
                          : fmt::format(",magnitude_db{},phase_deg{}", suffix, suffix);
    }
    // fmt::print throws std::system_error when the write fails; runBode catches it around the
    // file's CSV to name the file.
    fmt::print(out, "{}\n", header);
    for (std::size_t k = 0; k < response.omega.size(); ++k) {
        // A bare {} gives the shortest text that reads back as the same double, so the CSV loses
        // no digits. A pair the input never reaches shows -inf in its dB column.
        std::string row = fmt::format("{}", response.omega[k]);
        for (const PairResponse& pair : response.pairs) {
            row += nyquist ? fmt::format(",{},{}", pair.values[k].real(), pair.values[k].imag())
                           : fmt::format(",{},{}", pair.magnitudeDb[k], pair.phaseDeg[k]);
        }
        fmt::print(out, "{}\n", row);
    }
}

// Writes to standard error, so that a CSV on standard output holds nothing but its rows.
void printMarks(const FrequencyResponse& response, const LinearModel& model) {
    for (const PairResponse& pair : response.pairs) {
        std::string text;
        if (pair.peak) {
            // The peak is a pair of frequency first and dB second, hence the swapped order here.
            text += fmt::format("resonance peak {:.4f} dB at {:.6g} {}", pair.peak->second,
                                pair.peak->first, response.unit);
        }
        if (pair.bandwidth) {
            text += fmt::format("{}-3 dB bandwidth {:.6g} {}", text.empty() ? "" : ", ",
                                *pair.bandwidth, response.unit);
        }
        // The margins are worked out from the model, not from the sampled response, so they do not
        // depend on the grid. The model stays in rad/s, and the flag asks for the text in Hz.
        text += (text.empty() ? "" : "; ") +
                marginsText(marginsOf(model, pair.output, pair.input), response.unit == "Hz");
        writeDiagnostic(stderr, fmt::format("blockhost bode: {}: {}\n", pair.name, text));
    }
}

// Checks all that can be checked from the options first, then loads and linearises the block,
// computes the response, writes and draws the outputs, and only then puts them in place. A failure
// on the way is thrown and becomes a message and a status in the catch clauses.
int runBode(const BodeOptions& given) {
    // A copy, because readFrequencies fills in from, to and omega. Its option pointers still lead
    // to the command's own options, so the counts stay right.
    BodeOptions options = given;
    // An output of - asks for standard output even beside --plot; with neither option the CSV goes
    // there by default.
    const bool toStdout = options.output == "-" || (options.output.empty() && options.plot.empty());
    const bool toFile = !options.output.empty() && options.output != "-";
    // Declared outside the try block because the catch clause reads it to tell an interrupt from
    // an ordinary failure.
    StopRequest stop;
    try {
        readFrequencies(options);
        checkFrequencies(options);
        // Compared before the module is loaded and before any output is opened, so a mistaken path
        // costs nothing.
        if (toFile && sameFile(options.output, options.module)) {
            throw usage(fmt::format("--output {} is the module; it would be overwritten",
                                    quotedPath(options.output)));
        }
        if (!options.plot.empty()) {
            // The --output path counts only when it names a file: with - or none there is nothing
            // to collide with.
            if (sameFile(options.plot, options.module) ||
                (toFile && sameFile(options.plot, options.output))) {
                throw usage(fmt::format("--plot {} names the module or the --output file",
                                        quotedPath(options.plot)));
            }
            // The Nyquist picture is gnuplot's alone: .svg or .png.
            if (auto problem = options.nyquist ? checkCanDrawWithGnuplot(options.plot, "nyquist")
                                               : checkCanDrawPlot(options.plot, "bode")) {
                throw usage(options.nyquist ? "--nyquist: " + *problem : *problem);
            }
        }
        const LinearisedBlock block = lineariseBlock(options.module, options.point);
        // Rough entries only give warnings; the response is still computed from them.
        for (const RoughEntry& entry : block.model.rough) {
            printCommandError("bode", "warning: " + describeRoughEntry(block.model, entry));
        }
        // A second copy, because --hold replaces it while block.model must stay continuous: the
        // default band is taken from that one.
        LinearModel model = block.model;
        if (options.hold) {
            // A block without a common input period is refused only when --hold asks for it, with
            // the reason lineariseBlock kept.
            if (!block.inputPeriod) {
                throw usage("--hold: " + block.noInputPeriod);
            }
            model = discretised(model, *block.inputPeriod, Discretisation::ZeroOrderHold);
        }
        // The band comes from the continuous model, but the period from the model whose response
        // is taken, so the pi/T limit comes in only with a sampled model.
        FrequencyResponse response =
            frequencyResponse(model, frequencies(options, block.model, model.samplePeriod));
        // --points alone does not count as choosing: it changes how dense the grid is, while its
        // ends still come from the poles.
        checkRepresentable(response, model,
                           options.omegaOption->count() > 0 || options.fromOption->count() > 0 ||
                               options.toOption->count() > 0);
        // Done after checkRepresentable, whose message gives the frequency in rad/s.
        if (options.hz) {
            response = inHertz(std::move(response));
        }

        // From here an interrupt ends the command with its status, and what it
        // was writing is left as it was; a pipe waits for its reader until then.
        const SignalStop signals(stop, "blockhost bode");
        ReplacingFile csv;
        if (toFile) {
            if (auto failure = csv.open(options.output, &stop)) {
                throw usage(
                    fmt::format("cannot write {}: {}", quotedPath(options.output), *failure));
            }
            try {
                writeCsv(csv.stream(), response, options.nyquist);
            } catch (const std::system_error& e) { // the file's write, not standard output's
                throw usage(fmt::format("cannot write {}: {}", quotedPath(options.output),
                                        std::strerror(e.code().value())));
            }
            // Closed and checked before drawing starts, since buffered output may fail only when
            // it is flushed. The target is put in place later, by commit.
            if (auto failure = csv.close()) {
                throw usage(
                    fmt::format("cannot write {}: {}", quotedPath(options.output), *failure));
            }
        }
        ReplacingFile plot;
        std::optional<std::string> plotFailure;
        if (!options.plot.empty()) {
            if (auto failure = plot.open(options.plot, &stop)) {
                throw usage(fmt::format("cannot draw {}: {}", quotedPath(options.plot), *failure));
            }
            plot.close(); // written again by name: the page, or gnuplot's picture
            const std::string title = fmt::format(
                "{}: frequency response about t = {}",
                std::filesystem::path(options.module).stem().string(), block.model.point.time);
            // The failure is kept instead of thrown, so that the CSV can still be delivered first.
            // Both drawers write to the temporary path and get the target path as well.
            plotFailure =
                options.nyquist
                    ? drawNyquist(response, options.plot, printable(title), plot.writtenPath())
                    : drawBode(response, options.plot, printable(title), plot.writtenPath());
            // The CSV is complete by now but is dropped too, so an interrupted command replaces
            // neither file.
            if (stop.reason() > 0) { // the interrupt ended the drawing: nothing is written
                plot.discard();
                csv.discard();
                printCommandError(
                    "bode", fmt::format("interrupted while drawing {}", quotedPath(options.plot)));
                return exitStatusOfSignal(stop.reason());
            }
        }
        // A picture that could not be drawn discards nothing else: the CSV is
        // still put in place, and the status is still 2.
        if (toStdout) {
            // Comes after the drawing, so an interrupt during it leaves standard output empty.
            writeCsv(stdout, response, options.nyquist);
        }
        if (auto failure = csv.commit()) {
            throw usage(fmt::format("cannot write {}: {}", quotedPath(options.output), *failure));
        }
        // Thrown only after the CSV is committed, and before plot.commit, so a failed picture
        // never replaces the target.
        if (plotFailure) {
            throw usage(*plotFailure);
        }
        if (auto failure = plot.commit()) {
            throw usage(fmt::format("cannot draw {}: {}", quotedPath(options.plot), *failure));
        }
        // Last, so the marks are named only once the outputs are in place. The response may be in
        // Hz by now, and the model is the held one with --hold.
        printMarks(response, model);
        return EXIT_OK;
    } catch (const AnalysisFailure& e) {
        printCommandError("bode", e.what());
        // An interrupt can surface as a failed write or commit; the signal's status then wins over
        // the failure's own.
        return stop.reason() > 0 ? exitStatusOfSignal(stop.reason()) : exitStatusOf(e);
    } catch (const ModuleLoadError& e) {
        printCommandError("bode", e.what());
        return EXIT_USAGE;
    }
}

} // namespace

CommandRunner addBodeCommand(CLI::App& app) {
    // Shared with the returned runner, which keeps the options alive after this function returns;
    // CLI11 writes into them when it parses.
    auto options = std::make_shared<BodeOptions>();
    CLI::App* cmd =
        app.add_subcommand("bode", "The frequency response of the block's linear model");
    cmd->footer(BODE_FOOTER);
    cmd->add_option("MODULE", options->module, "The module file")
        ->required()
        ->option_text("FILE, required");
    options->point.addTo(*cmd);
    options->fromOption =
        cmd->add_option("--from", options->fromText,
                        "Lowest frequency, in rad/s (Hz with --hz) or with Hz or rad/s after it "
                        "(default: two decades below the poles' natural frequencies)")
            ->type_name("FREQ");
    options->toOption =
        cmd->add_option("--to", options->toText,
                        "Highest frequency, in rad/s (Hz with --hz) or with Hz or rad/s after it "
                        "(default: two decades above the poles' natural frequencies)")
            ->type_name("FREQ");
    // Kept as an option pointer because --omega must refuse a typed --points.
    options->pointsOption = cmd->add_option("--points", options->points,
                                            "Frequencies on the logarithmic grid (default 200)")
                                ->type_name("N")
                                ->check(wholeNumberOf("frequencies"));
    // The delimiter splits 1,10Hz,100 into three texts, and readFrequencies gives each its own
    // unit.
    options->omegaOption =
        cmd->add_option("--omega", options->omegaText,
                        "These frequencies instead of the grid, comma-separated, each in rad/s "
                        "(Hz with --hz) or with Hz or rad/s after it (10Hz, 62.8rad/s)")
            ->delimiter(',')
            ->option_text("FREQ,...");
    cmd->add_flag("--hz", options->hz,
                  "Frequencies in Hz: the numbers typed without a unit, the CSV's first column "
                  "(frequency_hz), the plot's axis and the marks");
    cmd->add_flag("--nyquist", options->nyquist,
                  "The CSV as omega_rad_s,real,imag, and --plot the Nyquist picture (.svg or "
                  ".png, with gnuplot): G(jw) for w > 0, its mirror for w < 0, the point -1");
    cmd->add_flag("--hold", options->hold,
                  "The response with the input held at the input ports' sample time (the "
                  "discrete zoh model at z = exp(jwT), as run and the FMUs feed the block; the "
                  "default grid stops at pi/T)");
    cmd->add_option("--output", options->output,
                    "Write the CSV to FILE, or to standard output with '-' (default: standard "
                    "output when there is no --plot)")
        ->type_name("FILE|-");
    cmd->add_option("--plot", options->plot,
                    "Draw the Bode picture into FILE.html (an interactive page that needs "
                    "nothing else), FILE.svg or FILE.png (these two with gnuplot)")
        ->type_name("FILE");
    // The runner holds cmd as a plain pointer owned by the app, so the app must outlive it. It
    // answers -1 when another command was typed, a value apart from the exit statuses.
    return [options, cmd]() {
        if (!cmd->parsed()) {
            return -1;
        }
        // Set before runBode loads the module, so that a crash or an exit inside the block's first
        // calls already gets its line.
        watchBlockCalls("blockhost bode");
        return runBode(*options);
    };
}
