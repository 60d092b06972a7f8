// blockhost info, linearize, bode and run --stepinfo against the closed form
// of the block, 1000 / (s^2 + 5s + 100), and of the test blocks: the figures
// a controls engineer reads, and the errors.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "blockhost_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the blockhost program as a separate process and compares what it prints with figures worked
// out here independently. A test passes a command line to blockhost() or jsonOf(), then reads the
// exit status, the CSV or JSON on standard output and the notes on standard error. The expected
// step figures come from exactStep(), whose crossings root() finds numerically, so no expected
// value is taken from the program under test. The scratch directory carries the process id, which
// keeps test processes running at the same time apart.
fs::path scratch() {
    const fs::path dir =
        fs::path(testing::TempDir()) / ("blockhost_analysis_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// Runs blockhost with `args`; `environment` ("NAME=value ...") is set for it alone.
ProcessRun blockhost(const std::vector<std::string>& args, const std::string& environment = "") {
    return runProgram(scratch(), RunsIn::OutputFolder, BLOCKHOST_PATH, args, environment);
}

// For commands that must succeed. The status check is an EXPECT because ASSERT cannot be used in a
// function that returns a value; if the output is then not JSON, parse throws and the calling test
// fails.
json jsonOf(const std::vector<std::string>& args) {
    const ProcessRun run = blockhost(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

// The block's exact second-order figures: wn = 10, zeta = 0.25, gain 10.
constexpr double WN = 10.0;
// Matching s^2 + 5s + 100 with s^2 + 2 zeta wn s + wn^2 gives wn = 10 and zeta = 5 / (2 * 10) =
// 0.25.
constexpr double ZETA = 0.25;
// The transfer function at s = 0: 1000 / 100.
constexpr double GAIN = 10.0;
// Decay rate 2.5 and, below, damped frequency 10 * sqrt(0.9375), about 9.68 rad/s: the real and
// imaginary parts of the poles.
const double SIGMA = ZETA * WN;
const double WD = WN * std::sqrt(1.0 - ZETA * ZETA);

// Response to a unit step from rest, valid because zeta is below 1. At t = 0 the bracket is 1 - 1
// * (1 + 0) = 0, and for large t the exponential dies out and leaves GAIN.
double exactStep(double t) {
    return GAIN * (1.0 - std::exp(-SIGMA * t) * (std::cos(WD * t) + SIGMA / WD * std::sin(WD * t)));
}

// Where f - level changes sign in [a, b], by bisection.
template <class F> double root(F f, double level, double a, double b) {
    // The side of the level on which a starts. A midpoint on that same side replaces a, any other
    // replaces b, so the crossing stays enclosed; f must cross the level between a and b for the
    // result to mean anything.
    const bool rising = f(a) < level;
    // A fixed count needs no stopping tolerance: 200 halvings shrink these intervals, all under a
    // second, far below the spacing of doubles.
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (a + b);
        ((f(m) < level) == rising ? a : b) = m;
    }
    return 0.5 * (a + b);
}

// Times are in seconds from the step and overshoot is in percent of the final value; peak is the
// output value itself, for a unit step.
struct ExactStepInfo {
    double rise, settling, overshoot, peak, peakTime;
};

// The extrema of the response lie at multiples of pi / WD, and each deviates from GAIN by about
// 0.444 times the one before. The first is therefore the peak: about 14.44 at 0.324 s, an
// overshoot of 44.4 %.
ExactStepInfo exactStepInfo() {
    ExactStepInfo e{};
    e.peakTime = std::numbers::pi / WD;
    e.peak = exactStep(e.peakTime);
    e.overshoot = 100.0 * std::exp(-SIGMA * std::numbers::pi / WD);
    // Rise: before the first peak the response is monotone.
    e.rise =
        root(exactStep, 0.9 * GAIN, 0.0, e.peakTime) - root(exactStep, 0.1 * GAIN, 0.0, e.peakTime);
    // Settling: the last of the extrema (every pi/wd) outside the 2 % band,
    // then the band's edge between it and the next.
    int k = 1;
    // Tests the next extremum, so k ends at the last one outside the band. The deviations run
    // 44.4, 19.7, 8.8, 3.9 and 1.7 %, so k stops at 4. Starting at 1 relies on the first extremum
    // being outside, as it is with this damping.
    while (std::abs(exactStep((k + 1) * std::numbers::pi / WD) - GAIN) > 0.02 * GAIN) {
        ++k;
    }
    const double last = k * std::numbers::pi / WD;
    // Odd extrema lie above the final value and even ones below. With k = 4 the response comes
    // back from below, so the edge is 9.8 and the crossing is sought between 1.30 s and 1.62 s.
    const double edge = exactStep(last) > GAIN ? 1.02 * GAIN : 0.98 * GAIN;
    e.settling = root(exactStep, edge, last, last + std::numbers::pi / WD);
    return e;
}

// Relative for large values, absolute for small ones: with a tolerance of 1e-9, a wanted 1000 may
// be off by 1e-6 and a wanted 0 by 1e-9. A NaN fails, since its comparison is false.
void expectRelative(double got, double want, double tolerance, const std::string& what) {
    EXPECT_LE(std::abs(got - want), tolerance * std::max(1.0, std::abs(want)))
        << what << ": " << got << " against " << want;
}

// ---- Closed form of the block ----------------------------------------------

TEST(AnalysisOfTheBlock, LinearModelIsTheExactOne) {
    // The expected matrices say x0' = -5 x0 - 100 x1 + u, x1' = x0 and y = 1000 x1, which is the
    // closed form with x1 as the integral of x0.
    const json model = jsonOf({"linearize", ZAVIK_MODULE, "--json"});
    const std::vector<std::vector<std::vector<double>>> exact = {
        {{-5.0, -100.0}, {1.0, 0.0}}, {{1.0}, {0.0}}, {{0.0, 1000.0}}, {{0.0}}};
    const char* names[] = {"A", "B", "C", "D"};
    for (int m = 0; m < 4; ++m) {
        const auto got = model[names[m]].get<std::vector<std::vector<double>>>();
        // The sizes are asserted before the loops index the exact matrices, so a result of the
        // wrong shape ends the test instead of reading out of range.
        ASSERT_EQ(got.size(), exact[m].size()) << names[m];
        for (std::size_t r = 0; r < got.size(); ++r) {
            ASSERT_EQ(got[r].size(), exact[m][r].size()) << names[m];
            for (std::size_t c = 0; c < got[r].size(); ++c) {
                expectRelative(got[r][c], exact[m][r][c], 1e-9,
                               std::string(names[m]) + "(" + std::to_string(r + 1) + "," +
                                   std::to_string(c + 1) + ")");
            }
        }
    }
    ASSERT_EQ(model["poles"].size(), 2u);
    for (const json& pole : model["poles"]) {
        expectRelative(pole["re"], -2.5, 1e-9, "pole re");
        // The poles are -2.5 ± j sqrt(100 - 6.25). Taking the absolute value accepts the
        // conjugates in either order.
        expectRelative(std::abs(pole["im"].get<double>()), std::sqrt(93.75), 1e-9, "pole im");
    }
    ASSERT_EQ(model["pole_pairs"].size(), 1u);
    expectRelative(model["pole_pairs"][0]["natural_frequency"], WN, 1e-9, "natural frequency");
    expectRelative(model["pole_pairs"][0]["damping"], ZETA, 1e-9, "damping");
    // The numerator is the constant 1000, so there is no finite zero.
    EXPECT_TRUE(model["zeros"].empty());
    expectRelative(model["dc_gain"][0][0], GAIN, 1e-9, "DC gain");
    const auto tf = model["transfer_function"];
    ASSERT_EQ(tf["numerator"].size(), 1u);
    expectRelative(tf["numerator"][0], 1000.0, 1e-9, "numerator");
    ASSERT_EQ(tf["denominator"].size(), 3u);
    expectRelative(tf["denominator"][1], 5.0, 1e-9, "denominator s");
    expectRelative(tf["denominator"][2], 100.0, 1e-9, "denominator 1");
    EXPECT_EQ(model["operating_point"],
              json({{"time", 0.0}, {"state", {0.0, 0.0}}, {"input", {0.0}}}));
    EXPECT_TRUE(model["warnings"].empty());
}

// A linear block's model is the same about any point.
TEST(AnalysisOfTheBlock, LinearModelDoesNotMoveWithTheOperatingPoint) {
    const json model = jsonOf(
        {"linearize", ZAVIK_MODULE, "--json", "--time", "2", "--state", "0.5,-3", "--input", "7"});
    expectRelative(model["A"][0][1], -100.0, 1e-9, "A(1,2)");
    expectRelative(model["C"][0][1], 1000.0, 1e-9, "C(1,2)");
    EXPECT_EQ(model["operating_point"]["state"], json({0.5, -3.0}));
    EXPECT_EQ(model["operating_point"]["time"], 2.0);
    // A state at 1e11 makes slopes of 1e13: the step for x0 grows with the
    // point's magnitude until their rounding no longer hides A(1,1).
    const json far = jsonOf({"linearize", ZAVIK_MODULE, "--json", "--state", "0,1e11"});
    expectRelative(far["A"][0][0], -5.0, 1e-9, "A(1,1)");
    expectRelative(far["A"][1][0], 1.0, 1e-9, "A(2,1)");
    expectRelative(far["A"][0][1], -100.0, 1e-9, "A(1,2)");
    expectRelative(far["C"][0][1], 1000.0, 1e-9, "C(1,2)");
    EXPECT_TRUE(far["warnings"].empty()) << far["warnings"];
}

// At s = 10j the terms s^2 and 100 cancel and leave 1000 / 50j = -20j: a magnitude of 20, about
// 26.02 dB, and a phase of exactly -90 degrees.
TEST(AnalysisOfTheBlock, BodeAtTheNaturalFrequency) {
    const ProcessRun run = blockhost({"bode", ZAVIK_MODULE, "--omega", "10"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream csv(run.out);
    std::string header, row;
    std::getline(csv, header);
    std::getline(csv, row);
    EXPECT_EQ(header, "omega_rad_s,magnitude_db,phase_deg");
    double omega = 0, db = 0, phase = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf", &omega, &db, &phase), 3) << row;
    EXPECT_NEAR(db, 20.0 * std::log10(20.0), 1e-9); // |G(10j)| = 1000 / 50
    EXPECT_NEAR(phase, -90.0, 1e-9);
}

// The default grid spans two decades either side of 10 rad/s; the peak and
// the bandwidth are named with their exact values.
TEST(AnalysisOfTheBlock, BodeGridPeakAndBandwidth) {
    const ProcessRun run = blockhost({"bode", ZAVIK_MODULE});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream csv(run.out);
    std::string line;
    // Drops the header row, so the loop parses numbers only.
    std::getline(csv, line);
    std::vector<std::array<double, 3>> rows;
    while (std::getline(csv, line)) {
        std::array<double, 3> r{};
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &r[0], &r[1], &r[2]), 3);
        rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_NEAR(rows.front()[0], 0.1, 1e-12);
    EXPECT_NEAR(rows.back()[0], 1000.0, 1e-9);
    EXPECT_NEAR(rows.front()[2], 0.0, 0.5); // unwrapped: from 0 down to -180
    // The exact phases at the two ends are about -0.29 and -179.71 degrees, hence the half degree
    // of tolerance. A phase wrapped to the positive side would show up here as about +180.
    EXPECT_NEAR(rows.back()[2], -180.0, 0.5);
    // Resonance lies below the natural frequency: 10 * sqrt(0.875) is about 9.35 rad/s, with a
    // peak of about 26.30 dB against 26.02 dB at 10 rad/s.
    const double peakOmega = WN * std::sqrt(1.0 - 2.0 * ZETA * ZETA);
    const double peakDb = 20.0 * std::log10(GAIN / (2.0 * ZETA * std::sqrt(1.0 - ZETA * ZETA)));
    // 3 dB down: (wn^2 - w^2)^2 + (2 zeta wn w)^2 = wn^4 / r^2, r = 10^(-3/20).
    const double r = std::pow(10.0, -3.0 / 20.0);
    const double a = 1.0 - 2.0 * ZETA * ZETA;
    // Solves the quadratic in (w / wn)^2 and takes its positive root, with the drop measured from
    // the DC gain and not from the peak. Here that gives about 14.84 rad/s.
    const double bandwidth = WN * std::sqrt(a + std::sqrt(a * a - 1.0 + 1.0 / (r * r)));
    double gotPeakDb = 0, gotPeakOmega = 0, gotBandwidth = 0;
    // The note is read from standard error, as standard output holds the CSV. All three numbers
    // are converted only if the text before each one matches, so this also pins the wording and
    // the order.
    ASSERT_EQ(std::sscanf(run.err.c_str(),
                          "blockhost bode: y/u: resonance peak %lf dB at %lf rad/s, -3 dB "
                          "bandwidth %lf rad/s",
                          &gotPeakDb, &gotPeakOmega, &gotBandwidth),
              3)
        << run.err;
    EXPECT_NEAR(gotPeakDb, peakDb, 1e-4);
    EXPECT_NEAR(gotPeakOmega, peakOmega, 1e-4);
    EXPECT_NEAR(gotBandwidth, bandwidth, 1e-4);
}

// Measured at every step, so the output interval does not matter.
TEST(AnalysisOfTheBlock, StepCharacteristicsAreTheSecondOrderOnes) {
    const ExactStepInfo exact = exactStepInfo();
    for (const char* interval : {"0.001", "0.01"}) {
        SCOPED_TRACE(interval);
        const json info =
            jsonOf({"run", ZAVIK_MODULE, "--input", "step", "--stop", "3", "--output-interval",
                    interval, "--stepinfo", "--json", "--quiet"})["y"];
        EXPECT_NEAR(info["rise_time"], exact.rise, 1e-4);
        EXPECT_NEAR(info["settling_time"], exact.settling, 1e-4);
        EXPECT_NEAR(info["peak_time"], exact.peakTime, 1e-4);
        EXPECT_NEAR(info["overshoot_percent"], exact.overshoot, 1e-3);
        EXPECT_NEAR(info["peak"], exact.peak, 1e-4);
        // At 3 s the oscillation can still be several thousandths in size, so a final value taken
        // from the last sample would miss this tolerance; the DC gain does not depend on how long
        // the run is.
        EXPECT_NEAR(info["final_value"], GAIN, 1e-9);
        EXPECT_EQ(info["final_value_from"], "from the linear model's DC gain");
    }
}

// Times count from the step's own; a step of 2 scales the values.
TEST(AnalysisOfTheBlock, StepCharacteristicsOfALaterLargerStep) {
    const ExactStepInfo exact = exactStepInfo();
    // The input reads as size 2 at time 0.5, so the run leaves 3.5 s after the step. Rise time,
    // peak time and overshoot must match the unit step's figures, because the block is linear and
    // overshoot is a percentage.
    const json info = jsonOf({"run", ZAVIK_MODULE, "--input", "step:2,0.5", "--stop", "4",
                              "--stepinfo", "--json", "--quiet"})["y"];
    EXPECT_NEAR(info["rise_time"], exact.rise, 1e-4);
    EXPECT_NEAR(info["peak_time"], exact.peakTime, 1e-4);
    EXPECT_NEAR(info["overshoot_percent"], exact.overshoot, 1e-3);
    EXPECT_NEAR(info["final_value"], 2.0 * GAIN, 1e-9);
}

// A run that ends before the output settles says so: the settling time is
// not reached, the peak not yet, a warning line, and status 0; the step's
// own time and the peak's absolute one are given.
TEST(AnalysisOfTheBlock, StepCharacteristicsOfARunCutShort) {
    const ProcessRun run = blockhost({"run", ZAVIK_MODULE, "--input", "step:1,0.5", "--stop", "0.7",
                                      "--stepinfo", "--json", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "blockhost run: warning: --stepinfo: y has not reached its peak nor "
                       "settled by the end of the run at t = 0.7 s; a longer run measures it\n");
    const json info = json::parse(run.out)["y"];
    EXPECT_EQ(info["step_time"], 0.5);
    EXPECT_TRUE(info["settling_time"].is_null());
    EXPECT_EQ(info["settled"], false);
    EXPECT_EQ(info["peak_reached"], false);
    EXPECT_NEAR(info["peak"], exactStep(0.2), 1e-6);
    EXPECT_NEAR(info["peak_at"], 0.7, 1e-12);
    const ProcessRun text = blockhost(
        {"run", ZAVIK_MODULE, "--input", "step:1,0.5", "--stop", "0.7", "--stepinfo", "--quiet"});
    EXPECT_NE(text.out.find("settling time not reached"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("peak not yet reached (so far 10.7064 at the last sample, t = 0.7 s)"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("times from the step at t = 0.5 s"), std::string::npos);

    const ExactStepInfo exact = exactStepInfo();
    const json later = jsonOf({"run", ZAVIK_MODULE, "--input", "step:1,0.5", "--stop", "4",
                               "--stepinfo", "--json", "--quiet"})["y"];
    EXPECT_NEAR(later["peak_time"], exact.peakTime, 1e-4);
    EXPECT_NEAR(later["peak_at"], 0.5 + exact.peakTime, 1e-4);
    EXPECT_EQ(later["peak_reached"], true);
}

// What counts as a change is relative to the output's values: a gain of
// 1e-12 is a change like any other (1/(s+1): rise time ln 9, settling ln 50).
TEST(AnalysisOfTestBlocks, StepCharacteristicsOfASmallOutput) {
    const ProcessRun run = blockhost({"run", SECTIONS_BLOCK, "--input", "step", "--step", "0.001",
                                      "--stop", "10", "--stepinfo", "--json", "--quiet"},
                                     "SECTIONS_BLOCK_GAIN=1e-12");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, ""); // settled: a peak approached from one side is no warning
    const json info = json::parse(run.out)["y"];
    EXPECT_EQ(info["changes"], true);
    EXPECT_NEAR(info["rise_time"], std::log(9.0), 1e-6);
    EXPECT_NEAR(info["settling_time"], std::log(50.0), 1e-6);
    EXPECT_EQ(info["peak_reached"], false);
    expectRelative(info["final_value"].get<double>() * 1e12, 1.0, 1e-9, "final value");
}

// With the final value from the last sample, a long run keeps a bounded set
// of samples and says how far apart they are; the figures stay within it
// (the kink block's y1 = 3 max(x1, 0), dx1/dt = -2 x1 + u: rise ln 9 / 2).
TEST(AnalysisOfTestBlocks, StepCharacteristicsFromTheLastSampleOfALongRun) {
    const ProcessRun run = blockhost({"run", KINK_BLOCK, "--input", "step", "--step", "0.001",
                                      "--stop", "100", "--stepinfo", "--json", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "blockhost run: --stepinfo: the final value is the last sample's, so the "
                       "times are read from samples 0.004 s apart\n");
    const json info = json::parse(run.out)["y1"];
    EXPECT_NEAR(info["rise_time"], std::log(9.0) / 2.0, 1e-5);
    EXPECT_NEAR(info["settling_time"], std::log(50.0) / 2.0, 1e-5);
    EXPECT_NEAR(info["final_value"], 1.5, 1e-12);
}

// With --stepinfo the samples go to standard output only when --output - asks.
TEST(AnalysisOfTheBlock, StepInfoTakesStandardOutput) {
    const ProcessRun alone =
        blockhost({"run", ZAVIK_MODULE, "--input", "step", "--stop", "2", "--stepinfo", "--quiet"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    // rfind with position 0 tests for a prefix: the figures must be the first thing printed, with
    // no sample rows ahead of them.
    EXPECT_EQ(alone.out.rfind("y: rise time ", 0), 0u) << alone.out;
    const ProcessRun both = blockhost({"run", ZAVIK_MODULE, "--input", "step", "--stop", "2",
                                       "--stepinfo", "--output", "-", "--quiet"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out.rfind("time,u,y,x0,x1\n", 0), 0u);
    // The leading newline requires the figures to start a line of their own after the CSV header.
    EXPECT_NE(both.out.find("\ny: rise time "), std::string::npos);
}

// The decay block starts at its steady state under a unit step (x = 1):
// there is no change to measure, and that is what it says.
TEST(AnalysisOfTestBlocks, StepInfoOfAnOutputThatDoesNotMove) {
    const ProcessRun run = blockhost({"run", DECAY_BLOCK, "--input", "step", "--step", "0.01",
                                      "--stop", "2", "--stepinfo", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "y: does not change: final value 1 (from the linear model's DC gain)\n");
}

TEST(AnalysisOfTheBlock, InfoSaysWhatTheBlockIs) {
    const json info = jsonOf({"info", ZAVIK_MODULE, "--json"});
    ASSERT_EQ(info["inputs"].size(), 1u);
    EXPECT_EQ(info["inputs"][0]["width"], 1);
    // Agrees with D = 0 in the linear model: the input reaches the output only through the states.
    EXPECT_EQ(info["inputs"][0]["direct_feedthrough"], false);
    EXPECT_EQ(info["inputs"][0]["sample_time"],
              json({{"kind", "discrete"}, {"period", 0.001}, {"offset", 0.0}}));
    ASSERT_EQ(info["outputs"].size(), 1u);
    EXPECT_EQ(info["outputs"][0]["sample_time"]["kind"], "continuous");
    EXPECT_EQ(info["continuous_states"], 2);
    EXPECT_EQ(info["discrete_states"], 0);
    EXPECT_EQ(info["sample_times"].size(), 2u);
    EXPECT_EQ(info["sample_times"][1]["period"], 0.001);
    EXPECT_EQ(info["dialog_parameters"], json({{"expected", 0}, {"given", 0}}));
    EXPECT_EQ(info["options"]["word"], 0x2900);
    std::vector<int> bits;
    for (const json& bit : info["options"]["bits"]) {
        bits.push_back(bit["bit"]);
    }
    // The same word taken apart: 0x100 + 0x800 + 0x2000 = 0x2900, which is bits 8, 11 and 13
    // counted from 0.
    EXPECT_EQ(bits, (std::vector<int>{8, 11, 13}));
    EXPECT_EQ(info["start"]["accepted"], true);
    // mdlStart stores these words in signed 32-bit slots. The first and third exceed the signed
    // range, so the report must turn them back to unsigned to match.
    EXPECT_EQ(info["start"]["checksum"],
              json({0x9E3779B9u, 0x2545F491u, 0xC2B2AE35u, 0x165667B1u}));
}

// ---- The test blocks: two states, two ports ----------------------------------

struct TestBlockCase {
    const char* module;
    std::vector<std::vector<double>> A, B, C, D;
    std::vector<bool> feedthrough;         // info, per input port
    std::vector<std::string> roughEntries; // what linearize warns about
    const char* finalFrom;                 // run --stepinfo's note
};

// Runs linearize, info and run --stepinfo on each module and checks that they agree. For the
// kinked block, a central difference of |u0| at 0 is (|h| - |-h|) / 2h = 0, so the entry looks
// harmless and only the warning tells that the slope is not defined there; the final value then
// comes from the last sample.
TEST(AnalysisOfTestBlocks, ModelFeedthroughSmoothnessAndFinalValue) {
    const std::vector<TestBlockCase> cases = {
        {COUPLED_BLOCK,
         {{-2, 1}, {-1, -3}},
         {{1, 0}, {0, 2}},
         {{1, 0}, {0, 1}},
         {{0.5, 0}, {0.25, -1}},
         {true, true},
         {},
         "from the linear model's DC gain"},
        // |u0| and max(x1, 0) at 0: the central differences of 0 and 1.5.
        {KINK_BLOCK,
         {{-1, 1}, {0, -2}},
         {{0, 0}, {0, 1}},
         {{1, 0}, {0, 1.5}},
         {{0, 0}, {0, 0}},
         {false, false},
         {"B(1,1)", "C(2,2)"},
         "from the last sample: the block is not smooth at its initial point"},
    };
    for (const TestBlockCase& c : cases) {
        SCOPED_TRACE(c.module);
        const json model = jsonOf({"linearize", c.module, "--json"});
        const std::vector<std::pair<const char*, const std::vector<std::vector<double>>*>>
            matrices = {{"A", &c.A}, {"B", &c.B}, {"C", &c.C}, {"D", &c.D}};
        for (const auto& [name, exact] : matrices) {
            const auto got = model[name].get<std::vector<std::vector<double>>>();
            ASSERT_EQ(got.size(), exact->size()) << name;
            for (std::size_t r = 0; r < got.size(); ++r) {
                for (std::size_t k = 0; k < got[r].size(); ++k) {
                    expectRelative(got[r][k], (*exact)[r][k], 1e-9, name);
                }
            }
        }
        std::vector<std::string> warned;
        for (const json& w : model["warnings"]) {
            // An entry name such as "B(1,1)" is six characters long, so this keeps the name and
            // drops the explanation after it.
            warned.push_back(w.get<std::string>().substr(0, 6));
        }
        std::sort(warned.begin(), warned.end());
        EXPECT_EQ(warned, c.roughEntries);

        const json info = jsonOf({"info", c.module, "--json"});
        for (std::size_t p = 0; p < c.feedthrough.size(); ++p) {
            EXPECT_EQ(info["inputs"][p]["direct_feedthrough"], c.feedthrough[p]) << p;
        }
        const json steps = jsonOf({"run", c.module, "--input", "step", "--step", "0.001", "--stop",
                                   "10", "--stepinfo", "--json", "--quiet"});
        // With two outputs the report is keyed y0 and y1, where the single-output block uses plain
        // y.
        EXPECT_EQ(steps["y0"]["final_value_from"], c.finalFrom);
        EXPECT_TRUE(steps.contains("y1"));
    }
}

// ---- Transfer functions whose coefficients span many decades ---------------

// The chain of sections G(s) = k prod (s - z) / prod (s - p), multiplied out in
// long double: the coefficients blockhost must give, highest power first.
std::vector<long double> expanded(const std::vector<double>& roots, long double gain) {
    std::vector<long double> c{gain};
    for (const double r : roots) {
        c.push_back(0.0L);
        for (std::size_t k = c.size() - 1; k > 0; --k) {
            c[k] -= static_cast<long double>(r) * c[k - 1];
        }
    }
    return c;
}

std::string listed(const std::vector<double>& values) {
    std::string text;
    for (const double v : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", v);
        if (!text.empty()) {
            text += ',';
        }
        text += number;
    }
    return text;
}

struct SectionsCase {
    const char* what;
    std::vector<double> poles;
    std::vector<double> zeros;
    double gain;
    const char* refused; // what the refusal says, or nullptr for coefficients
};

std::vector<double> sequence(int from, int to) {
    std::vector<double> v;
    for (int k = from; k >= to; --k) {
        v.push_back(k);
    }
    return v;
}

const std::vector<SectionsCase>& sectionsCases() {
    // 3 s^2 + 1.2e6 s + 1.1e11 over the poles -1e5, -2e5, -3e5.
    static const double root = std::sqrt(1.2e11);
    static const std::vector<SectionsCase> cases = {
        {"small numerator coefficients",
         {-1e5, -2e5, -3e5},
         {(-1.2e6 + root) / 6.0, (-1.2e6 - root) / 6.0},
         3.0,
         nullptr},
        {"poles -1 to -16", sequence(-1, -16), {}, 1.0, nullptr},
        {"ten decades, feedthrough",
         {-1e-4, -1e-2, -1, -1e2, -1e4, -1e6},
         {-2e-4, -3e-2, -0.5, -2e2, -5e3, -3e6},
         5.0,
         nullptr},
        {"ten decades, two zeros",
         {-1e-5, -1e-3, -0.1, -10, -1e3, -1e5},
         {-3e-5, -2e-3},
         0.25,
         nullptr},
        {"unstable, negative gain",
         {-1e-4, 1e-2, -1, -1e2, -1e4, -1e6},
         {2e-4, -3e-2, -0.5},
         -2.0,
         nullptr},
        {"200 poles", sequence(-1, -200), {}, 1.0, "not finite in a double"},
        // Each zero paired with a pole decades away: the matrices do not hold
        // the zeros to 1e-9 (Octave's tf(ss(...)) is 1e-3 out here).
        {"zeros far from their sections' poles",
         {-1e-4, -1e-2, -1, -1e2, -1e4, -1e6},
         {-1e-3, -10, -1e3, -1e5, -1e-1, -3},
         5.0,
         "does not give back the model's response"},
    };
    return cases;
}

std::string sectionsEnvironment(const SectionsCase& c) {
    return "SECTIONS_BLOCK_POLES=" + listed(c.poles) + " SECTIONS_BLOCK_ZEROS=" + listed(c.zeros) +
           " SECTIONS_BLOCK_GAIN=" + listed({c.gain});
}

TEST(AnalysisOfTestBlocks, TransferFunctionKeepsEveryCoefficient) {
    for (const SectionsCase& c : sectionsCases()) {
        SCOPED_TRACE(c.what);
        const ProcessRun run =
            blockhost({"linearize", SECTIONS_BLOCK, "--json"}, sectionsEnvironment(c));
        ASSERT_EQ(run.status, 0) << run.err;
        const json model = json::parse(run.out);
        if (c.refused != nullptr) {
            EXPECT_TRUE(model["transfer_function"].is_null());
            EXPECT_NE(model["transfer_function_refused"].get<std::string>().find(c.refused),
                      std::string::npos)
                << model["transfer_function_refused"];
            const ProcessRun text =
                blockhost({"linearize", SECTIONS_BLOCK}, sectionsEnvironment(c));
            EXPECT_NE(text.out.find("transfer function y/u: not given: "), std::string::npos);
            continue;
        }
        const std::vector<std::pair<const char*, std::vector<long double>>> exact = {
            {"numerator", expanded(c.zeros, c.gain)}, {"denominator", expanded(c.poles, 1.0L)}};
        for (const auto& [name, want] : exact) {
            const auto got = model["transfer_function"][name].get<std::vector<double>>();
            ASSERT_EQ(got.size(), want.size()) << name;
            for (std::size_t k = 0; k < got.size(); ++k) {
                EXPECT_LE(std::abs(got[k] - want[k]), 1e-9L * std::abs(want[k]))
                    << name << "[" << k << "] " << got[k] << " against "
                    << static_cast<double>(want[k]);
            }
        }
    }
}

// ---- The sampled-data view: the input held at its sample time --------------

// The decay block, dx/dt = u - x, y = x, with its input sampled every 0.1 s:
// zoh gives exp(-T) and 1 - exp(-T); Tustin (1 - T/2)/(1 + T/2), T/(1 + T/2),
// 1/(1 + T/2) and (T/2)/(1 + T/2).
TEST(SampledData, DiscreteModelsOfTheDecayBlock) {
    const double T = 0.1;
    struct Case {
        const char* option;
        double A, B, C, D;
    };
    const Case cases[] = {
        {"--discrete", std::exp(-T), 1.0 - std::exp(-T), 1.0, 0.0},
        {"--discrete=tustin", (1 - T / 2) / (1 + T / 2), T / (1 + T / 2), 1 / (1 + T / 2),
         (T / 2) / (1 + T / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const ProcessRun run = blockhost({"linearize", DECAY_BLOCK, c.option, "--json"},
                                         "DECAY_BLOCK_INPUT_PERIOD=0.1");
        ASSERT_EQ(run.status, 0) << run.err;
        const json model = json::parse(run.out);
        EXPECT_EQ(model["model"]["kind"], "discrete");
        EXPECT_EQ(model["model"]["sample_time"], T);
        expectRelative(model["A"][0][0], c.A, 1e-9, "A");
        expectRelative(model["B"][0][0], c.B, 1e-9, "B");
        expectRelative(model["C"][0][0], c.C, 1e-9, "C");
        expectRelative(model["D"][0][0], c.D, 1e-9, "D");
        expectRelative(model["dc_gain"][0][0], 1.0, 1e-9, "DC gain");
    }
}

// The block's own input period (0.001 s) is read from the block; its poles
// are exp(p T).
TEST(SampledData, TheBlocksDiscreteModelAtItsInputPeriod) {
    const json model = jsonOf({"linearize", ZAVIK_MODULE, "--discrete", "--json"});
    EXPECT_EQ(model["model"],
              json({{"kind", "discrete"}, {"method", "zoh"}, {"sample_time", 0.001}}));
    const std::complex<double> z = std::exp(std::complex<double>(-SIGMA, WD) * 0.001);
    ASSERT_EQ(model["poles"].size(), 2u);
    expectRelative(model["poles"][0]["re"], z.real(), 1e-12, "pole re");
    expectRelative(std::abs(model["poles"][0]["im"].get<double>()), z.imag(), 1e-9, "pole im");
    expectRelative(model["dc_gain"][0][0], GAIN, 1e-9, "DC gain");
    const ProcessRun text = blockhost({"linearize", ZAVIK_MODULE, "--discrete"});
    EXPECT_EQ(text.out.rfind("model: discrete (zoh) at the input's sample time 0.001 s", 0), 0u)
        << text.out;
    EXPECT_NE(text.out.find("/ (z^2 - "), std::string::npos) << text.out;
    const json info = jsonOf({"info", ZAVIK_MODULE, "--json"});
    EXPECT_EQ(info["models"]["sampled"]["sample_time"], 0.001);
}

// A simulated sine, sampled and held by the host as the block declares, has
// the steady amplitude and phase of bode --hold: the fit of the last 3 s of a
// 12 s run (the transient is then below 1e-10) at every output sample.
TEST(SampledData, HeldBodeIsWhatASimulatedSineGives) {
    for (const double omega : {1.0, 10.0, 100.0, 300.0}) {
        SCOPED_TRACE(omega);
        char hz[32], w[32];
        std::snprintf(hz, sizeof hz, "%.17g", omega / (2.0 * std::numbers::pi));
        std::snprintf(w, sizeof w, "%.17g", omega);
        const ProcessRun sim =
            blockhost({"run", ZAVIK_MODULE, "--input", std::string("sine:1,") + hz, "--stop", "12",
                       "--output", "-", "--quiet"});
        ASSERT_EQ(sim.status, 0) << sim.err;
        std::istringstream csv(sim.out);
        std::string line;
        std::getline(csv, line);
        // Normal equations of y = a sin(wt) + b cos(wt).
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        while (std::getline(csv, line)) {
            double t = 0, u = 0, y = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &t, &u, &y), 3) << line;
            if (t < 9.0) {
                continue;
            }
            const double s = std::sin(omega * t);
            const double c = std::cos(omega * t);
            ss += s * s;
            sc += s * c;
            cc += c * c;
            ys += y * s;
            yc += y * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det;
        const double b = (yc * ss - ys * sc) / det;
        const double amplitude = std::hypot(a, b);
        const double phase = std::atan2(b, a) * 180.0 / std::numbers::pi;

        const ProcessRun bode = blockhost({"bode", ZAVIK_MODULE, "--hold", "--omega", w});
        ASSERT_EQ(bode.status, 0) << bode.err;
        std::istringstream rows(bode.out);
        std::getline(rows, line);
        std::getline(rows, line);
        double got = 0, db = 0, deg = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &got, &db, &deg), 3) << line;
        expectRelative(std::pow(10.0, db / 20.0) / amplitude, 1.0, 1e-6, "amplitude");
        EXPECT_NEAR(std::remainder(deg - phase, 360.0), 0.0, 0.01);
        // The continuous model misses the hold's lag of about wT/2.
        const ProcessRun continuous = blockhost({"bode", ZAVIK_MODULE, "--omega", w});
        std::istringstream plain(continuous.out);
        std::getline(plain, line);
        std::getline(plain, line);
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &got, &db, &deg), 3) << line;
        EXPECT_GT(std::abs(std::remainder(deg - phase, 360.0)),
                  0.5 * omega * 0.001 * 90.0 / std::numbers::pi);
    }
}

// ---- Impulse and initial state ------------------------------------------------

// Each CSV row's time and its column `column` (1: u, 2: y).
std::vector<std::pair<double, double>> columnOf(const std::string& csv, int column) {
    std::vector<std::pair<double, double>> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        double v[3] = {};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]) == 3) {
            rows.emplace_back(v[0], v[column]);
        }
    }
    return rows;
}

// From x(0) = (1, 0) with no input the block's output is the free response
// 1000 exp(-sigma t) sin(wd t) / wd, within the solver's error.
TEST(ImpulseAndInitialState, ARunFromGivenStates) {
    const ProcessRun run =
        blockhost({"run", ZAVIK_MODULE, "--x0", "1,0", "--stop", "3", "--output", "-", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = columnOf(run.out, 2);
    ASSERT_EQ(rows.size(), 3001u);
    for (const auto& [t, y] : rows) {
        const double exact = 1000.0 * std::exp(-SIGMA * t) * std::sin(WD * t) / WD;
        ASSERT_NEAR(y, exact, 1e-7 * 100.0) << "t = " << t;
    }
}

// impulse:AREA,TIME is AREA / T for one input sample T: on the decay block
// sampled every 0.1 s (stepped every 0.01 s), from the first sample at or
// after TIME, so 0.25 means 0.3. Then y = exp(-t) + 20 (1 - exp(-(t - 0.3)))
// during the pulse and the pulse's share decays after it.
TEST(ImpulseAndInitialState, AnImpulseIsOneInputSampleOfItsArea) {
    const ProcessRun run = blockhost({"run", DECAY_BLOCK, "--input", "impulse:2,0.25", "--step",
                                      "0.01", "--stop", "2", "--output", "-", "--quiet"},
                                     "DECAY_BLOCK_INPUT_PERIOD=0.1");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [t, u] : columnOf(run.out, 1)) {
        const bool on = t > 0.3 - 1e-9 && t < 0.4 - 1e-9;
        ASSERT_EQ(u, on ? 20.0 : 0.0) << "t = " << t;
    }
    for (const auto& [t, y] : columnOf(run.out, 2)) {
        const double pulse = t < 0.3   ? 0.0
                             : t < 0.4 ? 20.0 * (1.0 - std::exp(-(t - 0.3)))
                                       : 20.0 * (1.0 - std::exp(-0.1)) * std::exp(-(t - 0.4));
        ASSERT_NEAR(y, std::exp(-t) + pulse, 1e-8) << "t = " << t;
    }
}

// ---- Margins ------------------------------------------------------------------

// 1000 / (s^2 + 5 s + 100): |G| = 1 where w^4 - 175 w^2 - 990000 = 0; the
// phase only nears -180 degrees, so the gain margin is infinite.
TEST(Margins, OfTheBlockInTheModelAndInBode) {
    const double wc = std::sqrt((175.0 + std::sqrt(175.0 * 175.0 + 4.0 * 990000.0)) / 2.0);
    const double pm = 180.0 - std::atan2(5.0 * wc, 100.0 - wc * wc) * 180.0 / std::numbers::pi;
    const json model = jsonOf({"linearize", ZAVIK_MODULE, "--json"});
    ASSERT_EQ(model["margins"].size(), 1u);
    const json& m = model["margins"][0];
    EXPECT_EQ(m["pair"], "y/u");
    EXPECT_EQ(m["gain_margin"], "infinite");
    EXPECT_TRUE(m["phase_crossover_rad_s"].is_null());
    expectRelative(m["gain_crossover_rad_s"], wc, 1e-9, "gain crossover");
    expectRelative(m["phase_margin_deg"], pm, 1e-9, "phase margin");
    const ProcessRun bode = blockhost({"bode", ZAVIK_MODULE, "--omega", "1"});
    EXPECT_NE(bode.err.find("y/u: gain margin infinite (no phase crossover), phase margin "),
              std::string::npos)
        << bode.err;
    // With the input held the phase does cross -180 degrees, below pi/T.
    const json held = jsonOf({"linearize", ZAVIK_MODULE, "--discrete", "--json"});
    ASSERT_TRUE(held["margins"][0]["gain_margin"].is_number());
    EXPECT_LT(held["margins"][0]["phase_crossover_rad_s"].get<double>(), std::numbers::pi / 0.001);
    EXPECT_LT(held["margins"][0]["phase_margin_deg"].get<double>(), pm);
}

// ---- Nyquist and the pole-zero map --------------------------------------------

// G(10j) = 1000 / 50j = -20j; the pictures are gnuplot's SVGs, named.
TEST(Loci, NyquistDataAndPicturesOfPolesAndZeros) {
    const ProcessRun data = blockhost({"bode", ZAVIK_MODULE, "--nyquist", "--omega", "10"});
    ASSERT_EQ(data.status, 0) << data.err;
    std::istringstream csv(data.out);
    std::string header, row;
    std::getline(csv, header);
    std::getline(csv, row);
    EXPECT_EQ(header, "omega_rad_s,real,imag");
    double w = 0, re = 0, im = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf", &w, &re, &im), 3) << row;
    EXPECT_NEAR(re, 0.0, 1e-9);
    EXPECT_NEAR(im, -20.0, 1e-9);

    const fs::path dir = scratch();
    const ProcessRun nyquist =
        blockhost({"bode", ZAVIK_MODULE, "--nyquist", "--plot", (dir / "nyquist.svg").string()});
    ASSERT_EQ(nyquist.status, 0) << nyquist.err;
    const ProcessRun pzmap = blockhost(
        {"linearize", ZAVIK_MODULE, "--discrete", "--pzmap", (dir / "pzmap.svg").string()});
    ASSERT_EQ(pzmap.status, 0) << pzmap.err;
    for (const char* name : {"nyquist.svg", "pzmap.svg"}) {
        std::ifstream in(dir / name);
        const std::string svg((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_NE(svg.find("<svg"), std::string::npos) << name;
        EXPECT_NE(svg.find("Zavik_sf"), std::string::npos) << name;
    }
}

// --format python prints numbers that read back to the JSON's doubles exactly.
TEST(ModelInTheUsersTool, PythonDigitsRoundTrip) {
    const json model = jsonOf({"linearize", ZAVIK_MODULE, "--discrete", "--json"});
    const ProcessRun run =
        blockhost({"linearize", ZAVIK_MODULE, "--discrete", "--format", "python"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("sys = signal.StateSpace(A, B, C, D, dt=0.001)"), std::string::npos)
        << run.out;
    const std::string line = run.out.substr(run.out.find("A = np.array([["));
    double a[4] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "A = np.array([[%lf, %lf], [%lf, %lf]]", &a[0], &a[1],
                          &a[2], &a[3]),
              4)
        << line;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a[k], model["A"][k / 2][k % 2].get<double>()) << k;
    }
}

// ---- Frequencies in Hz or rad/s -------------------------------------------------

// The same frequency typed three ways gives the same response; --hz writes
// the axis in Hz; a sine's frequency takes a unit too.
TEST(FrequencyUnits, HzOrRadPerSecondWhereverAFrequencyIsRead) {
    auto rowOf = [](const std::vector<std::string>& args) {
        const ProcessRun run = blockhost(args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::istringstream csv(run.out);
        std::string header, row;
        std::getline(csv, header);
        std::getline(csv, row);
        return std::pair{header, row};
    };
    const auto [radHeader, rad] = rowOf({"bode", ZAVIK_MODULE, "--omega", "6.283185307179586"});
    const auto [hzHeader, hz] = rowOf({"bode", ZAVIK_MODULE, "--hz", "--omega", "1"});
    const auto [suffixHeader, suffix] = rowOf({"bode", ZAVIK_MODULE, "--omega", "1Hz"});
    EXPECT_EQ(radHeader, "omega_rad_s,magnitude_db,phase_deg");
    EXPECT_EQ(hzHeader, "frequency_hz,magnitude_db,phase_deg");
    EXPECT_EQ(suffix, rad);
    EXPECT_EQ(hz.substr(0, 2), "1,");
    EXPECT_EQ(hz.substr(hz.find(',')), rad.substr(rad.find(',')));
    const auto [spaced, radAgain] =
        rowOf({"bode", ZAVIK_MODULE, "--hz", "--omega", "6.283185307179586 rad/s"});
    EXPECT_EQ(radAgain.substr(radAgain.find(',')), rad.substr(rad.find(',')));
    // The marks' and the margins' frequencies follow the axis's unit.
    const ProcessRun hzText = blockhost({"bode", ZAVIK_MODULE, "--hz", "--points", "3"});
    ASSERT_EQ(hzText.status, 0) << hzText.err;
    EXPECT_EQ(hzText.err.find("rad/s"), std::string::npos) << hzText.err;
    EXPECT_NE(hzText.err.find("phase margin 9.4855 deg at 5.24566 Hz"), std::string::npos)
        << hzText.err;

    const ProcessRun hzSine = blockhost(
        {"run", ZAVIK_MODULE, "--input", "sine:1,2", "--stop", "1", "--output", "-", "--quiet"});
    const ProcessRun radSine =
        blockhost({"run", ZAVIK_MODULE, "--input", "sine:1,12.566370614359172rad/s", "--stop", "1",
                   "--output", "-", "--quiet"});
    ASSERT_EQ(radSine.status, 0) << radSine.err;
    EXPECT_EQ(radSine.out, hzSine.out);
}

// ---- Errors: one line, status 1 (the block's) or 2 (the user's) ---------------

struct ErrorCase {
    std::vector<std::string> args;
    std::string environment;
    int status;
    std::string says;
};

TEST(AnalysisErrors, OneLineAndStatusOneOrTwo) {
    const std::string failing = FAILING_BLOCK;
    const std::vector<ErrorCase> cases = {
        {{"linearize", failing}, "FAILING_BLOCK_FLAG=117", 1, "reported from flag 117"},
        {{"bode", failing}, "FAILING_BLOCK_FLAG=117", 1, "reported from flag 117"},
        {{"info", failing}, "FAILING_BLOCK_FLAG=117", 1, "the block refused to start"},
        {{"info", failing}, "FAILING_BLOCK_FLAG=104", 1, "the block failed when probed"},
        {{"linearize", failing}, "FAILING_BLOCK_FLAG=106", 1, "at flag 106 (mdlDerivatives)"},
        {{"linearize", failing}, "FAILING_BLOCK_FLAG=104", 1, "at flag 104 (mdlOutputs)"},
        {{"bode", failing},
         "FAILING_BLOCK_FLAG=106 FAILING_BLOCK_MEX_ERROR=1",
         1,
         "mexErrMsgTxt from flag 106"},
        {{"linearize", ZAVIK_MODULE, "--state", "1"}, "", 2, "the block has 2 states"},
        {{"linearize", ZAVIK_MODULE, "--input", "1,2"}, "", 2, "the block has 1 inputs"},
        {{"linearize", ZAVIK_MODULE, "--state", "nan,0"}, "", 2, "must be finite"},
        {{"bode", ZAVIK_MODULE, "--omega", "1,0"}, "", 2, "greater than 0, not 0"},
        {{"bode", ZAVIK_MODULE, "--omega=-10"}, "", 2, "greater than 0, not -10"},
        {{"bode", ZAVIK_MODULE, "--from", "0"}, "", 2, "--from must be"},
        {{"bode", ZAVIK_MODULE, "--omega", "10kHz"}, "", 2, "--omega '10kHz' is not a frequency"},
        {{"bode", ZAVIK_MODULE, "--from", "10", "--to", "1"}, "", 2, "must lie below"},
        {{"bode", ZAVIK_MODULE, "--plot", "bode.txt"}, "", 2, "must end in .html, .svg or .png"},
        {{"bode", ZAVIK_MODULE, "--plot", "bode.svg"},
         "PATH=/nonexistent",
         2,
         "not found on PATH; --plot bode.html draws an HTML page without it"},
        {{"report", ZAVIK_MODULE, "--output", "r.txt"}, "", 2, "must name an HTML page"},
        {{"report", ZAVIK_MODULE, "--output", "r.html", "--step-amplitude", "0"},
         "",
         2,
         "other than 0, not 0"},
        {{"report", ZAVIK_MODULE, "--output", "r.html", "--from", "10", "--to", "1"},
         "",
         2,
         "must lie below"},
        {{"report", ZAVIK_MODULE, "--output", "no/such/dir/r.html"}, "", 2, "no/such/dir/r.html"},
        {{"bode", ZAVIK_MODULE, "--omega", "1,1e156"},
         "",
         2,
         "at 1e+156 rad/s is not representable"},
        {{"linearize", COUPLED_BLOCK, "--discrete"},
         "",
         2,
         "--discrete: input port 0 is not sampled"},
        {{"bode", DECAY_BLOCK, "--hold"}, "", 2, "--hold: input port 0 is not sampled"},
        {{"linearize", ZAVIK_MODULE, "--discrete=foh"}, "", 2, "--discrete takes zoh or tustin"},
        {{"run", ZAVIK_MODULE, "--x0", "1", "--quiet"},
         "",
         2,
         "the block has 2 states; the initial states give 1"},
        {{"run", ZAVIK_MODULE, "--input", "sine", "--stepinfo"}, "", 2, "give --input step"},
        {{"run", ZAVIK_MODULE, "--input", "step:1,20", "--stop", "1", "--stepinfo", "--quiet"},
         "",
         2,
         "did not step"},
    };
    for (const ErrorCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += a + " ";
        }
        SCOPED_TRACE(c.environment + " " + shown);
        const ProcessRun run = blockhost(c.args, c.environment);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// ---- report ----------------------------------------------------------------

// A block that fails, crashes or hangs: the page is still written, saying
// which parts could not be made and keeping the others, and the status is
// check's for the battery that failed.
TEST(Report, AFailingCrashingOrHangingBlockStillGetsItsPage) {
    struct Case {
        const char* module;
        const char* environment;
        std::vector<std::string> options;
        const char* says;
        const char* keeps;
    };
    const Case cases[] = {
        {FAILING_BLOCK,
         "FAILING_BLOCK_FLAG=104",
         {},
         "The linear model could not be made: error from the block",
         "\"input port 0\""},
        {FAILING_BLOCK,
         "FAILING_BLOCK_START_PAUSE=3",
         {"--timeout", "0.1"},
         "The analyses could not be made: the child process making it ended: timed out",
         "The sizes could not be made: error from the module at flag 0"},
        {FAULT_MODULE,
         "FAULT_FLAG=106 FAULT_KIND=segfault",
         {},
         "The analyses could not be made: the child process making it ended: SIGSEGV",
         "\"numContStates\""},
        {FAULT_MODULE,
         "FAULT_FLAG=0 FAULT_KIND=segfault",
         {},
         "The sizes could not be made: the child process making it ended: SIGSEGV",
         "Conformance battery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        const fs::path page = scratch() / "failing.html";
        fs::remove(page);
        std::vector<std::string> args = {"report", c.module, "--output", page.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessRun run = blockhost(args, c.environment);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("the battery: "), std::string::npos) << run.err;
        std::ifstream in(page);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        EXPECT_NE(text.find(c.says), std::string::npos);
        EXPECT_NE(text.find(c.keeps), std::string::npos);
        EXPECT_NE(text.find("\"FAIL\""), std::string::npos) << "the failed checks are listed";
    }
}

// A block with continuous sample times alone gets a step that run would ask
// the user for, and so its step response; every test block gets every chart.
// The test blocks refuse the command-line call: the page says so, and the
// status stays the battery's.
TEST(Report, EveryTestBlockGetsEveryChart) {
    for (const char* block : {DECAY_BLOCK, COUPLED_BLOCK, KINK_BLOCK}) {
        SCOPED_TRACE(block);
        const fs::path page = scratch() / "block.html";
        fs::remove(page);
        const ProcessRun run = blockhost({"report", block, "--output", page.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        std::ifstream in(page);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        for (const char* chart : {"step-outputs", "bode-magnitude", "bode-phase", "poles-zeros"}) {
            EXPECT_NE(text.find(std::string("\"id\":\"") + chart + "\""), std::string::npos)
                << chart;
        }
        EXPECT_NE(text.find("The sizes could not be made: error from the module at flag 0"),
                  std::string::npos);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// A module that cannot be loaded is refused in one line, and no page is written.
TEST(Report, WritesNothingForAModuleThatCannotBeLoaded) {
    const fs::path page = scratch() / "none.html";
    fs::remove(page);
    const ProcessRun run =
        blockhost({"report", (scratch() / "missing.mexa64").string(), "--output", page.string()});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(page));
}

} // namespace
