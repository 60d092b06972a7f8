// The step loop's two ways of calling the block (the flag protocol, the
// record's method slots) and the one call frame it holds open around them.
#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>

#include "mx/mx_host.h"
#include "run_support.h"

namespace {

constexpr CallPath PATHS[] = {CallPath::Flags, CallPath::Slots};

const char* nameOf(CallPath path) {
    return path == CallPath::Flags ? "flags" : "slots";
}

// Counts the calls that reach the record's outputs slot, then forwards them to
// the function the first call installed there.
struct SlotCounter {
    static inline TaskMethod installed = nullptr;
    static inline int calls = 0;
    static void outputs(simstruct* S, std::int32_t taskId) {
        ++calls;
        installed(S, taskId);
    }
};

struct PathRun {
    RunOutcome outcome;
    MemoryRecorder samples;
    CallLog calls;
    int slotCalls = 0;
};

PathRun runWith(CallPath path, const char* solver, InputSignal& input) {
    const Module module(ZAVIK);
    Simulation sim(module, "Zavik_sf");
    PathRun run;
    sim.setInput(&input);
    sim.addObserver(&run.samples);
    sim.setTrace(&run.calls);
    // Once the first call has filled the slots, route outputs through the counter.
    sim.setPlanListener([&sim](const RunPlan&) {
        modelMethods& m = sim.block().record().modelMethods;
        SlotCounter::installed = m.mdlOutputs;
        m.mdlOutputs = SlotCounter::outputs;
    });
    SlotCounter::calls = 0;
    RunSettings settings = settingsWith(solver, 0.001, 0.5);
    settings.calls = path;
    run.outcome = sim.run(settings);
    run.slotCalls = SlotCounter::calls;
    return run;
}

TEST(CallPaths, SlotsAndFlagsGiveTheSameBitsWithEverySolver) {
    const auto input = makeInputSignal("chirp:1,20,0.5");
    for (const SolverInfo& solver : solverTable()) {
        SCOPED_TRACE(solver.name);
        const PathRun flags = runWith(CallPath::Flags, solver.name, *input);
        const PathRun slots = runWith(CallPath::Slots, solver.name, *input);
        ASSERT_EQ(flags.outcome.status, RunStatus::Completed) << flags.outcome.message;
        ASSERT_EQ(slots.outcome.status, RunStatus::Completed) << slots.outcome.message;
        // Flag 104 runs the model's own outputs; only the slot path uses the slot.
        EXPECT_EQ(flags.slotCalls, 0);
        EXPECT_EQ(slots.slotCalls, 501);
        EXPECT_EQ(flags.calls.flags, slots.calls.flags);
        EXPECT_EQ(flags.calls.times, slots.calls.times);
        ASSERT_EQ(flags.samples.rows(), 501u);
        ASSERT_EQ(slots.samples.rows(), 501u);
        const std::size_t columns = flags.samples.columns().size();
        std::size_t differing = 0;
        for (std::size_t row = 0; row < 501; ++row) {
            for (std::size_t column = 0; column < columns; ++column) {
                differing += std::bit_cast<std::uint64_t>(flags.samples.at(row, column)) !=
                             std::bit_cast<std::uint64_t>(slots.samples.at(row, column));
            }
        }
        EXPECT_EQ(differing, 0u);
        // The run moves the state: a comparison of zeros would prove nothing.
        EXPECT_NE(flags.samples.at(500, flags.samples.column("y")), 0.0);
    }
}

// A block that ends a step method with an error through mexErrMsgTxt ends the
// loop at once, whichever way it is called; the run reports it as that call's
// error and still terminates the block.
TEST(CallPaths, AnErrorFromAStepMethodStopsTheRunAndTerminates) {
    struct Case {
        std::int32_t flag;
        double earliest, latest;
        std::size_t rows;
    };
    const Case cases[] = {
        {FLAG_OUTPUTS, 0.5, 0.5, 50},
        {FLAG_UPDATE, 0.5, 0.5, 50},
        {FLAG_DERIVATIVES, 0.49, 0.5, 50},
    };
    const ScopedEnv at("FAILING_BLOCK_AT", "0.5");
    const ScopedEnv throughMex("FAILING_BLOCK_MEX_ERROR", "1");
    for (const CallPath path : PATHS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(path)) + " " + std::to_string(c.flag));
            const ScopedEnv flag("FAILING_BLOCK_FLAG", std::to_string(c.flag));
            RunSettings settings = settingsWith("rk4", 0.01, 1.0);
            settings.calls = path;
            const RunResult r = simulate(FAILING, settings);
            expectStoppedBy(r, {c.flag,
                                "failing block: mexErrMsgTxt from flag " + std::to_string(c.flag),
                                c.earliest, c.latest, c.rows});
        }
    }
}

// Takes call memory at every sample, as a module's call may, and throws at the tenth.
struct ThrowingRecorder final : SampleObserver {
    int samples = 0;
    void begin(const RunPlan&) override {}
    void sample(double, std::span<const double>) override {
        mxCalloc(1, sizeof(double));
        if (++samples == 10) {
            throw std::runtime_error("recorder full");
        }
    }
};

// An exception from a recorder inside the loop's call frame: the run fails as
// the host's own failure, terminates the block, and the frame is closed on the
// way out, so the call memory taken in it is given back.
TEST(CallPaths, ARecordersExceptionEndsTheRunAndClosesTheFrame) {
    const Module module(ZAVIK);
    for (const CallPath path : PATHS) {
        SCOPED_TRACE(nameOf(path));
        const std::size_t mark = mxhostCallocMark();
        Simulation sim(module, "Zavik_sf");
        ThrowingRecorder recorder;
        sim.addObserver(&recorder);
        RunSettings settings = settingsWith("euler", 0.001, 1.0);
        settings.calls = path;
        const RunOutcome outcome = sim.run(settings);
        EXPECT_EQ(outcome.status, RunStatus::HostError);
        EXPECT_EQ(outcome.message, "the host failed: recorder full");
        EXPECT_TRUE(outcome.terminated);
        EXPECT_EQ(sim.block().record().userData, nullptr);
        EXPECT_EQ(mxhostCallocMark(), mark);
    }
}

} // namespace
