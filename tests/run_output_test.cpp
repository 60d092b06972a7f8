// What the recorders write: CSV columns named from the block's declarations,
// and doubles that read back bit for bit.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>

#include "io/csv_writer.h"
#include "io/picture_check.h"
#include "io/plot_recorder.h"
#include "io/signal_layout.h"
#include "platform/program_runner.h"
#include "run_support.h"

namespace {

// Samples are fed to three recorders, for CSV text, plot scripts and memory, and the tests check
// what each one keeps. runToCsv attaches a memory recorder beside the CSV writer in one
// simulation, so every cell can be compared with the double it was written from. The plot tests
// need no block: they fill in a RunPlan, call begin() with it, then sample() row by row, and read
// the script's curves back through scriptCurves. begin() has to come first, since the plan carries
// the column widths and the planned number of samples. Where exactness matters, doubles are
// compared through bits().
std::vector<std::string> splitLine(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = line.find(',', begin);
        // For the last cell comma is npos, and npos - begin is still larger than the rest of the
        // line, so substr takes everything left. A trailing comma therefore yields an empty last
        // cell, and an empty line yields one empty cell.
        cells.push_back(line.substr(begin, comma - begin));
        if (comma == std::string::npos) {
            return cells;
        }
        begin = comma + 1;
    }
}

// Comparing the copied bits separates 0.0 from -0.0 and lets a NaN equal itself, neither of which
// a comparison of doubles does.
std::uint64_t bits(double value) {
    std::uint64_t b = 0;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// Both records come from the same run: lines[0] is the header, and lines[row + 1] belongs to row
// `row` of memory.
struct CsvRun {
    RunOutcome outcome;
    MemoryRecorder memory;
    std::vector<std::string> lines;
};

CsvRun runToCsv(const char* modulePath, const RunSettings& settings, InputSignal* input) {
    const auto dir = scratchDir("csv_out");
    const auto file = dir / "out.csv";
    CsvRun run;
    {
        const Module module(modulePath);
        // The block refuses a name other than its own on its first call, so the name is taken from
        // the module file's stem.
        Simulation sim(module, std::filesystem::path(modulePath).stem().string());
        std::FILE* stream = std::fopen(file.string().c_str(), "w");
        CsvWriter csv(stream);
        sim.setInput(input);
        sim.addObserver(&csv);
        sim.addObserver(&run.memory);
        run.outcome = sim.run(settings);
        // The stream is opened and closed by this function, and closing it flushes what stdio
        // still buffers. Reading the file before this point could miss its last rows.
        std::fclose(stream);
    }
    std::istringstream text(readFile(file));
    for (std::string line; std::getline(text, line);) {
        run.lines.push_back(line);
    }
    std::filesystem::remove_all(dir);
    return run;
}

TEST(CsvOutput, HeaderNamesPortsAndStatesFromTheBlock) {
    RunSettings settings;
    settings.stop = 0.01;
    const CsvRun zavik = runToCsv(ZAVIK, settings, nullptr);
    ASSERT_FALSE(zavik.lines.empty());
    EXPECT_EQ(zavik.lines[0], "time,u,y,x0,x1");
    // The decay block offers no discrete sample time to take a step from, so one is set before its
    // run; the first run could leave it empty.
    settings.step = 0.005;
    const CsvRun decay = runToCsv(DECAY, settings, nullptr);
    ASSERT_FALSE(decay.lines.empty());
    EXPECT_EQ(decay.lines[0], "time,u,y,x0");
    // Without an input signal u is 0, while the state starts at 1 and the output shows it.
    EXPECT_EQ(decay.lines[1], "0,0,1,1");
}

// Shapes no test block has: several ports on a side, and ports wider than one.
TEST(CsvOutput, HeaderNamesEveryElementOfSeveralAndWidePorts) {
    struct Case {
        SampleShape shape;
        const char* header;
        // These count elements, not ports: input widths of 2 and 1 give 3.
        std::size_t inputs, outputs, states;
    };
    // A lone port of width 1 has no number, and a lone wide port numbers its elements. With
    // several ports each gets its number, and a wide one adds the element after an underscore, so
    // widths 2 and 1 give u0_0, u0_1, u1. A port of width 0 makes no column but keeps its number,
    // which is why the next one starts at u1_0. States are numbered even when there is just one.
    const std::vector<Case> cases = {
        {{{3}, {2}, 0}, "time,u0,u1,u2,y0,y1", 3, 2, 0},
        {{{1, 1}, {1}, 1}, "time,u0,u1,y,x0", 2, 1, 1},
        {{{2, 1}, {1, 3}, 2}, "time,u0_0,u0_1,u1,y0,y1_0,y1_1,y1_2,x0,x1", 3, 4, 2},
        {{{0, 2}, {}, 11}, "time,u1_0,u1_1,x0,x1,x2,x3,x4,x5,x6,x7,x8,x9,x10", 2, 0, 11},
        {{{}, {}, 0}, "time", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const SignalLayout layout = layoutOf(c.shape);
        std::string header;
        for (const std::string& column : layout.columns) {
            header += (header.empty() ? "" : ",") + column;
        }
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(layout.inputs, c.inputs);
        EXPECT_EQ(layout.outputs, c.outputs);
        EXPECT_EQ(layout.states, c.states);
    }
}

TEST(CsvOutput, EveryCellReadsBackBitForBitInShortestForm) {
    const auto input = makeInputSignal("sine:1.5,7,0.3");
    RunSettings settings;
    settings.stop = 2.0; // rows enough to fill the writer's buffer more than once
    const CsvRun run = runToCsv(ZAVIK, settings, input.get());
    ASSERT_EQ(run.outcome.status, RunStatus::Completed) << run.outcome.message;
    ASSERT_EQ(run.lines.size(), run.memory.rows() + 1);
    EXPECT_EQ(run.lines[2].substr(0, 6), "0.001,"); // not 0.0010000000000000000208
    for (std::size_t row = 0; row < run.memory.rows(); ++row) {
        const auto cells = splitLine(run.lines[row + 1]);
        ASSERT_EQ(cells.size(), run.memory.columns().size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            double value = 0.0;
            const auto [end, error] =
                std::from_chars(cells[c].data(), cells[c].data() + cells[c].size(), value);
            ASSERT_EQ(error, std::errc()) << cells[c];
            // from_chars stops at the first character that does not fit and still reports success,
            // so the end pointer is what shows that the whole cell was a number.
            EXPECT_EQ(end, cells[c].data() + cells[c].size());
            EXPECT_EQ(bits(value), bits(run.memory.at(row, c)))
                << "row " << row << ": " << cells[c];
        }
    }
}

// The data lines of each curve's block in a plot script, by block name.
std::map<std::string, std::vector<std::string>> scriptCurves(const std::string& script) {
    std::map<std::string, std::vector<std::string>> curves;
    std::istringstream lines(script);
    std::string line;
    // Points into the map's values. A std::map does not move its elements on insertion, so the
    // pointer would stay valid even if another block were added.
    std::vector<std::string>* current = nullptr;
    while (std::getline(lines, line)) {
        // A line such as "$curve0 << EOD" opens a block, and its name is the text before the first
        // space. Lines outside a block, such as the plot commands, are dropped.
        if (line.ends_with(" << EOD")) {
            current = &curves[line.substr(0, line.find(' '))];
        } else if (line == "EOD") {
            current = nullptr;
        } else if (current != nullptr) {
            current->push_back(line);
        }
    }
    return curves;
}

// A million samples reach gnuplot as a few thousand points per curve, and a
// one-sample spike and the lowest and highest values are among them.
TEST(PlotOutput, LongRunsAreThinnedKeepingTheExtremes) {
    RunPlan plan;
    plan.solver = "rk4";
    plan.step = 1e-6;
    plan.stop = 1.0;
    plan.steps = 1000000;
    plan.samples = plan.steps + 1;
    plan.shape.inputWidths = {1};
    plan.shape.outputWidths = {1};
    PlotRecorder plot("p.svg", "long");
    plot.begin(plan);
    for (std::int64_t n = 0; n <= plan.steps; ++n) {
        const double t = static_cast<double>(n) * plan.step;
        const double u = std::sin(2 * std::numbers::pi * 50 * t + 0.1);
        // The spike is one sample in a million, at time 0.123457, and must come out as the exact
        // point "0.123457 1000" looked for below. Keeping every k-th sample would most likely lose
        // it.
        const double values[] = {u, n == 123457 ? 1000.0 : 0.5 * u};
        plot.sample(t, values);
    }
    const std::string script = plot.script("p.svg");
    const auto curves = scriptCurves(script);
    ASSERT_EQ(curves.size(), 2u);
    for (const auto& [name, points] : curves) {
        // The bounds work from both sides: at most MAX_POINTS so that the script stays small, and
        // over 1000 so that thinning does not flatten the curve. The first and last points must
        // still be at times 0 and 1.
        EXPECT_LE(points.size(), PlotRecorder::MAX_POINTS) << name;
        EXPECT_GT(points.size(), 1000u) << name;
        EXPECT_EQ(points.front().substr(0, 2), "0 ") << name;
        EXPECT_EQ(points.back().substr(0, 2), "1 ") << name;
    }
    const auto& y = curves.at("$curve1");
    EXPECT_NE(std::find(y.begin(), y.end(), "0.123457 1000"), y.end());
    const auto& u = curves.at("$curve0");
    double low = 0.0;
    double high = 0.0;
    for (const std::string& point : u) {
        const double v = std::stod(point.substr(point.find(' ') + 1));
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Neighbouring samples are about 0.000314 rad apart, so the one nearest a peak misses 1 by
    // little more than 1e-8. The margin of 0.00001 is therefore met easily if the thinning keeps
    // the extremes.
    EXPECT_LT(low, -0.99999);
    EXPECT_GT(high, 0.99999);
    EXPECT_NE(script.find("set key outside"), std::string::npos);
}

// gnuplot refuses "inf": non-finite values reach it as NaN, a gap in the
// curve, and the axes stay finite and within what gnuplot draws even when the
// finite values come near the largest double.
TEST(PlotOutput, NonFiniteValuesAreGapsOnFiniteAxes) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    RunPlan plan;
    plan.solver = "rk4";
    plan.step = 1;
    plan.stop = 4;
    plan.steps = 4;
    plan.samples = 5;
    plan.shape.inputWidths = {1};
    plan.shape.outputWidths = {1};
    PlotRecorder plot("p.svg", "gaps");
    plot.begin(plan);
    // The first column mixes both infinities and a NaN between finite ends. The second spans
    // -1.7e308 to 1.7e308, whose difference of 3.4e308 overflows a double, so an axis range
    // computed as high minus low would become infinite.
    const double rows[][2] = {{1, 0}, {INF, 1.7e308}, {-INF, -1.7e308}, {NAN, INF}, {2, 3}};
    for (std::size_t n = 0; n < std::size(rows); ++n) {
        plot.sample(static_cast<double>(n), rows[n]);
    }
    const std::string script = plot.script("p.svg");
    const auto curves = scriptCurves(script);
    EXPECT_EQ(curves.at("$curve0"),
              (std::vector<std::string>{"0 1", "1 NaN", "2 NaN", "3 NaN", "4 2"}));
    EXPECT_EQ(curves.at("$curve1"),
              (std::vector<std::string>{"0 0", "1 1.7e+308", "2 -1.7e+308", "3 NaN", "4 3"}));
    std::istringstream lines(script);
    int ranges = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("set yrange [")) {
            continue;
        }
        ++ranges;
        const std::size_t colon = line.find(':');
        // The prefix "set yrange [" is 12 characters long, so the lower bound starts at index 12
        // and ends at the colon. For the upper bound stod stops at the closing bracket by itself.
        const double low = std::stod(line.substr(12, colon - 12));
        const double high = std::stod(line.substr(colon + 1));
        EXPECT_LT(low, high) << line;
        // A quarter of the largest double is about 4.5e307, less than the 1.7e308 in the data, so
        // the axis is expected to leave such points outside instead of stretching to them.
        EXPECT_GE(low, -std::numeric_limits<double>::max() / 4) << line;
        EXPECT_LE(high, std::numeric_limits<double>::max() / 4) << line;
    }
    // One range each for the input and the output panel. The count also proves that the checks in
    // the loop ran at all.
    EXPECT_EQ(ranges, 2);
}

// A picture is committed only when whole: gnuplot exits 0 when its writes fail
// and leaves a cut file. Real pictures are cut at their ends and inside, and
// must each be refused.
TEST(PlotOutput, OnlyWholePicturesPassTheCheck) {
    if (!findProgram(GNUPLOT_PROGRAM)) {
        GTEST_SKIP() << "gnuplot not found";
    }
    const auto dir = scratchDir("picture_check");
    RunPlan plan;
    plan.solver = "rk4";
    plan.step = 0.5;
    plan.stop = 2;
    plan.steps = 4;
    plan.samples = 5;
    plan.shape.inputWidths = {1};
    plan.shape.outputWidths = {1};
    for (const char* name : {"p.svg", "p.png"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        PlotRecorder plot(path, "whole");
        plot.begin(plan);
        for (int n = 0; n <= 4; ++n) {
            const double values[] = {1.0, 0.25 * n};
            plot.sample(0.5 * n, values);
        }
        ASSERT_EQ(plot.draw(path), std::nullopt);
        const std::string whole = readFile(path);
        const std::size_t size = whole.size();
        ASSERT_GT(size, 100u);
        // Inside the SVG's closing tag, or the PNG's last CRC.
        const std::size_t close = whole.rfind("</svg>");
        const std::size_t nearEnd = close == std::string::npos ? size - 1 : close + 3;
        const std::string cuts[] = {
            "",
            whole.substr(0, 8),
            whole.substr(0, size / 2),
            whole.substr(0, nearEnd),
            whole.substr(0, size - 12),             // a PNG without its IEND chunk
            whole.substr(0, size / 2) + "</svg>\n", // closed, but not well-formed
            whole + "more",
        };
        const std::string cut = (dir / (std::string("cut-") + name)).string();
        const bool png = std::string(name).ends_with(".png");
        const PictureKind kind = png ? PictureKind::Png : PictureKind::Svg;
        for (const std::string& text : cuts) {
            std::ofstream(cut, std::ios::binary) << text;
            const std::optional<std::string> why = whyPictureNotWhole(cut, kind);
            ASSERT_NE(why, std::nullopt) << text.size() << " of " << size;
            // Named as the picture asked for, even when nothing of it is there.
            EXPECT_NE(why->find(png ? "the PNG picture" : "the SVG picture"), std::string::npos)
                << *why;
        }
        EXPECT_EQ(whyPictureNotWhole(path, kind), std::nullopt);
    }
    std::filesystem::remove_all(dir);
}

// A memory recorder keeps its capacity from run to run: a second, shorter run
// holds only its own samples, and samples beyond the plan still land.
TEST(MemoryOutput, ARecorderUsedAgainHoldsOnlyItsLastRun) {
    const Module module(ZAVIK);
    const auto input = makeInputSignal("sine:1,3,0");
    MemoryRecorder reused;
    // The first run gives 201 rows and the second 51, so rows left over from the first would show
    // in the count. Each run has its own Simulation; the module, the signal and the recorder are
    // shared.
    for (const double stop : {0.2, 0.05}) {
        Simulation sim(module, "Zavik_sf");
        sim.setInput(input.get());
        sim.addObserver(&reused);
        ASSERT_EQ(sim.run(settingsWith("rk4", 0.001, stop)).status, RunStatus::Completed);
    }
    // The same short run into a new recorder is the reference for every value of the reused one.
    const RunResult fresh = simulate(ZAVIK, settingsWith("rk4", 0.001, 0.05), input.get());
    ASSERT_EQ(reused.rows(), 51u);
    ASSERT_EQ(fresh.samples.rows(), 51u);
    for (std::size_t row = 0; row < 51; ++row) {
        for (std::size_t column = 0; column < reused.columns().size(); ++column) {
            EXPECT_EQ(bits(reused.at(row, column)), bits(fresh.samples.at(row, column)));
        }
    }

    RunPlan plan;
    // The plan announces one sample, but three are given below, so the recorder must grow past the
    // room it set aside.
    plan.samples = 1;
    plan.shape.states = 2;
    MemoryRecorder beyond;
    beyond.begin(plan);
    const double values[] = {1.0, 2.0};
    for (int k = 0; k < 3; ++k) {
        beyond.sample(k, values);
    }
    ASSERT_EQ(beyond.rows(), 3u);
    EXPECT_EQ(beyond.time(2), 2.0);
    // Column 0 is the time, so column 2 is the second state.
    EXPECT_EQ(beyond.at(2, 2), 2.0);
}

// Rows are copied four values at a turn with the last four copied last: every
// width, shorter than four, a multiple of it or between, keeps each value in
// its place.
TEST(MemoryOutput, RowsOfEveryWidthKeepEveryValue) {
    // Widths 0 to 13 cover every remainder of a division by four, with none to three full groups
    // before it. At width 0 a row is nothing but its time.
    for (std::int32_t width = 0; width <= 13; ++width) {
        RunPlan plan;
        plan.samples = 2;
        plan.shape.states = width;
        MemoryRecorder rows;
        rows.begin(plan);
        std::vector<double> values(static_cast<std::size_t>(width));
        for (int row = 0; row < 2; ++row) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Each value names its own place: row 1, element 5 is 105. As indices stay below
                // 100, a value that lands in the wrong column or row cannot pass for the right
                // one.
                values[i] = 100.0 * row + static_cast<double>(i);
            }
            rows.sample(row, values);
        }
        ASSERT_EQ(rows.rows(), 2u) << width;
        for (std::size_t row = 0; row < 2; ++row) {
            EXPECT_EQ(rows.time(row), static_cast<double>(row)) << width;
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The time takes column 0, which shifts element i to column i + 1.
                EXPECT_EQ(rows.at(row, i + 1),
                          100.0 * static_cast<double>(row) + static_cast<double>(i))
                    << width << " " << i;
            }
        }
    }
}

} // namespace
