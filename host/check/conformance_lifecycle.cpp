// Checks of a simulation's life. The protocol's: start and terminate in pairs,
// with steps between, and no heap left behind. The block's own: the whole
// lifecycle with the outputs and derivatives of its equations at every step,
// start refused for the wrong solver, start and terminate repeated with its
// checksum, and outputs in the states where they must write nothing.
#include <cmath>
#include <limits>

#include "check/non_finite_outputs.h"
#include "conformance_checks.h"
#include "heap_in_use.h"
#include "model_equations.h"
#include "sim/message_text.h"

namespace conformance {
namespace {

constexpr int LIFECYCLE_STEPS = 1000;
// This value is planted in the output before a call that must not write. Finding the same bits
// afterwards is the evidence that nothing was written, so it must differ from what the equations
// give for the states used, modelOutput(2.0, 0.5).
constexpr double UNTOUCHED = 42.0;
// Planted in the checksum slots before a start. A refused start must leave it in all of them, and
// an accepted start must replace it with the model's words.
constexpr std::int32_t CHECKSUM_SENTINEL = 0x5A5A5A5A;

// Returns a reference into the record, so callers can both plant a value and read the result. It
// needs a block with at least one output port that has at least one element.
double& output(HostBlock& block) {
    return block.record().outputPorts[0].signal[0];
}

// Relies on the checksum words lying next to each other in sizes, beginning at SIZES_CHECKSUM_0.
void markChecksumSlots(HostBlock& block, std::int32_t value) {
    for (int i = 0; i < SIZES_CHECKSUM_COUNT; ++i) {
        block.record().sizes[SIZES_CHECKSUM_0 + i] = value;
    }
}

// Returns a copy, so words read after one start stay as they were when a later round marks or
// rewrites the slots.
std::array<std::int32_t, SIZES_CHECKSUM_COUNT> checksumSlots(const HostBlock& block) {
    std::array<std::int32_t, SIZES_CHECKSUM_COUNT> words{};
    for (int i = 0; i < SIZES_CHECKSUM_COUNT; ++i) {
        words[static_cast<std::size_t>(i)] = block.record().sizes[SIZES_CHECKSUM_0 + i];
    }
    return words;
}

// The checksum the model writes at every successful start, as the record holds it.
std::array<std::int32_t, SIZES_CHECKSUM_COUNT> modelChecksum() {
    // The casts give the constants the element type of the sizes array, so the result compares
    // directly with what checksumSlots returns.
    return {
        static_cast<std::int32_t>(MODEL_CHECKSUM_0), static_cast<std::int32_t>(MODEL_CHECKSUM_1),
        static_cast<std::int32_t>(MODEL_CHECKSUM_2), static_cast<std::int32_t>(MODEL_CHECKSUM_3)};
}

// Runs one flag and fails unless it made no report.
std::optional<Verdict> callClean(HostBlock& block, std::int32_t flag,
                                 std::optional<double> time = std::nullopt) {
    // An empty result means "carry on". The error status is not cleared here first, so a caller
    // that has just provoked a report must clear it itself, as startUnderSolver does before
    // terminate. The time is not passed to the block; it only goes into the verdict.
    block.callFlag(flag);
    if (block.errorStatus() != nullptr) {
        return failAt(flag,
                      fmt::format("flag {} reported {}", flag, quotedMessage(block.errorStatus())),
                      time);
    }
    return std::nullopt;
}

// ---- Start and terminate in pairs (the protocol's) ---------------------------

constexpr int PAIRED_RUNS = 201;
// Steps in each paired run. They are few because the run is repeated PAIRED_RUNS times; the long
// run over the equations is wholeLifecycle.
constexpr int PAIRED_STEPS = 10;
// What the heap may grow by over the runs after the first: a leak of one small
// block a run grows it by more than 200 * 16 bytes.
constexpr std::size_t HEAP_SLACK = 1024;

// One run as a host makes it, calling the optional methods the block filled:
// sample times, start, initial conditions, steps of outputs, update and
// derivatives under a unit input, terminate. None may report.
std::optional<Verdict> pairedRun(HostBlock& block, double step) {
    // The method pointers filled in the record decide which calls follow: a null one means the
    // block does not offer that method, and its flag is skipped. Sample times, outputs and
    // terminate are called without such a test.
    const modelMethods& mm = block.record().modelMethods;
    if (auto v = callClean(block, FLAG_INITIALIZE_SAMPLE_TIMES, 0.0)) {
        return v;
    }
    if (mm.mdlStart != nullptr) {
        if (auto v = callClean(block, FLAG_START, 0.0)) {
            return v;
        }
    }
    if (mm.mdlInitializeConditions != nullptr) {
        if (auto v = callClean(block, FLAG_INITIALIZE_CONDITIONS, 0.0)) {
            return v;
        }
    }
    // Every element of every input port is set, whatever the number of ports and their widths, so
    // this run needs no knowledge of the model behind the block.
    for (int p = 0; p < block.numInputPorts(); ++p) {
        std::fill_n(block.inputValues(p), block.inputWidth(p), 1.0);
    }
    // Both conditions are needed: a block may offer the method and yet have no continuous states
    // to integrate.
    const bool derivatives = mm.mdlDerivatives != nullptr && block.numContStates() > 0;
    for (int n = 0; n < PAIRED_STEPS; ++n) {
        // The time is multiplied out from the step number instead of summed, so rounding errors do
        // not pile up over the run.
        const double t = n * step;
        if (auto v = callClean(block, FLAG_OUTPUTS, t)) {
            return v;
        }
        if (mm.mdlUpdate != nullptr) {
            if (auto v = callClean(block, FLAG_UPDATE, t)) {
                return v;
            }
        }
        if (derivatives) {
            if (auto v = callClean(block, FLAG_DERIVATIVES, t)) {
                return v;
            }
            // A forward Euler step: with a step of 0.001 and a derivative of 2, a state moves by
            // 0.002. All derivatives were computed by the call above, before any state changes, so
            // the order of the states does not matter.
            for (int i = 0; i < block.numContStates(); ++i) {
                block.states()[i] = block.states()[i] + step * block.derivatives()[i];
            }
        }
    }
    // Terminate comes one step after the last outputs: ten steps run at times 0 to 9 * step, and
    // the run ends at 10 * step. Its outcome is the verdict of the whole run.
    return callClean(block, FLAG_TERMINATE, PAIRED_STEPS * step);
}

Verdict startTerminatePaired(const Context& context) {
    const double step = hostStep(context);
    // The first run and all the later ones share this one block, so whatever a terminate leaves on
    // the record is met by the next start.
    return withPreparedBlock(context, [step](HostBlock& block) -> Verdict {
        if (auto v = pairedRun(block, step)) {
            return *v;
        }
        // After the first run, whose allocations may stay (caches, constants).
        const std::optional<std::size_t> before = heapInUse();
        // Counting starts at 1 because the first run was made above, which leaves 200 measured
        // runs. The message adds 1 so that runs are numbered from 1 for the reader.
        for (int run = 1; run < PAIRED_RUNS; ++run) {
            if (auto v = pairedRun(block, step)) {
                v->detail = fmt::format("run {}: {}", run + 1, v->detail);
                return *v;
            }
        }
        const std::optional<std::size_t> after = heapInUse();
        // Without a heap count at both ends this test is skipped and only the reports decide. The
        // sizes are unsigned, so the slack is added to the earlier figure: a plain difference
        // would wrap to a huge number if the heap had shrunk. A 16-byte leak in each run adds at
        // least 3200 bytes, well over the slack of 1024.
        if (before && after && *after > *before + HEAP_SLACK) {
            return fail(fmt::format("{} runs after the first left {} bytes more on the heap",
                                    PAIRED_RUNS - 1, *after - *before));
        }
        return pass();
    });
}

// ---- The whole lifecycle ---------------------------------------------------

Verdict wholeLifecycle(const Context& context) {
    return withPreparedBlock(context, [](HostBlock& block) -> Verdict {
        // The order matters: the initial conditions and the steps below belong to a started block,
        // and the storage test after this loop needs the start to have run.
        for (const std::int32_t flag :
             {FLAG_INITIALIZE_SAMPLE_TIMES, FLAG_START, FLAG_INITIALIZE_CONDITIONS}) {
            if (auto v = callClean(block, flag, 0.0)) {
                return *v;
            }
        }
        // Comparing vectors checks the number of entries as well as the values, so a block with
        // one sample time, or three, fails here too. The values must match exactly.
        if (block.sampleTimes() !=
                std::vector<double>{MODEL_SAMPLE_PERIOD_0, MODEL_SAMPLE_PERIOD_1} ||
            block.offsetTimes() != std::vector<double>{MODEL_SAMPLE_OFFSET, MODEL_SAMPLE_OFFSET}) {
            return failAt(FLAG_INITIALIZE_SAMPLE_TIMES,
                          fmt::format("flag 101: expected sample times ({}, {}) with offsets "
                                      "({}, {})",
                                      MODEL_SAMPLE_PERIOD_0, MODEL_SAMPLE_PERIOD_1,
                                      MODEL_SAMPLE_OFFSET, MODEL_SAMPLE_OFFSET),
                          0.0);
        }
        if (block.record().userData == nullptr) {
            return failAt(FLAG_START, "flag 117: the start made no storage", 0.0);
        }
        // This points at the block's own state vector, so the Euler step at the end of the loop
        // changes what the block sees at its next call.
        double* x = block.states();
        block.inputValues(0)[0] = 1.0; // a unit step
        for (int n = 0; n < LIFECYCLE_STEPS; ++n) {
            const double t = n * MODEL_FIXED_STEP_SIZE;
            // The expected output is taken from the states before any flag runs, so a call that
            // altered the states could not alter the expectation with them.
            const double expectedY = modelOutput(x[0], x[1]);
            // Outputs and derivatives are compared only after all three calls, so the output must
            // also survive update and derivatives unchanged.
            for (const std::int32_t flag : {FLAG_OUTPUTS, FLAG_UPDATE, FLAG_DERIVATIVES}) {
                if (auto v = callClean(block, flag, t)) {
                    return *v;
                }
            }
            // There is no tolerance: the block must round exactly as modelOutput does. A small
            // difference would otherwise feed unseen into a long run.
            if (!sameBits(output(block), expectedY)) {
                return failAt(
                    FLAG_OUTPUTS,
                    fmt::format("flag 104: y = {}, expected {}", output(block), expectedY), t);
            }
            // The 1.0 is the unit step written to the input before the loop; the two must be
            // changed together.
            const double dx[2] = {modelSlope0(1.0, x[0], x[1]), modelSlope1(x[0])};
            const double* got = block.derivatives();
            if (!sameBits(got[0], dx[0]) || !sameBits(got[1], dx[1])) {
                return failAt(FLAG_DERIVATIVES,
                              fmt::format("flag 106: derivatives ({}, {}), expected ({}, {})",
                                          got[0], got[1], dx[0], dx[1]),
                              t);
            }
            // Both states advance from derivatives computed with the old pair, so the new x[0]
            // does not leak into the change of x[1].
            x[0] = x[0] + MODEL_FIXED_STEP_SIZE * got[0];
            x[1] = x[1] + MODEL_FIXED_STEP_SIZE * got[1];
        }
        // With the model step of 0.001 the run covers 1000 * 0.001 = 1 unit of time.
        const double end = LIFECYCLE_STEPS * MODEL_FIXED_STEP_SIZE;
        if (auto v = callClean(block, FLAG_TERMINATE, end)) {
            return *v;
        }
        // Terminate must reset the pointer as well as release the storage, because a later start
        // or terminate on the same record looks at userData again.
        if (block.record().userData != nullptr) {
            return failAt(FLAG_TERMINATE, "flag 107: the storage is still on userData", end);
        }
        return pass(end);
    });
}

// ---- Start under the wrong solver ------------------------------------------

struct SolverCase {
    // Becomes the end of the check's name, for example "start.refuses-step-0.002", so it must be
    // unique among the cases.
    const char* name;
    double step;
    // Zero stands for a fixed-step solver, and any other value for a variable-step one.
    std::int32_t variableStep;
    const char* report; // null: start accepts the solver
};

// Moves up by the given number of neighbouring doubles. Stepping towards 1.0 goes upwards because
// the model step is below 1. Near 0.001 neighbours are 2^-62 apart, about 2.2e-19, and the
// tolerance of 100 eps * 0.001 is about 2.2e-17, or 102 such steps. So 50 steps fall inside it and
// 150 outside.
double stepsFromModelStep(int ulps) {
    double step = MODEL_FIXED_STEP_SIZE;
    for (int i = 0; i < ulps; ++i) {
        step = std::nextafter(step, 1.0);
    }
    return step;
}

// 0.001 ± 100 eps · 0.001 is about ±100 units in the last place of 0.001.
const std::vector<SolverCase>& solverCases() {
    // The vector is static because addLifecycleChecks stores references to its elements in the
    // checks, which run later; it must not be changed once built. The NaN row expects acceptance:
    // ordered comparisons with NaN are false, so a test of the form "difference above tolerance"
    // does not refuse it.
    static const std::vector<SolverCase> cases = {
        {"step-0.002", 2 * MODEL_FIXED_STEP_SIZE, 0, MSG_STEP_SIZE},
        {"step-0", 0.0, 0, MSG_STEP_SIZE},
        {"step-inf", std::numeric_limits<double>::infinity(), 0, MSG_STEP_SIZE},
        {"step-above-tolerance", stepsFromModelStep(150), 0, MSG_STEP_SIZE},
        {"variable-step", MODEL_FIXED_STEP_SIZE, 1, MSG_VARIABLE_STEP},
        {"step-within-tolerance", stepsFromModelStep(50), 0, nullptr},
        {"step-nan", std::numeric_limits<double>::quiet_NaN(), 0, nullptr},
    };
    return cases;
}

Verdict startUnderSolver(const Context& context, const SolverCase& c) {
    return withPreparedBlock(context, [&c](HostBlock& block) -> Verdict {
        // The solver settings and the sentinel must be in place before the start, which is the
        // call that judges the one and may overwrite the other.
        block.runInfo().fixedStepSize = c.step;
        block.runInfo().variableStepSolver = c.variableStep;
        markChecksumSlots(block, CHECKSUM_SENTINEL);
        block.callFlag(FLAG_START);
        if (auto v = expectReport(block, c.report, FLAG_START)) {
            return *v;
        }
        // A refusal must leave no trace but its report: no storage, and not a single checksum word
        // changed. An accepted start must have made its storage.
        const bool refused = c.report != nullptr;
        if (refused) {
            if (block.record().userData != nullptr) {
                return fail("flag 117: a refused start left storage on userData");
            }
            for (const std::int32_t word : checksumSlots(block)) {
                if (word != CHECKSUM_SENTINEL) {
                    return fail("flag 117: a refused start wrote the checksum slots");
                }
            }
        } else if (block.record().userData == nullptr) {
            return fail("flag 117: the start made no storage");
        }
        // The report of a refused start would otherwise still be set, and callClean would blame
        // terminate for it.
        block.clearErrorStatus();
        // Terminate is called after a refused start too, where userData is null: it must cope with
        // having nothing to free and make no report.
        if (auto v = callClean(block, FLAG_TERMINATE)) {
            return *v;
        }
        if (block.record().userData != nullptr) {
            return failAt(FLAG_TERMINATE, "flag 107: the storage is still on userData");
        }
        return pass();
    });
}

// ---- Start and terminate, again and again ----------------------------------

Verdict startTerminateRepeated(const Context& context) {
    return withPreparedBlock(context, [](HostBlock& block) -> Verdict {
        std::optional<std::array<std::int32_t, SIZES_CHECKSUM_COUNT>> first;
        for (int round = 0; round < 3; ++round) {
            // The slots are marked anew in each round. Without this, the words written in round 0
            // would still be there in round 1 and would hide a start that wrote nothing.
            markChecksumSlots(block, CHECKSUM_SENTINEL);
            if (auto v = callClean(block, FLAG_START)) {
                return *v;
            }
            if (block.record().userData == nullptr) {
                return fail(fmt::format("flag 117, round {}: the start made no storage", round));
            }
            const auto words = checksumSlots(block);
            if (words != modelChecksum()) {
                return fail(fmt::format("flag 117, round {}: the checksum slots do not hold the "
                                        "model's checksum",
                                        round));
            }
            if (!first) {
                first = words;
            } else if (words != *first) {
                return fail(fmt::format("flag 117, round {}: a different checksum", round));
            }
            // The second terminate finds userData already null. It must neither report nor bring a
            // pointer back, and the next round's start must work after it.
            for (int terminate = 0; terminate < 2; ++terminate) {
                if (auto v = callClean(block, FLAG_TERMINATE)) {
                    return *v;
                }
                if (block.record().userData != nullptr) {
                    return failAt(
                        FLAG_TERMINATE,
                        fmt::format("flag 107, round {}: the storage is still on userData", round));
                }
            }
        }
        return pass();
    });
}

// ---- Outputs without storage -----------------------------------------------

// Calls outputs on a record whose state asks for y = modelOutput(2, 0.5) and
// fails if anything was written.
std::optional<Verdict> outputsWriteNothing(HostBlock& block, const char* when) {
    // The states are set on each call, so the result does not depend on what earlier calls left in
    // them. They also remain set afterwards, which outputsFollowTheirGates uses.
    block.states()[0] = 2.0;
    block.states()[1] = 0.5;
    output(block) = UNTOUCHED;
    // After a refused start the record still holds that report. It is cleared so that the test
    // below sees only what the outputs call reports, which must be nothing: a closed gate is not
    // an error.
    block.clearErrorStatus();
    block.callFlag(FLAG_OUTPUTS);
    if (auto v = expectReport(block, nullptr, FLAG_OUTPUTS)) {
        return v;
    }
    if (!sameBits(output(block), UNTOUCHED)) {
        return fail(fmt::format("flag 104 {} wrote {} to the output", when, output(block)));
    }
    return std::nullopt;
}

// No start is made here, so outputs must notice the lack of storage by itself.
Verdict outputsBeforeStart(const Context& context) {
    return withPreparedBlock(context, [](HostBlock& block) -> Verdict {
        if (auto v = outputsWriteNothing(block, "before any start")) {
            return *v;
        }
        return pass();
    });
}

Verdict outputsAfterRefusedStart(const Context& context) {
    return withPreparedBlock(context, [](HostBlock& block) -> Verdict {
        // This is the step that the "step-0.002" case expects to be refused. That case checks the
        // report; here only the effect on later outputs counts, and outputsWriteNothing clears the
        // report.
        block.runInfo().fixedStepSize = 2 * MODEL_FIXED_STEP_SIZE;
        block.callFlag(FLAG_START);
        if (auto v = outputsWriteNothing(block, "after a refused start")) {
            return *v;
        }
        return pass();
    });
}

// The storage a start leaves when its second allocation fails: a zeroed
// modelData whose word 0 is null. The host builds that state itself, because it
// cannot make the module's allocator fail, and takes it back afterwards.
Verdict outputsWithPartialStorage(const Context& context) {
    return withPreparedBlock(context, [](HostBlock& block) -> Verdict {
        // The storage lives on this function's stack, so the block may only borrow it. No
        // terminate may run while userData points to it, since that would try to free memory that
        // did not come from the allocator.
        modelData partial{};
        block.record().userData = &partial;
        // The verdict is kept instead of returned at once, so that the pointer is taken back on
        // failure as well as on success, before partial goes out of scope.
        auto verdict = outputsWriteNothing(block, "with partial storage");
        block.record().userData = nullptr;
        if (verdict) {
            return *verdict;
        }
        return pass();
    });
}

Verdict outputsFollowTheirGates(const Context& context) {
    return withPreparedBlock(context, [](HostBlock& block) -> Verdict {
        // A full start comes first, so that missing storage cannot be the reason why the outputs
        // below stay unwritten.
        if (auto v = callClean(block, FLAG_START)) {
            return *v;
        }
        block.record().sizes[SIZES_HOST_INT_ARG] = TASK_ID_MINOR;
        if (auto v = outputsWriteNothing(block, "for task -2")) {
            return *v;
        }
        // The task is set back before the sample hit is removed, so that only one gate is closed
        // at a time and each is shown to hold on its own.
        block.record().sizes[SIZES_HOST_INT_ARG] = 0;
        block.sampleHits()[0] = 0;
        if (auto v = outputsWriteNothing(block, "without a sample hit")) {
            return *v;
        }
        block.sampleHits()[0] = -1; // any non-zero value is a hit
        // Now both gates are open. The states are still 2.0 and 0.5, and the output still holds
        // UNTOUCHED from the last call, so the expected value can only come from a fresh write.
        // This also shows that the earlier silence was due to the gates.
        if (auto v = callClean(block, FLAG_OUTPUTS)) {
            return *v;
        }
        const double expected = modelOutput(2.0, 0.5);
        if (output(block) != expected) {
            return fail(fmt::format("flag 104 with sample hit -1: y = {}, expected {}",
                                    output(block), expected));
        }
        return pass();
    });
}

// ---- Non-finite outputs ----------------------------------------------------

Verdict nonFiniteOutputsFlagged(const Context& context) {
    return withPreparedBlock(context, [](HostBlock& block) -> Verdict {
        if (auto v = callClean(block, FLAG_START)) {
            return *v;
        }
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        // The states and whether the output they lead to is non-finite. The flag describes the
        // output, not the states: in the third case both states are finite, but 1000 * 2^1020 is
        // about 2^1030, beyond the largest double, just under 2^1024.
        struct Case {
            double x0, x1;
            bool nonFinite;
        };
        // 0.0 * inf is NaN; 1000 * 2^1020 overflows; -0.0 is finite.
        const Case cases[] = {{inf, 0.5, true},
                              {nan, 0.5, true},
                              {0.0, std::ldexp(1.0, 1020), true},
                              {-1.0, -0.0, false},
                              {2.0, 0.5, false}};
        for (const Case& c : cases) {
            block.states()[0] = c.x0;
            block.states()[1] = c.x1;
            if (auto v = callClean(block, FLAG_OUTPUTS)) {
                return *v;
            }
            const double expected = modelOutput(block.states()[0], block.states()[1]);
            // Two NaNs count as equal here even if their bits differ, since the sign and payload
            // of a NaN are not fixed by the arithmetic. All other values, infinities and signed
            // zeros included, must match bit for bit.
            if (!sameBits(output(block), expected) &&
                !(std::isnan(output(block)) && std::isnan(expected))) {
                return fail(fmt::format("flag 104 with states ({}, {}): y = {}, expected {}", c.x0,
                                        c.x1, output(block), expected));
            }
            const bool flagged = firstNonFiniteOutput(block).has_value();
            // Both directions fail: a non-finite output that is missed, and a finite one that is
            // flagged.
            if (flagged != c.nonFinite) {
                return fail(fmt::format("states ({}, {}): y = {} was {}flagged as non-finite", c.x0,
                                        c.x1, output(block), flagged ? "" : "not "));
            }
        }
        return pass();
    });
}

} // namespace

void addLifecycleChecks(std::vector<Check>& checks) {
    // This check is added without a scope of its own, as it uses no equation or constant of the
    // model. The others are marked CheckScope::Block because they test this block's own behaviour.
    checks.push_back({"start-terminate.paired",
                      fmt::format("{} runs on one record (sample times, start, initial "
                                  "conditions, {} steps, terminate) make no report, and those "
                                  "after the first leave the heap as it was, where the "
                                  "allocator counts it",
                                  PAIRED_RUNS, PAIRED_STEPS),
                      FLAG_START, startTerminatePaired});
    checks.push_back(
        {"lifecycle",
         fmt::format("start, initial conditions and {} steps of outputs and derivatives "
                     "agree with the block's equations, then terminate frees the "
                     "storage",
                     LIFECYCLE_STEPS),
         FLAG_START, wholeLifecycle, CheckScope::Block});
    // The loop variable refers to an element of the static vector, so capturing it by reference
    // stays valid after this function returns. A loop over copies would leave the stored checks
    // with dangling references.
    for (const SolverCase& c : solverCases()) {
        const bool refused = c.report != nullptr;
        checks.push_back(
            {std::string(refused ? "start.refuses-" : "start.accepts-") + c.name,
             fmt::format("start {} a {} solver{}", refused ? "refuses" : "accepts",
                         c.variableStep != 0 ? "variable-step" : "fixed-step",
                         c.variableStep != 0 ? std::string()
                                             : fmt::format(" with the step {}", c.step)),
             FLAG_START, [&c](const Context& ctx) { return startUnderSolver(ctx, c); },
             CheckScope::Block});
    }
    checks.push_back({"start-terminate.repeated",
                      "start and terminate repeated leave no storage behind and the model's "
                      "checksum each time",
                      FLAG_START, startTerminateRepeated, CheckScope::Block});
    checks.push_back({"outputs.before-start", "outputs before start write nothing", FLAG_OUTPUTS,
                      outputsBeforeStart, CheckScope::Block});
    checks.push_back({"outputs.after-refused-start", "outputs after a refused start write nothing",
                      FLAG_OUTPUTS, outputsAfterRefusedStart, CheckScope::Block});
    checks.push_back({"outputs.partial-storage",
                      "outputs on the storage of a start whose second allocation failed write "
                      "nothing",
                      FLAG_OUTPUTS, outputsWithPartialStorage, CheckScope::Block});
    checks.push_back({"outputs.gates", "outputs write y only where their gates let them",
                      FLAG_OUTPUTS, outputsFollowTheirGates, CheckScope::Block});
    checks.push_back({"outputs.non-finite",
                      "outputs from NaN and infinite states are computed and flagged as "
                      "non-finite",
                      FLAG_OUTPUTS, nonFiniteOutputsFlagged, CheckScope::Block});
}

} // namespace conformance
