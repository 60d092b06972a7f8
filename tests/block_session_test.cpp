// The block session that every host drives: its steps come out the same however
// a host splits them into runs of steps (as an FMU does, one communication
// step at a time), a block that reported takes no further call, and terminate runs once.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "run_support.h"
#include "sim/all_finite.h"
#include "sim/block_session.h"

namespace {

// Every recorded sample, value by value, with its time.
struct Rows final : SampleObserver {
    std::vector<double> values;
    void begin(const RunPlan&) override {}
    void sample(double time, std::span<const double> sample) override {
        values.push_back(time);
        values.insert(values.end(), sample.begin(), sample.end());
    }
};

struct Stepped {
    CallLog calls;
    Rows rows;
    RunOutcome outcome;
};

// A unit step response of the module, advanced by each count of steps in
// `runs` in turn, then the rest of the last step and terminate.
Stepped stepInRuns(const char* solver, CallPath path, const std::vector<std::int64_t>& runs) {
    const Module module(ZAVIK);
    Stepped out;
    BlockSession session(module, "Zavik_sf");
    session.setTrace(&out.calls);
    session.setRecorder(&out.rows);
    EXPECT_TRUE(session.open().ok());
    session.inputValues(0)[0] = 1.0;
    StepSettings settings;
    settings.solver = findSolver(solver);
    settings.step = 0.001;
    settings.calls = path;
    EXPECT_TRUE(session.start(settings).ok());
    EXPECT_TRUE(session.initialConditions().ok());
    out.outcome = session.enter();
    for (const std::int64_t steps : runs) {
        if (out.outcome.ok()) {
            out.outcome = session.advance(steps);
        }
    }
    if (out.outcome.ok()) {
        out.outcome = session.finish();
    }
    session.terminate();
    return out;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) {
            return false;
        }
    }
    return true;
}

TEST(BlockSession, StepsAreTheSameHoweverTheyAreSplitIntoRuns) {
    for (const char* solver : {"euler", "rk4", "dormand-prince"}) {
        for (const CallPath path : {CallPath::Flags, CallPath::Slots}) {
            SCOPED_TRACE(std::string(solver) + (path == CallPath::Flags ? " flags" : " slots"));
            const Stepped whole = stepInRuns(solver, path, {1200});
            const Stepped split = stepInRuns(solver, path, {1, 1, 7, 0, 1023, 1, 167});
            ASSERT_TRUE(whole.outcome.ok()) << whole.outcome.message;
            ASSERT_TRUE(split.outcome.ok()) << split.outcome.message;
            EXPECT_EQ(whole.outcome.stepsTaken, 1200);
            EXPECT_EQ(split.outcome.stepsTaken, 1200);
            EXPECT_EQ(whole.calls.flags, split.calls.flags);
            EXPECT_TRUE(sameBits(whole.calls.times, split.calls.times));
            EXPECT_EQ(whole.rows.values.size(), 1201u * 5u); // time, u, y, x0, x1
            EXPECT_TRUE(sameBits(whole.rows.values, split.rows.values));
            EXPECT_EQ(whole.calls.flags.back(), FLAG_TERMINATE);
        }
    }
}

TEST(BlockSession, ABlockThatReportedTakesNoFurtherCall) {
    const ScopedEnv flag("FAILING_BLOCK_FLAG", "104");
    const ScopedEnv at("FAILING_BLOCK_AT", "0.5");
    const Module module(FAILING);
    CallLog calls;
    {
        BlockSession session(module, "failing_block");
        session.setTrace(&calls);
        ASSERT_TRUE(session.open().ok());
        StepSettings settings;
        settings.solver = findSolver("rk4");
        settings.step = 0.1;
        ASSERT_TRUE(session.start(settings).ok());
        ASSERT_TRUE(session.initialConditions().ok());
        ASSERT_TRUE(session.enter().ok());
        const RunOutcome failed = session.advance(10);
        ASSERT_EQ(failed.status, RunStatus::ModuleError);
        ASSERT_TRUE(failed.report.has_value());
        EXPECT_EQ(failed.report->flag, FLAG_OUTPUTS);
        EXPECT_EQ(failed.stepsTaken, 5);
        const std::size_t made = calls.flags.size();
        const RunOutcome again = session.advance(1);
        EXPECT_EQ(again.status, RunStatus::ModuleError);
        EXPECT_EQ(again.message, failed.message);
        EXPECT_EQ(calls.flags.size(), made);
        EXPECT_FALSE(session.terminate().has_value());
        EXPECT_FALSE(session.terminate().has_value()); // once only
    }
    // The session's end adds no second terminate.
    EXPECT_EQ(std::count(calls.flags.begin(), calls.flags.end(), FLAG_TERMINATE), 1);
    EXPECT_EQ(calls.flags.back(), FLAG_TERMINATE);
}

TEST(BlockSession, TerminatesWhenItGoesOnceTheFirstCallWentThrough) {
    const Module module(ZAVIK);
    CallLog opened;
    {
        BlockSession session(module, "Zavik_sf");
        session.setTrace(&opened);
        ASSERT_TRUE(session.open().ok());
    }
    EXPECT_EQ(opened.flags,
              (std::vector<std::int32_t>{0, FLAG_INITIALIZE_SAMPLE_TIMES, FLAG_TERMINATE}));
    // Named otherwise, the block refuses its first call; nothing is left to end.
    CallLog refused;
    {
        BlockSession session(module, "other");
        session.setTrace(&refused);
        EXPECT_EQ(session.open().status, RunStatus::ModuleError);
    }
    EXPECT_EQ(refused.flags, (std::vector<std::int32_t>{0}));
}

// The sample's test finds a NaN or ±inf wherever it stands, and calls huge,
// tiny and signed-zero values finite.
TEST(SampleTests, TheTestFindsJustTheNonFiniteValues) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double big = std::numeric_limits<double>::max();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        std::vector<double> values;
        bool finite;
    };
    const std::vector<Case> cases = {
        {{}, true},
        {{1.0, -2.0, 0.5, -0.0}, true},
        {{tiny, -tiny, 0.0, 1e308}, true},
        {{big, big, -big}, true},
        {{nan, 0.0, 0.0, 0.0}, false},
        {{0.0, -nan, 0.0}, false},
        {{0.0, 0.0, inf, 0.0}, false},
        {{0.0, 0.0, 0.0, -inf}, false},
        {{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}, true},
        {{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, inf, 8.0}, false},
        {{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 0.0, nan, 0.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_EQ(allFinite(c.values), c.finite);
    }
}

} // namespace
