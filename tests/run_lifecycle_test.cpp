// The run's call protocol: the order of calls, the block's refusals and reports
// with their exact texts, terminate after every failure, sample hits and held
// inputs, and the time grid.
#include <gtest/gtest.h>

#include <cmath>

#include "run_support.h"

namespace {

// The tests compare this with the block's report by equality, so every character counts. Adjacent
// literals join with nothing between them: the space that ends each piece is part of the text.
constexpr char STEP_SIZE_TEXT[] =
    "This Real-Time Workshop generated S-function cannot be used in a simulation with the "
    "current fixed step size because this S-function was created from a model with a fixed "
    "step size of 0.001 and had both continuous blocks and discrete blocks running at this "
    "rate. See the Solver page of the simulation parameters dialog.";
constexpr char VARIABLE_STEP_TEXT[] =
    "This Real-Time Workshop generated S-function cannot be used in a simulation with a solver "
    "type of variable-step because this S-function was created from a model with solver type "
    "of fixed-step and it has continuous time blocks. See the Solver page of the simulation "
    "parameters dialog.";

TEST(Lifecycle, CallsFlagsInProtocolOrder) {
    const RunResult r = simulate(DECAY, settingsWith("heun", 0.5, 1.0));
    ASSERT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
    // Heun evaluates the derivatives twice per step, hence the pairs of 106 at t = 0 and t = 0.5.
    // At the stop time 104 and 105 still run, but no step starts there, so no 106 follows.
    const std::vector<std::int32_t> expected = {0,   101, 117, 102, // set-up
                                                104, 105, 106, 106, // t = 0
                                                104, 105, 106, 106, // t = 0.5
                                                104, 105,           // t = 1
                                                107};
    EXPECT_EQ(r.calls.flags, expected);
    EXPECT_TRUE(r.outcome.terminated);
    EXPECT_EQ(r.outcome.stepsTaken, 2);
}

TEST(Lifecycle, BlockRefusalsSurfaceWithTheBlocksOwnText) {
    struct Case {
        double step;
        bool variableStep;
        const char* text;
    };
    // The first two steps lie on either side of the 0.001 the block accepts, so both a longer and
    // a shorter one must be refused. The last case uses the accepted step, which leaves the solver
    // type as the one thing to refuse.
    const Case cases[] = {
        {0.002, false, STEP_SIZE_TEXT},
        {0.0005, false, STEP_SIZE_TEXT},
        {0.001, true, VARIABLE_STEP_TEXT},
    };
    for (const Case& c : cases) {
        RunSettings settings = settingsWith("rk4", c.step, 1.0);
        settings.variableStepSolver = c.variableStep;
        const RunResult r = simulate(ZAVIK, settings);
        EXPECT_EQ(r.outcome.status, RunStatus::ModuleError);
        // This has to be an ASSERT: the lines below dereference the optional. A failure leaves the
        // whole test, so later cases do not run.
        ASSERT_TRUE(r.outcome.report.has_value()) << r.outcome.message;
        EXPECT_EQ(r.outcome.report->flag, FLAG_START);
        EXPECT_EQ(r.outcome.report->time, 0.0);
        EXPECT_EQ(r.outcome.report->text, c.text);
        // The report holds the block's text exactly, while the outcome's message wraps it and adds
        // the flag, so the message is searched rather than compared.
        EXPECT_NE(r.outcome.message.find(c.text), std::string::npos);
        EXPECT_NE(r.outcome.message.find("flag 117"), std::string::npos);
        // Nothing after the refusal but terminate.
        EXPECT_EQ(r.calls.flags, (std::vector<std::int32_t>{0, 101, 117, 107}));
        EXPECT_TRUE(r.outcome.terminated);
        EXPECT_EQ(r.samples.rows(), 0u);
    }
}

TEST(Lifecycle, FirstCallErrorStopsBeforeAnyMethod) {
    // The step is one the block accepts and the solver is fixed-step, so the name passed last is
    // what makes this run fail.
    const RunResult r = simulate(ZAVIK, settingsWith("rk4", 0.001, 1.0), nullptr, "Renamed");
    EXPECT_EQ(r.outcome.status, RunStatus::ModuleError);
    ASSERT_TRUE(r.outcome.report.has_value());
    EXPECT_EQ(r.outcome.report->flag, 0);
    EXPECT_EQ(r.outcome.report->text,
              "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME "
              "Zavik_sf\", whereas name of the S-function MEX file is \"Renamed\". The source "
              "needs to be updated");
    // A report from flag 0 ends the run without terminate, unlike a report from 101 or later,
    // where 107 still follows.
    EXPECT_EQ(r.calls.flags, std::vector<std::int32_t>{0});
    EXPECT_FALSE(r.outcome.terminated);
}

// A report from any method stops the run at once; terminate still runs and the
// block's storage is released.
TEST(Lifecycle, ReportFromAnyMethodStopsTheRunAndTerminates) {
    struct Case {
        std::int32_t flag;
        double earliest, latest; // the simulated time of the report
        std::size_t rows;        // samples recorded before it
    };
    // With a step of 0.01 the samples before 0.5 are those at 0 to 0.49, which makes 50 rows.
    // Outputs and update both give 50, so a sample is recorded only once both calls have succeeded
    // at its time. A complete run to 1.0 has 100 steps and 101 rows.
    const Case cases[] = {
        {FLAG_INITIALIZE_SAMPLE_TIMES, 0.0, 0.0, 0},
        {FLAG_START, 0.0, 0.0, 0},
        {FLAG_INITIALIZE_CONDITIONS, 0.0, 0.0, 0},
        {FLAG_OUTPUTS, 0.5, 0.5, 50},
        {FLAG_UPDATE, 0.5, 0.5, 50},
        {FLAG_DERIVATIVES, 0.49, 0.5, 50}, // a stage of the step from 0.49
        {FLAG_TERMINATE, 1.0, 1.0, 101},   // after a complete run
    };
    const ScopedEnv at("FAILING_BLOCK_AT", "0.5");
    for (const Case& c : cases) {
        // Set afresh in each pass and before simulate, so that the block reports from this case's
        // flag; the time above is shared by all cases.
        const ScopedEnv flag("FAILING_BLOCK_FLAG", std::to_string(c.flag));
        const RunResult r = simulate(FAILING, settingsWith("rk4", 0.01, 1.0));
        SCOPED_TRACE(c.flag);
        expectStoppedBy(r, {c.flag, "failing block: reported from flag " + std::to_string(c.flag),
                            c.earliest, c.latest, c.rows});
    }
}

// dx/dt = u - x under a ramp: with u held over each step, RK4's result is the
// exact recurrence x' - u_n = R(-h) (x - u_n), R the degree-4 Taylor polynomial.
// A host that evaluated the ramp at the stage times would be off by about h/2.
TEST(Inputs, EveryStageOfAStepSeesTheHeldInput) {
    // This ramp gives u = t, which the loop checks against each row's time.
    const auto ramp = makeInputSignal("ramp:1,0");
    const double h = 0.1;
    const RunResult r = simulate(DECAY, settingsWith("rk4", h, 1.0), ramp.get());
    ASSERT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
    // The state's own coefficient in u - x is -1, so z = -1 * h. For h = 0.1, R = 1 - 0.1 + 0.005
    // - 0.000166667 + 0.000004167 = 0.9048375.
    const double z = -h;
    const double R = 1 + z + z * z / 2 + z * z * z / 6 + z * z * z * z / 24;
    double x = 1.0;
    for (std::size_t n = 0; n < r.samples.rows(); ++n) {
        const double u = r.samples.at(n, r.samples.column("u"));
        EXPECT_DOUBLE_EQ(u, r.samples.time(n));
        // The solver and the recurrence round in different orders, so the match is close rather
        // than exact. The tolerance is still far below the h/2 = 0.05 that unheld inputs would
        // cause.
        EXPECT_NEAR(r.samples.at(n, r.samples.column("x0")), x, 1e-14) << n;
        // Moves x on to the next row, so it must come after the comparison and use this row's u.
        // From x = 1 and u = 0 it gives 0.9048375; then u = 0.1 gives about 0.828247.
        x = u + R * (x - u);
    }
}

TEST(Inputs, PortSamplesAtItsOwnPeriodAndHoldsBetween) {
    const ScopedEnv period("DECAY_BLOCK_INPUT_PERIOD", "0.2");
    const auto ramp = makeInputSignal("ramp:1,0");
    const RunResult r = simulate(DECAY, settingsWith("euler", 0.1, 0.6), ramp.get());
    ASSERT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
    // A period of 0.2 is two steps of 0.1, so each sampled value fills two rows: the row at 0.3
    // still shows the 0.2 taken at t = 0.2. The last sample falls on the stop time and fills one.
    const double expected[] = {0.0, 0.0, 0.2, 0.2, 0.4, 0.4, 0.6};
    // Equal sizes keep expected[n] within bounds in the loop below.
    ASSERT_EQ(r.samples.rows(), std::size(expected));
    for (std::size_t n = 0; n < r.samples.rows(); ++n) {
        // The tolerance allows for rounding: 6 * 0.1 is 0.6000000000000001 in doubles, not 0.6.
        EXPECT_NEAR(r.samples.at(n, r.samples.column("u")), expected[n], 1e-15) << n;
    }
}

TEST(Settings, HostRefusalsAndDefaults) {
    struct Case {
        const char* module;
        const char* inputPeriod; // DECAY_BLOCK_INPUT_PERIOD
        // Without a value the step comes from the block's discrete sample time. Decay with input
        // period 0 has none and is refused; Zavik supplies 0.001 and completes.
        std::optional<double> step;
        std::optional<double> interval;
        double stop;
        RunStatus status;
        const char* messagePart;
        bool terminated;
    };
    // A stop before the start and a step of 0 are refused before there is anything to terminate;
    // the other refusals come later and do terminate. Misfits are fractions of a step: 1.05 / 0.1
    // = 10.5 lies between 10 and 11 steps, so 1 and 1.1 are offered, and 0.25 / 0.1 = 2.5 gives
    // 0.2 and 0.3.
    const Case cases[] = {
        {DECAY, "0", std::nullopt, std::nullopt, 1.0, RunStatus::HostError,
         "no discrete sample time", true},
        {DECAY, "0.15", 0.1, std::nullopt, 1.0, RunStatus::HostError,
         "input port 0 sample time does not fit the step", true},
        {DECAY, "-1", 0.1, std::nullopt, 1.0, RunStatus::ModuleError, "input port 0 sample time",
         true},
        {DECAY, "0", 0.1, 0.15, 1.0, RunStatus::HostError, "not a whole number of steps", true},
        {DECAY, "0", 0.1, std::nullopt, -1.0, RunStatus::HostError, "before the start", false},
        {DECAY, "0", 0.0, std::nullopt, 1.0, RunStatus::HostError, "greater than 0", false},
        {DECAY, "0", 0.1, std::nullopt, 1.05, RunStatus::HostError,
         "the stop time 1.05 is not a whole number of steps of 0.1 from the start 0; the nearest "
         "are 1 and 1.1",
         true},
        {DECAY, "0", 0.1, 0.25, 1.0, RunStatus::HostError, "; the nearest are 0.2 and 0.3", true},
        {DECAY, "0", 0.1, 1e300, 1.0, RunStatus::HostError,
         "the output interval 1e+300 is more steps of 0.1 than this host takes (at most 1e+15)",
         true},
        {ZAVIK, "0", std::nullopt, 0.01, 0.1, RunStatus::Completed, "", true},
    };
    for (const Case& c : cases) {
        const ScopedEnv period("DECAY_BLOCK_INPUT_PERIOD", c.inputPeriod);
        RunSettings settings;
        settings.step = c.step;
        settings.outputInterval = c.interval;
        settings.stop = c.stop;
        const RunResult r = simulate(c.module, settings);
        SCOPED_TRACE(c.messagePart);
        EXPECT_EQ(r.outcome.status, c.status) << r.outcome.message;
        EXPECT_NE(r.outcome.message.find(c.messagePart), std::string::npos) << r.outcome.message;
        EXPECT_EQ(r.outcome.terminated, c.terminated);
    }
}

// Times are t0 + n*h, never a running sum, also at an output interval above the step.
TEST(TimeGrid, SampleTimesAreStartPlusWholeStepsTimesStep) {
    RunSettings settings;
    settings.start = 0.3;
    settings.stop = 1.3;
    settings.outputInterval = 0.01;
    const RunResult r = simulate(ZAVIK, settings);
    ASSERT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
    // The step is left to the block, 0.001, so the span of 1.0 is 1000 steps. One sample every 10
    // steps makes 100, plus the one at the start.
    ASSERT_EQ(r.samples.rows(), 101u);
    for (std::size_t i = 0; i < r.samples.rows(); ++i) {
        // Compared exactly, so the expected value is built from whole steps as the host does it.
        // Row i is step 10 * i; writing i * 0.01 instead could round differently.
        EXPECT_EQ(r.samples.time(i), 0.3 + static_cast<double>(10 * i) * 0.001) << i;
    }
}

// An output interval that does not divide the span still ends with the final time.
TEST(TimeGrid, TheFinalTimeIsAlwaysRecorded) {
    RunSettings settings;
    settings.stop = 0.1;
    settings.outputInterval = 0.03;
    const RunResult r = simulate(ZAVIK, settings);
    ASSERT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
    // Rows fall at 0, 0.03, 0.06 and 0.09, and the stop time adds a fifth, only 10 steps after the
    // fourth instead of 30.
    ASSERT_EQ(r.samples.rows(), 5u);
    EXPECT_EQ(r.samples.time(3), 0.09);
    EXPECT_EQ(r.samples.time(4), 0.1);
    // The plan's count must include that extra final row, to agree with what is recorded.
    EXPECT_EQ(r.plan.samples, 5);
}

} // namespace
