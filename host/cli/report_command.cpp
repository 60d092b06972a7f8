// blockhost report MODULE --output FILE.html [--step-amplitude A] [--stop T]
//                         [--from W0] [--to W1] [--points N]:
// one page that shows the block: what it declares, its sizes, its step
// response, its Bode plot, its poles and zeros, its linear model and the
// conformance battery's results. Each part is made by the library that makes
// it for its own command (the check battery, the block's facts, the
// linearisation, the frequency response, a run with the step observer); this
// only gathers them into the page. Whatever calls the block runs in child
// processes: the battery's checks, then the facts, the sizes and the analyses.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/block_facts.h"
#include "analysis/bode_plot.h"
#include "analysis/frequency_response.h"
#include "analysis/model_properties.h"
#include "analysis/transfer_function.h"
#include "analysis_options.h"
#include "check/conformance.h"
#include "commands.h"
#include "duration_option.h"
#include "io/html_page.h"
#include "io/input_signals.h"
#include "io/output_path.h"
#include "io/plot_file.h"
#include "io/plot_recorder.h"
#include "io/printable.h"
#include "io/replacing_file.h"
#include "model_text.h"
#include "platform/child_runs.h"
#include "platform/file_names.h"
#include "platform/module_file.h"
#include "signal_stop.h"
#include "sim/message_text.h"
#include "sim/simulation.h"
#include "sim/sizes_call.h"
#include "step_info_report.h"
#include "usage_errors.h"

namespace {

// Gathers one HTML page and one exit status for a block. The parent checks the options, runs the
// conformance battery, then has each other part made in a child process that returns it as text: a
// status line, then page blocks. A Report carries page and status through the functions, and its
// status is merged so that a later success never hides an earlier failure. The battery runs before
// the parts, yet its section goes last on the page. The same entry point serves as a child's side
// when a hand-back name is given, and then makes parts without writing a page.
constexpr const char* REPORT_FOOTER =
    R"(The page holds what the block declares (as info prints it), its sizes,
its response to a step on every input with the rise time, the peak and the
settling band marked, its Bode plot with the resonance peak and the -3 dB
bandwidth marked, its poles and zeros in the complex plane, its linear model
about the initial states with its transfer function, and the conformance
battery's results with what each check checks. It is one self-contained HTML
file: charts, data and script inline, no network, any browser.

The step response runs for --stop seconds, by default ten times the slowest
stable pole's time constant (10 s without one); the Bode plot spans two
decades about the poles unless --from and --to say otherwise. The battery runs first;
then the parts that call the block (what it declares, its sizes, the analyses)
are each made in a child process, so that a block that crashes or hangs there
costs that part alone, which the page and standard error name.

Examples:
  blockhost report Zavik_sf.mexa64 --output report.html
  blockhost report Zavik_sf.mexa64 --output report.html --step-amplitude 0.5 --from 1 --to 100

Exit status: 0 the page was written and every check passed; 1 a check failed,
or the block failed in an analysis (the page is written still, saying so); 2
bad usage, a module that cannot be loaded or a page that cannot be written; 3
none of the module's method checks ran (as check's).)";

// Filled by the command-line parser. The zeros in stop, from and to mean nothing by themselves:
// whether the user gave a value is read from the count of the matching Option pointer, which must
// therefore be set before any function here gets the struct.
struct ReportOptions {
    std::string module;
    std::string output;
    double amplitude = 1.0;
    double stop = 0.0;
    double from = 0.0;
    double to = 0.0;
    int points = 200;
    // 0 stands for one job per core; runBattery turns it into a number.
    unsigned jobs = 0;
    double timeout = 10.0;
    // Not owned: these point at options that belong to the CLI11 app, which has to live as long as
    // they are read.
    CLI::Option* stopOption = nullptr;
    CLI::Option* fromOption = nullptr;
    CLI::Option* toOption = nullptr;
    // A child's side (Windows): make these parts and hand them back.
    std::vector<std::string> runOnly;
    // A non-empty value turns runReport into the child's side.
    std::string handBack;
};

void printError(const std::string& message) {
    printCommandError("report", message);
}

std::string quotedPath(const std::string& path) {
    return "'" + printable(path) + "'";
}

// The finiteness test is there for infinity, which would pass the comparison; NaN fails either
// way.
bool positive(double v) {
    return std::isfinite(v) && v > 0.0;
}

// The options' faults, before anything is loaded.
std::optional<std::string> usageProblem(const ReportOptions& o) {
    if (!isHtmlPage(o.output)) {
        return fmt::format("--output {} must name an HTML page (.html)", quotedPath(o.output));
    }
    // Has to come before anything is written, since the finished page takes the place of the
    // output file.
    if (sameFile(o.output, o.module)) {
        return fmt::format("--output {} is the module; it would be overwritten",
                           quotedPath(o.output));
    }
    // A negative amplitude is accepted and steps downwards. Zero is refused because no output
    // would be made to change, so there would be no rise or settling to measure.
    if (!std::isfinite(o.amplitude) || o.amplitude == 0.0) {
        return fmt::format("--step-amplitude must be a finite number other than 0, not {}",
                           o.amplitude);
    }
    // The count is tested first because the default of 0 would fail the range test, though it just
    // means that defaultStop is to choose.
    if (o.stopOption->count() > 0 && !positive(o.stop)) {
        return fmt::format("--stop must be a finite number greater than 0, not {}", o.stop);
    }
    for (const auto* option : {o.fromOption, o.toOption}) {
        const double w = option == o.fromOption ? o.from : o.to;
        if (option->count() > 0 && !positive(w)) {
            return fmt::format("{} must be a finite number greater than 0, not {}",
                               option->get_name(), w);
        }
    }
    // Written as a negated less-than so that equal bounds are refused too: --from 10 --to 10
    // leaves no band. With one bound given there is nothing to compare, and addBode picks the
    // other so that the band is not empty.
    if (o.fromOption->count() > 0 && o.toOption->count() > 0 && !(o.from < o.to)) {
        return fmt::format("--from {} must lie below --to {}", o.from, o.to);
    }
    if (o.points < 2 || o.points > 100000) {
        return fmt::format("--points must lie between 2 and 100000, not {}", o.points);
    }
    if (auto reason = checkCanDrawPlot(o.output, "")) {
        return *reason;
    }
    return std::nullopt;
}

// What the page is built from, and the status it leaves.
struct Report {
    // A reference, so the options must outlive the report; both runReport and makePart hold them
    // in their caller.
    const ReportOptions& options;
    std::string name; // the module file's base name
    HtmlPage page;
    // Raised through std::max, so a usage status of 2 outranks a module error of 1. The status for
    // an unchecked module is the exception; addChecks sets it directly.
    int status = EXIT_OK;

    // A part the block could not give (`part` in lower case): said on the
    // page and on standard error.
    void failed(const std::string& part, const std::string& why, int exitStatus) {
        // The part's name must not be empty, as its first character is written to. "the sizes"
        // becomes "The sizes could not be made: ..." on the page and stays in lower case on
        // standard error. The cast to unsigned char is needed because toupper is undefined for
        // negative char values. Passing EXIT_OK reports the part as missing without changing the
        // exit status.
        std::string sentence = part;
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        page.paragraph(fmt::format("{} could not be made: {}", sentence, why), true);
        printError(fmt::format("{} could not be made: {}", part, why));
        status = std::max(status, exitStatus);
    }
};

// The battery's results, as the page shows them.
struct BatteryResults {
    std::vector<HtmlPage::Row> rows;
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    // Method checks that passed or failed; skipped ones are left out, so 0 means that nothing was
    // learnt about the module's behaviour.
    int methodChecksRun = 0;
};

// A period of exactly 0 means continuous, and its offset is named when it is not 0. A period of
// 0.1 with offset 0.05 reads "discrete, period 0.1 s, offset 0.05 s".
std::string sampleTimeText(const SampleTime& t) {
    if (t.period == 0.0) {
        return t.offset == 0.0 ? "continuous" : fmt::format("continuous, offset {} s", t.offset);
    }
    return fmt::format("discrete, period {} s, offset {} s", t.period, t.offset);
}

// Turns the facts into table rows of a label and a text. A row of kind "fail" marks something that
// went wrong, but this function leaves the report's status alone: for a refused start, it is
// addAnalyses that raises it.
void addFacts(Report& r, const BlockFacts& f) {
    r.page.heading("What the block declares");
    std::vector<HtmlPage::Row> rows;
    for (std::size_t p = 0; p < f.inputs.size(); ++p) {
        const PortFacts& port = f.inputs[p];
        // Direct feedthrough has three states: an empty optional means it is not known, which must
        // not be shown as "no".
        rows.push_back({{fmt::format("input port {}", p),
                         fmt::format("width {}, {}, direct feedthrough {}", port.width,
                                     sampleTimeText(port.sampleTime),
                                     !port.directFeedthrough   ? "unknown"
                                     : *port.directFeedthrough ? "yes"
                                                               : "no")},
                        ""});
    }
    for (std::size_t p = 0; p < f.outputs.size(); ++p) {
        const PortFacts& port = f.outputs[p];
        rows.push_back({{fmt::format("output port {}", p),
                         fmt::format("width {}, {}", port.width, sampleTimeText(port.sampleTime))},
                        ""});
    }
    std::string initial;
    for (const double x : f.initialStates) {
        initial += fmt::format("{}{}", initial.empty() ? "" : ", ", x);
    }
    // The initial values are listed just for a block that started and has states; otherwise the
    // count stands alone.
    rows.push_back({{"continuous states", fmt::format("{}{}", f.continuousStates,
                                                      f.started && f.continuousStates > 0
                                                          ? fmt::format(", initially ({})", initial)
                                                          : "")},
                    ""});
    for (std::size_t i = 0; i < f.sampleTimes.size(); ++i) {
        rows.push_back({{fmt::format("sample time {}", i), sampleTimeText(f.sampleTimes[i])}, ""});
    }
    rows.push_back({{"dialog parameters", fmt::format("{} expected, {} given",
                                                      f.dialogParamsExpected, f.dialogParamsGiven)},
                    ""});
    std::string bits;
    for (const OptionBit& bit : f.optionBits) {
        bits += fmt::format("{}0x{:x} {}", bits.empty() ? "" : "; ", bit.value, bit.name);
    }
    rows.push_back({{"options", fmt::format("0x{:x}{}", f.options,
                                            bits.empty() ? " (no bit set)" : ": " + bits)},
                    ""});
    // The checksum is four words, each padded to eight hexadecimal digits so that two pages can be
    // compared by eye. A refused start puts the reason here instead.
    rows.push_back({{"start", f.started ? fmt::format("accepted; checksum {:08X} {:08X} {:08X} "
                                                      "{:08X}",
                                                      f.checksum[0], f.checksum[1], f.checksum[2],
                                                      f.checksum[3])
                                        : "refused: " + f.startRefusal},
                    f.started ? "" : "fail"});
    if (!f.probeFailure.empty()) {
        rows.push_back({{"feedthrough", "not measured: " + f.probeFailure}, "fail"});
    }
    if (!f.terminateReport.empty()) {
        rows.push_back({{"terminate", f.terminateReport}, "fail"});
    }
    r.page.table({"", ""}, rows);
}

// The section's heading comes from makePart, so it is on the page even when the call below fails.
void addSizes(Report& r, const Module& module) {
    const SizesResult sizes = callSizes(module, {});
    if (!sizes.ok) {
        // A block may refuse the command-line call (the battery says whether
        // it refused it as it must); that is no failure of the report.
        r.failed("the sizes", "error from the module at flag 0: " + printableMessage(sizes.error),
                 EXIT_OK);
        return;
    }
    std::vector<HtmlPage::Row> rows;
    for (const SizesSlot& slot : sizesSlots()) {
        // A slot is shown when it has a name or holds something. What is left out is thus both
        // unnamed and 0, which is what the closing sentence of this function says; change the two
        // together.
        if (*slot.name != '\0' || sizes.values[slot.index] != 0.0) {
            rows.push_back({{std::to_string(slot.index), slot.name,
                             fmt::format("{}", sizes.values[slot.index])},
                            ""});
        }
    }
    r.page.table({"slot", "name", "value"}, rows);
    r.page.paragraph(fmt::format("The other {} of the {} slots have no name and hold 0.",
                                 sizes.values.size() - rows.size(), sizes.values.size()));
}

// Ten time constants of the slowest stable pole, rounded up to 1, 2 or 5
// times a power of ten; 10 s without a stable pole.
double defaultStop(const std::vector<std::complex<double>>& poles) {
    // 0 doubles as "none found yet", which works because a stable pole's distance from the
    // imaginary axis is strictly positive. Poles on or right of that axis are passed over, since
    // they have no decaying time constant.
    double slowest = 0.0;
    for (const auto& p : poles) {
        if (p.real() < 0.0 && (slowest == 0.0 || -p.real() < slowest)) {
            slowest = -p.real();
        }
    }
    if (slowest == 0.0) {
        return 10.0;
    }
    // Poles at -3 and -0.4 give slowest = 0.4 and wanted = 25, so decade is 10; 10 and 20 are too
    // short and 50 is returned. The clamp keeps a pole very near the axis from asking for an
    // endless run: at -1e-6 the result is 1e4 s, not 1e7 s.
    const double wanted = std::clamp(10.0 / slowest, 1e-3, 1e4);
    const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
    // The 10 serves wanted values above five decades' worth: 70 becomes 100.
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        // The tiny tolerance absorbs rounding, so that a wanted time of 20 computed a hair too
        // high still gives 20 and not 50.
        if (m * decade >= wanted * (1 - 1e-12)) {
            return m * decade;
        }
    }
    return 10.0 * decade;
}

// The step of a block without a discrete sample time, which run would ask
// the user for: at least 5000 steps over the run, and at least ten per time
// constant of the fastest pole (the fixed-step solvers stay stable there),
// at most 10^6. Nothing for a block with a discrete sample time: the run
// takes its fastest, as run does.
std::optional<double> stepFor(const BlockFacts& facts,
                              const std::vector<std::complex<double>>& poles, double stop) {
    // One finite, positive period is enough to leave the step to the run, even when the block has
    // continuous sample times as well.
    for (const SampleTime& t : facts.sampleTimes) {
        if (t.period > 0.0 && std::isfinite(t.period)) {
            return std::nullopt;
        }
    }
    double fastest = 0.0;
    for (const auto& p : poles) {
        // The magnitude is used, not the real part, so that a lightly damped pole with a fast
        // oscillation also shortens the step.
        fastest = std::max(fastest, std::abs(p));
    }
    // With stop = 50 and a fastest pole of 3 rad/s the product is 1500, so the floor of 5000 steps
    // holds and the step is 0.01 s; at 200 rad/s it is 100000 steps of 0.0005 s. Without poles the
    // floor applies. Once the upper limit cuts in, ten steps per time constant are no longer
    // reached.
    const double steps = std::clamp(std::ceil(stop * fastest * 10.0), 5000.0, 1e6);
    return stop / steps;
}

// Runs the block once with two observers, one measuring the step and one recording the curves,
// then draws the measured values as marks on the curves and repeats them in a table. A failure to
// attach or to run returns before any chart, leaving the heading with the reason beneath it.
void addStepResponse(Report& r, const Module& module, double stop, std::optional<double> step) {
    const ReportOptions& o = r.options;
    r.page.heading(
        fmt::format("Step response (a step of {} on every input at t = 0)", o.amplitude));
    // Built from the same kind of text as an input option, for example "step:0.5,0". It is
    // declared before the simulation, which gets a raw pointer to it, and so outlives it.
    const auto input = makeInputSignal(fmt::format("step:{},0", o.amplitude));
    Simulation sim(module, r.name);
    sim.setInput(input.get());
    StepInfoReport stepInfo;
    if (auto failure = stepInfo.attach(module, r.name, *input, 0.0, sim)) {
        // Its line is worded for run's option.
        constexpr std::string_view OPTION = "--stepinfo: ";
        const std::string& why = failure->first;
        r.failed("the step response", why.starts_with(OPTION) ? why.substr(OPTION.size()) : why,
                 failure->second);
        return;
    }
    PlotRecorder plot("step.html", "step response", {"u", "y"});
    plot.setInput(input.get());
    sim.addObserver(&plot);
    RunSettings settings;
    settings.stop = stop;
    // Empty for a block with a discrete sample time, which leaves the choice to the run.
    settings.step = step;
    const RunOutcome outcome = sim.run(settings);
    if (!outcome.ok()) {
        r.failed("the step response", outcome.message, EXIT_MODULE_ERROR);
        return;
    }
    const auto results = stepInfo.characteristics().results();
    if (const auto note = plot.thinningNote()) {
        r.page.paragraph(*note, true);
    }
    std::vector<HtmlPage::Row> rows;
    std::vector<Chart> charts = plot.charts();
    for (Chart& chart : charts) {
        // All charts share one page, so the prefix keeps these ids apart from those of the Bode
        // charts, which get "bode-".
        chart.id = "step-" + chart.id;
        // The output chart is recognised by its axis label. If the recorder's label changed, the
        // marks would disappear without any error. Without results there is nothing to mark, but
        // the charts are still drawn.
        if (chart.yLabel != "output" || !results) {
            continue;
        }
        for (std::size_t i = 0; i < results->outputs.size(); ++i) {
            const OutputStepInfo& s = results->outputs[i];
            // The output's index picks the colour, so all marks of one output look alike.
            const std::string& colour = chartColour(i);
            if (!s.changes) {
                continue;
            }
            // The band is a share of the change, not of the final value: with the label's 2 %, a
            // step from 10 to 12 gives 0.04 and a band from 11.96 to 12.04. The absolute value
            // keeps the lower edge below the upper one when the output falls.
            const double change = s.finalValue - s.initialValue;
            const double band = STEP_SETTLING_BAND * std::abs(change);
            chart.marks.push_back(
                {ChartMark::Kind::Band, 0.0, s.finalValue - band, s.finalValue + band,
                 fmt::format("{}: settling band ±2 % about {:.4g}", s.name, s.finalValue), colour});
            // The measured times count from the step while the chart's axis is the run's time, so
            // stepTime is added here and for the lines below.
            chart.marks.push_back({ChartMark::Kind::Point, s.stepTime + s.peakTime, s.peak, 0.0,
                                   fmt::format("{}: peak {:.4g} at {:.4g} s", s.name, s.peak,
                                               s.stepTime + s.peakTime),
                                   colour});
            // Both values are optional, and an output that never got to 90 % has no lines.
            // riseTime counts from the 10 % crossing: a riseStart of 0.1 s and a riseTime of 2.2 s
            // put the lines at 0.1 s and 2.3 s after the step.
            if (s.riseStart && s.riseTime) {
                const double t10 = s.stepTime + *s.riseStart;
                const double t90 = t10 + *s.riseTime;
                chart.marks.push_back({ChartMark::Kind::VerticalLine, t10, 0.0, 0.0,
                                       fmt::format("{}: 10 %", s.name), colour});
                chart.marks.push_back(
                    {ChartMark::Kind::VerticalLine, t90, 0.0, 0.0,
                     fmt::format("{}: 90 %, rise time {:.4g} s", s.name, *s.riseTime), colour});
            }
            if (s.settlingTime) {
                chart.marks.push_back(
                    {ChartMark::Kind::VerticalLine, s.stepTime + *s.settlingTime, 0.0, 0.0,
                     fmt::format("{}: settled after {:.4g} s", s.name, *s.settlingTime), colour});
            }
        }
    }
    for (const Chart& chart : charts) {
        r.page.chart(chart);
    }
    if (!results) {
        r.page.paragraph("The input did not step within the run.", true);
        return;
    }
    for (const OutputStepInfo& s : results->outputs) {
        const auto seconds = [](const std::optional<double>& v, const char* otherwise) {
            return v ? fmt::format("{:.6g} s", *v) : std::string(otherwise);
        };
        // A dash means the output did not change, so the times have no meaning; the worded
        // alternatives mean that it changed but did not get there within the run.
        rows.push_back({{s.name, s.changes ? seconds(s.riseTime, "never reached 90 %") : "-",
                         s.changes ? seconds(s.settlingTime, "still outside 2 % at the end") : "-",
                         fmt::format("{:.4f} %", s.overshootPercent),
                         fmt::format("{:.6g} at {:.6g} s", s.peak, s.stepTime + s.peakTime),
                         fmt::format("{:.6g}", s.finalValue)},
                        ""});
    }
    r.page.table({"output", "rise time (10-90 %)", "settling time (2 %)", "overshoot", "peak",
                  "final value"},
                 rows);
    // The step is read back from the simulation's plan because the one passed in may be empty.
    r.page.paragraph(fmt::format("Final values {}; times count from the step. The run: {} s with "
                                 "the default solver, step {} s.",
                                 stepInfo.characteristics().finalNote(), stop, sim.plan().step));
}

void addBode(Report& r, const LinearModel& model) {
    const ReportOptions& o = r.options;
    r.page.heading("Frequency response");
    // The model's own band is the starting point, and each option given replaces one end of it.
    auto [low, high] = defaultBand(model);
    if (o.fromOption->count() > 0) {
        low = o.from;
        // With --from alone the upper end is kept if it lies at least four decades up and is
        // raised otherwise. For --from 100 and a default end of 500 it becomes 1e6. This also
        // keeps the band in order when --from lies beyond the default band.
        high = o.toOption->count() > 0 ? o.to : std::max(high, low * 1e4);
    } else if (o.toOption->count() > 0) {
        high = o.to;
        // The mirror case: --to 1 with a default lower end of 10 gives 0.0001 as the start.
        low = std::min(low, high / 1e4);
    }
    if (model.B.cols() == 0 || model.C.rows() == 0) {
        r.page.paragraph("The block has no input or no output: there is no frequency response.");
        return;
    }
    const FrequencyResponse response =
        frequencyResponse(model, logarithmicGrid(low, high, o.points));
    for (Chart& chart : bodeCharts(response)) {
        chart.id = "bode-" + chart.id;
        r.page.chart(chart);
    }
    std::vector<HtmlPage::Row> rows;
    for (const PairResponse& pair : response.pairs) {
        // A peak is a pair of frequency and decibels, in that order, hence second before first. An
        // absent value means it was not found between low and high, so a different band can change
        // the answer.
        rows.push_back(
            {{pair.name,
              pair.peak
                  ? fmt::format("{:.4f} dB at {:.6g} rad/s", pair.peak->second, pair.peak->first)
                  : "none in the band",
              pair.bandwidth ? fmt::format("{:.6g} rad/s", *pair.bandwidth) : "none in the band"},
             ""});
    }
    r.page.table({"pair", "resonance peak", "-3 dB bandwidth"}, rows);
}

void addPolesAndZeros(Report& r, const LinearModel& model,
                      const std::vector<std::complex<double>>& poles) {
    r.page.heading("Poles and zeros");
    // Kept apart from the list itself, because an empty list has two meanings that the text below
    // tells apart: no zeros, and zeros not defined for this number of inputs and outputs.
    const bool haveZeros = zerosDefined(model);
    const auto zeros = haveZeros ? zerosOf(model) : std::vector<std::complex<double>>{};
    Chart plane;
    plane.id = "poles-zeros";
    plane.xLabel = "real part (1/s)";
    plane.yLabel = "imaginary part (rad/s)";
    plane.points = true;
    plane.height = 360;
    // Both kinds on one real axis (the real parts in order; a pole pair shares one).
    struct Point {
        double re, im;
        bool pole;
    };
    std::vector<Point> all;
    for (const auto& p : poles) {
        all.push_back({p.real(), p.imag(), true});
    }
    for (const auto& z : zeros) {
        all.push_back({z.real(), z.imag(), false});
    }
    // Ordered by real part, as the series' x values must rise, with the imaginary part settling
    // ties such as the two poles of a conjugate pair.
    std::sort(all.begin(), all.end(), [](const Point& a, const Point& b) {
        return a.re < b.re || (a.re == b.re && a.im < b.im);
    });
    ChartSeries poleSeries{"poles", {}, {}, chartColour(1)};
    ChartSeries zeroSeries{"zeros", {}, {}, chartColour(0), true};
    double extent = 0.0;
    for (const Point& p : all) {
        extent = std::max({extent, std::abs(p.re), std::abs(p.im)});
    }
    // The margin of 15 % keeps the outermost points off the frame. The fallback of 1 prevents an
    // axis of zero width when every point is at the origin or there are none.
    extent = extent > 0.0 ? 1.15 * extent : 1.0;
    // Each point goes into both x lists, with NaN as y in the series it does not belong to, so the
    // series stay aligned on one axis. A pole at -2+3j and a zero at -1 give x = -3.45, -2, -1,
    // 3.45 once the ends are added; the poles' y are NaN, 3, NaN, NaN and the zeros' NaN, NaN, 0,
    // NaN.
    for (const Point& p : all) {
        poleSeries.x.push_back(p.re);
        zeroSeries.x.push_back(p.re);
        poleSeries.y.push_back(p.pole ? p.im : std::nan(""));
        zeroSeries.y.push_back(p.pole ? std::nan("") : p.im);
    }
    // The axes span the origin and every point alike, so that angles read true.
    poleSeries.x.insert(poleSeries.x.begin(), -extent);
    zeroSeries.x.insert(zeroSeries.x.begin(), -extent);
    poleSeries.y.insert(poleSeries.y.begin(), std::nan(""));
    zeroSeries.y.insert(zeroSeries.y.begin(), std::nan(""));
    poleSeries.x.push_back(extent);
    zeroSeries.x.push_back(extent);
    poleSeries.y.push_back(std::nan(""));
    zeroSeries.y.push_back(std::nan(""));
    plane.yRange = std::pair{-extent, extent};
    plane.series = {poleSeries};
    if (!zeros.empty()) {
        plane.series.push_back(zeroSeries);
    }
    plane.marks.push_back({ChartMark::Kind::VerticalLine, 0.0, 0.0, 0.0, "", "#888888"});
    plane.marks.push_back({ChartMark::Kind::HorizontalLine, 0.0, 0.0, 0.0, "", "#888888"});
    // Without poles there is no chart, and any zeros appear in the text alone.
    if (!poles.empty()) {
        r.page.chart(plane);
    }
    std::string text = poles.empty() ? "poles: none\n" : "poles:\n";
    for (const auto& p : poles) {
        text += "  " + complexText(p) + "\n";
    }
    for (const PolePair& pair : polePairsOf(poles)) {
        text += fmt::format("pole pair {} ± {}j: natural frequency {} rad/s, damping {}\n",
                            number(pair.pole.real()), number(pair.pole.imag()),
                            number(pair.naturalFrequency), number(pair.damping));
    }
    if (!haveZeros) {
        text += fmt::format("zeros: not defined ({} outputs, {} inputs)\n", model.C.rows(),
                            model.B.cols());
    } else {
        text += zeros.empty() ? "zeros: none\n" : "zeros:\n";
        for (const auto& z : zeros) {
            text += "  " + complexText(z) + "\n";
        }
    }
    text += isStable(poles) ? "stable: every pole in the open left half-plane\n"
                            : "not stable: a pole on or right of the imaginary axis\n";
    r.page.preformatted(text);
}

void addLinearModel(Report& r, const LinearModel& model) {
    r.page.heading("Linear model");
    std::string text = fmt::format(
        "about t = {}, x = {}, u = {}:\n  dx/dt = A x + B u,  y = C x + D u\n\n",
        number(model.point.time), listText(model.point.states), listText(model.point.inputs));
    text += matrixText("A", model.A) + matrixText("B", model.B) + matrixText("C", model.C) +
            matrixText("D", model.D);
    // An absent gain is printed as infinite rather than left out, so that a missing matrix is not
    // mistaken for an omission.
    if (const auto dc = dcGainOf(model)) {
        text += matrixText("DC gain", *dc);
    } else {
        text += "DC gain: infinite (a pole at the origin)\n";
    }
    if (const auto tf = transferFunctionOf(model)) {
        // The names are those of the first output and the first input, the pair the fraction is
        // printed for.
        text += fmt::format("\ntransfer function {}/{}:\n  ({}) / ({})\n", model.outputNames[0],
                            model.inputNames[0], polynomialText(tf->numerator),
                            polynomialText(tf->denominator));
    }
    // These warnings are text on the page and do not change the exit status.
    for (const RoughEntry& entry : model.rough) {
        text += "warning: " + describeRoughEntry(model, entry) + "\n";
    }
    r.page.preformatted(text);
}

// The battery, each check in a child process as check runs it. It runs before
// this process loads the module, so that no child starts from a process that
// holds it. Nothing when it was interrupted.
std::optional<BatteryResults> runBattery(const ReportOptions& o, const StopRequest& stop) {
    BatterySettings settings;
    // hardware_concurrency may return 0 when the count is unknown, so at least one job is forced.
    settings.jobs = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    settings.timeoutSeconds = o.timeout;
    // A child started from these arguments runs as the check command, not as report.
    settings.childArguments = {"check", o.module, "--run-for-parent"};
    settings.stopRequested = [&stop] { return stop.reason() != 0; };
    // Tried before the checks, so that a module that cannot be loaded ends the command with one
    // message. runReport catches the exception and returns the usage status.
    if (auto problem = moduleLoadProblem(o.module, settings)) {
        throw ModuleLoadError(*problem);
    }
    const std::vector<CheckInfo> infos = conformanceChecks();
    std::vector<std::string> names;
    for (const CheckInfo& info : infos) {
        names.push_back(info.name);
    }
    BatteryResults b;
    runConformance(o.module, names, settings, [&](const CheckResult& c) {
        const auto info = std::find_if(infos.begin(), infos.end(),
                                       [&](const CheckInfo& i) { return i.name == c.name; });
        // A result whose name is not in the list counts as a method check and gets an empty
        // description.
        const bool method = info == infos.end() || info->methodCheck;
        (c.outcome == CheckOutcome::Pass   ? b.passed
         : c.outcome == CheckOutcome::Fail ? b.failed
                                           : b.skipped)++;
        b.methodChecksRun += method && c.outcome != CheckOutcome::Skip ? 1 : 0;
        const std::string outcome = checkOutcomeName(c.outcome);
        // The outcome in lower case becomes the row's kind, by which addChecks later separates the
        // passes from the rest; the spelling "pass" there depends on it.
        std::string kind = outcome;
        std::transform(kind.begin(), kind.end(), kind.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        b.rows.push_back(
            {{outcome, c.name, info != infos.end() ? info->description : "", c.detail}, kind});
    });
    // Results gathered before the interruption are dropped, because a partial battery would read
    // like a whole one.
    if (stop.reason() > 0) {
        return std::nullopt;
    }
    return b;
}

// The status as check's: 1 when a check failed, 3 when no method check ran.
void addChecks(Report& r, const BatteryResults& b) {
    r.page.heading("Conformance battery");
    const bool nothingChecked = b.methodChecksRun == 0;
    r.page.paragraph(fmt::format("{} passed, {} failed, {} skipped{}", b.passed, b.failed,
                                 b.skipped,
                                 nothingChecked ? "; none of the module's method checks ran, so "
                                                  "nothing of its behaviour was checked"
                                                : ""),
                     b.failed > 0 || nothingChecked);
    // The failures and skips first, then the passes, folded unless a check failed.
    std::vector<HtmlPage::Row> rows;
    // Two filtered copies instead of a sort keep the rows of each group in the order in which the
    // results came in.
    std::copy_if(b.rows.begin(), b.rows.end(), std::back_inserter(rows),
                 [](const HtmlPage::Row& row) { return row.kind != "pass"; });
    std::copy_if(b.rows.begin(), b.rows.end(), std::back_inserter(rows),
                 [](const HtmlPage::Row& row) { return row.kind == "pass"; });
    r.page.table({"outcome", "check", "what it checks", "why it failed or was skipped"}, rows,
                 fmt::format("every check, with what it checks ({})", rows.size()), b.failed > 0);
    if (b.failed > 0) {
        r.status = std::max(r.status, EXIT_MODULE_ERROR);
        printError(fmt::format("the battery: {} passed, {} failed, {} skipped", b.passed, b.failed,
                               b.skipped));
    } else if (nothingChecked && r.status == EXIT_OK) {
        // Set only over a clean status and not through std::max: as the largest code, 3 would
        // otherwise hide a module error or a usage status from an earlier part.
        r.status = EXIT_NOTHING_CHECKED;
    }
}

// Everything the block can give, into the page.
// The analyses that need the block started: the step response, the Bode
// plot, the poles and zeros and the linear model.
void addAnalyses(Report& r, const Module& module, const BlockFacts& facts) {
    const ReportOptions& o = r.options;
    if (!facts.started) {
        r.failed("the analyses", "the block refused to start: " + facts.startRefusal,
                 EXIT_MODULE_ERROR);
        return;
    }
    LinearisedBlock block;
    try {
        // Takes the module's path and yields a block with its own module. When it throws, block
        // keeps its empty module, and that is what the tests below look at.
        block = lineariseBlock(o.module, OperatingPointOptions{});
    } catch (const AnalysisFailure& e) {
        r.failed("the linear model", e.what(), exitStatusOf(e));
    }
    // Without a model the list is empty, and the step response is still made with the fallbacks:
    // 10 s in 5000 steps unless --stop or a discrete sample time says otherwise.
    const auto poles = block.module ? polesOf(block.model) : std::vector<std::complex<double>>{};
    try {
        const double stop = o.stopOption->count() > 0 ? o.stop : defaultStop(poles);
        // Has its own try block, as the frequency response does, so that one failed analysis
        // leaves the others on the page.
        addStepResponse(r, module, stop, stepFor(facts, poles, stop));
    } catch (const AnalysisFailure& e) {
        r.failed("the step response", e.what(), exitStatusOf(e));
    }
    // The reason was already reported where the linearisation failed, so nothing is added here.
    if (!block.module) {
        return;
    }
    try {
        addBode(r, block.model);
    } catch (const AnalysisFailure& e) {
        r.failed("the frequency response", e.what(), exitStatusOf(e));
    }
    // These two have no try block of their own; an AnalysisFailure from them is caught in
    // makePart, which adds its message after what is already on the page.
    addPolesAndZeros(r, block.model, poles);
    addLinearModel(r, block.model);
}

// The parts of the page that call the block, each made in a child process
// (as each check is), so that a block that crashes, hangs or ends its process
// there costs that part alone: the facts, the sizes (the command-line call)
// and the analyses.
struct ReportPart {
    // The key by which makePart chooses what to make. Any key other than "sizes" and "facts" gives
    // the analyses, so a new part needs its own branch there.
    const char* job;
    const char* what;    // as a failure names it
    const char* heading; // where a part that failed whole is named
};
// The order here is the order on the page. addParts builds its jobs from this table and uses one
// index for both.
constexpr ReportPart REPORT_PARTS[] = {
    {"facts", "the block's facts", "What the block declares"},
    {"sizes", "the sizes", "Sizes (the command-line call)"},
    {"analyses", "the analyses", "Step response, frequency response, poles and linear model"},
};

// A child's side: the part `job` as text, its status on the first line and
// its page blocks after it.
std::string makePart(const ReportOptions& o, const std::string& job) {
    const std::string name = utf8Name(filePath(o.module).stem());
    // The title is empty because just the page's blocks are handed back; the parent's page has the
    // real one.
    Report r{o, name, HtmlPage("")};
    try {
        const Module module(o.module);
        if (job == "sizes") {
            r.page.heading("Sizes (the command-line call)");
            addSizes(r, module);
        } else {
            // The facts and the analyses each describe the block anew, since they are made in
            // separate processes and share no memory.
            const BlockFacts facts = describeBlock(module, name);
            if (job == "facts") {
                addFacts(r, facts);
            } else {
                addAnalyses(r, module, facts);
            }
        }
    } catch (const AnalysisFailure& e) {
        // A caught failure still gives a normal part with a message and a status, which the parent
        // merges like any other. What was added before the exception is kept.
        r.failed(job == "facts" ? "the block's facts" : "the " + job, e.what(), exitStatusOf(e));
    } catch (const ModuleLoadError& e) {
        r.failed("the " + job, e.what(), EXIT_USAGE);
    }
    // For example "1", a line break and then the blocks. addParts splits at the first line break,
    // so nothing may come before the status.
    return fmt::format("{}\n{}", r.status, r.page.blocksText());
}

// The arguments a Windows child is started with: this command's, so that it
// makes the same parts.
std::vector<std::string> childArguments(const ReportOptions& o) {
    // Numbers are formatted with "{}", which writes the shortest text that reads back as the same
    // double, so the child works with identical values. The jobs and the timeout are not passed
    // on, as a child's side uses neither.
    std::vector<std::string> args = {"report",           o.module,
                                     "--output",         o.output,
                                     "--step-amplitude", fmt::format("{}", o.amplitude),
                                     "--points",         std::to_string(o.points)};
    // Passed on just when the user gave it: the child also looks at the count, and a default sent
    // along would be taken for the user's choice.
    if (o.stopOption->count() > 0) {
        args.insert(args.end(), {"--stop", fmt::format("{}", o.stop)});
    }
    if (o.fromOption->count() > 0) {
        args.insert(args.end(), {"--from", fmt::format("{}", o.from)});
    }
    if (o.toOption->count() > 0) {
        args.insert(args.end(), {"--to", fmt::format("{}", o.to)});
    }
    // Comes last so that the names of the parts can follow it.
    args.emplace_back("--run-for-parent");
    return args;
}

// Every part into the page, in order; a part whose child ended without
// handing it back is named as failed. False when interrupted.
bool addParts(Report& r, const StopRequest& stop) {
    const ReportOptions& o = r.options;
    std::vector<ChildJob> jobs;
    for (const ReportPart& part : REPORT_PARTS) {
        const std::string job = part.job;
        // The key is captured by value because the loop's variable is gone when the job runs; the
        // options are captured by reference and outlive the call.
        jobs.push_back({[&o, job] { return makePart(o, job); }, job});
    }
    ChildSettings settings;
    // One part at a time, in contrast to the battery's parallel checks.
    settings.parallel = 1;
    // A long step response takes longer than a check.
    settings.timeoutSeconds = 10.0 * o.timeout;
    settings.selfArguments = childArguments(o);
    settings.stopRequested = [&stop] { return stop.reason() != 0; };
    // One slot per job, filled by index, so the page's order does not depend on when a child ends.
    // A slot left empty means that the job did not run.
    std::vector<std::optional<ChildEnd>> ends(jobs.size());
    runInChildren(jobs, settings, [&](std::size_t i, ChildEnd end) { ends[i] = std::move(end); });
    if (stop.reason() > 0) {
        return false;
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::optional<ChildEnd>& end = ends[i];
        // The child's own heading was lost with its result, so the table's heading is used to show
        // where the part would have been.
        if (!end || !end->handedBack) {
            r.page.heading(REPORT_PARTS[i].heading);
            r.failed(REPORT_PARTS[i].what,
                     fmt::format("the child process making it ended: {}",
                                 end ? end->cause : "it did not run"),
                     EXIT_MODULE_ERROR);
            continue;
        }
        const std::size_t line = end->result.find('\n');
        // Stays in force when the first line is not a number, so an unreadable result counts as a
        // failure. Without a line break the whole text is tried as the status and no blocks are
        // added.
        int status = EXIT_MODULE_ERROR;
        try {
            status = std::stoi(end->result.substr(0, line));
        } catch (const std::exception&) {
        }
        r.status = std::max(r.status, status);
        if (line != std::string::npos) {
            r.page.addBlocks(end->result.substr(line + 1));
        }
    }
    return true;
}

// The Windows child's side: each part named, handed back as it is made.
int makePartsForParent(const ReportOptions& o) {
    endOnUnhandledFault(o.handBack);
    for (const std::string& job : o.runOnly) {
        try {
            // A result that cannot be handed back ends the child at once, leaving the remaining
            // parts unmade.
            if (!handBackResult(o.handBack, makePart(o, job))) {
                return EXIT_USAGE;
            }
        } catch (const std::exception& e) {
            // Reached by exceptions that makePart does not turn into a message itself. The cause
            // is handed over so that the parent can name it, and the parts after this one are not
            // made.
            handBackCause(o.handBack, std::string("a C++ exception: ") + e.what());
            return EXIT_MODULE_ERROR;
        }
    }
    return EXIT_OK;
}

int runReport(const ReportOptions& options) {
    // Comes first so that a child neither repeats the parent's checks nor goes on to the battery
    // and the output file.
    if (!options.handBack.empty()) {
        return makePartsForParent(options);
    }
    if (auto problem = usageProblem(options)) {
        printError(*problem);
        return EXIT_USAGE;
    }
    StopRequest stop;
    // Declared after the stop request it refers to, and so destroyed before it.
    const SignalStop signals(stop, "blockhost report");
    const std::string name = utf8Name(filePath(options.module).stem());
    Report r{options, name, HtmlPage(fmt::format("{}: what the block is and does", name))};
    // Told from the file before any attempt to load it, which gives a plainer message than a
    // failed load would.
    if (examineModuleFile(options.module).kind == ModuleFile::Kind::Foreign) {
        printError(fmt::format("{} is built for another platform: a report needs a module this "
                               "program can load",
                               quotedPath(options.module)));
        return EXIT_USAGE;
    }
    std::optional<BatteryResults> battery;
    try {
        // A module whose loading crashes is found in a child, as check finds it.
        battery = runBattery(options, stop);
    } catch (const ModuleLoadError& e) {
        printError(e.what());
        return EXIT_USAGE;
    }
    r.page.paragraph(fmt::format("Module {}. Every chart zooms and pans and shows the values "
                                 "under the pointer.",
                                 options.module));
    // The order of the two tests matters: after an interrupted battery no further child is
    // started. In both cases nothing has been written yet.
    if (!battery || !addParts(r, stop)) {
        printError("interrupted");
        return exitStatusOfSignal(stop.reason());
    }
    addChecks(r, *battery);
    ReplacingFile file;
    // An interruption can also end the opening, so the stop request decides between the signal's
    // status and the usage status.
    if (auto failure = file.open(options.output, &stop)) {
        printError(fmt::format("cannot write {}: {}", quotedPath(options.output), *failure));
        return stop.reason() > 0 ? exitStatusOfSignal(stop.reason()) : EXIT_USAGE;
    }
    file.close(); // written again by name
    if (auto failure = writeHtmlPage(r.page, file.writtenPath())) {
        printError(fmt::format("cannot write {}: {}", quotedPath(options.output), *failure));
        return EXIT_USAGE;
    }
    // Reached after the whole page has been written under the other name, so a write that fails
    // returns before the output is replaced.
    if (auto failure = file.commit()) {
        printError(fmt::format("cannot write {}: {}", quotedPath(options.output), *failure));
        return EXIT_USAGE;
    }
    // A page that was written can still leave a status other than 0, from a failed part or from
    // the battery.
    return r.status;
}

} // namespace

CommandRunner addReportCommand(CLI::App& app) {
    // Shared with the returned function, which keeps it alive: the parser writes into these fields
    // by address after this function has returned.
    auto options = std::make_shared<ReportOptions>();
    CLI::App* cmd = app.add_subcommand(
        "report", "One HTML page on the block: facts, step and frequency response, poles and "
                  "zeros, linear model and the check battery");
    cmd->footer(REPORT_FOOTER);
    cmd->add_option("MODULE", options->module, "The module file")
        ->required()
        ->option_text("FILE, required");
    cmd->add_option("--output", options->output, "Write the page to FILE.html")
        ->required()
        ->type_name("FILE.html");
    cmd->add_option("--step-amplitude", options->amplitude,
                    "The step on every input, from t = 0 (default 1)")
        ->type_name("A")
        ->check(numberOf(""));
    // The option's own check looks at the number's form; the range is tested in usageProblem,
    // which can also compare options with each other.
    options->stopOption =
        cmd->add_option("--stop", options->stop,
                        "Length of the step response in s (default: ten time constants of the "
                        "slowest stable pole, 10 s without one)")
            ->type_name("SECONDS")
            ->check(numberOf("seconds"));
    options->fromOption =
        cmd->add_option("--from", options->from,
                        "Lowest frequency of the Bode plot in rad/s (default: two decades below "
                        "the poles' natural frequencies)")
            ->type_name("RAD_S")
            ->check(numberOf("rad/s"));
    options->toOption =
        cmd->add_option("--to", options->to,
                        "Highest frequency of the Bode plot in rad/s (default: two decades "
                        "above the poles' natural frequencies)")
            ->type_name("RAD_S")
            ->check(numberOf("rad/s"));
    cmd->add_option("--points", options->points,
                    "Frequencies of the Bode plot on its logarithmic grid (default 200)")
        ->type_name("N")
        ->check(wholeNumberOf("frequencies"));
    // An explicit 0 is refused here, so the 0 that means one per core can come from the default
    // alone.
    cmd->add_option("--jobs", options->jobs, "Checks run at once (default: one per core)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    cmd->add_option("--timeout", options->timeout,
                    "Seconds a check may run before it fails, and a tenth of what each part of "
                    "the page may take (default 10, at most 1e6)")
        ->check(durationSeconds())
        ->type_name("SECONDS");
    // An empty group hides an option from the help text; this one and the next are for a child's
    // command line.
    cmd->add_option("--run-for-parent", options->runOnly)->group("");
    cmd->add_option("--hand-back", options->handBack)->group("");
    // -1 means that another command was given, and differs from every exit status listed in the
    // footer.
    return [options, cmd]() { return cmd->parsed() ? runReport(*options) : -1; };
}
