// Start checks, the block's storage, the checksum and terminate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "malloc_failure.h"
#include "model.h"
#include "model_constants.h"
#include "non_finite.h"
#include "record_fixture.h"

namespace {

// Compared character for character, so the space that ends a piece is part of the text once the
// literals are joined.
constexpr char STEP_MESSAGE[] =
    "This Real-Time Workshop generated S-function cannot be used in a simulation with the "
    "current fixed step size because this S-function was created from a model with a fixed "
    "step size of 0.001 and had both continuous blocks and discrete blocks running at this "
    "rate. See the Solver page of the simulation parameters dialog.";
constexpr char VARIABLE_STEP_MESSAGE[] =
    "This Real-Time Workshop generated S-function cannot be used in a simulation with a solver "
    "type of variable-step because this S-function was created from a model with solver type "
    "of fixed-step and it has continuous time blocks. See the Solver page of the simulation "
    "parameters dialog.";
constexpr char MEMORY_MESSAGE[] = "memory allocation error in RTW generated S-Function";

// A non-zero fill for the checksum slots, so that a slot the start skipped differs from one it set
// to zero.
constexpr std::int32_t SENTINEL = 0x5A5A5A5A;

// The slots are signed; the cast brings back the unsigned value of a word whose top bit is set.
void expectChecksumWritten(const HostRecord& h) {
    EXPECT_EQ(static_cast<std::uint32_t>(h.S.sizes[15]), MODEL_CHECKSUM_0);
    EXPECT_EQ(static_cast<std::uint32_t>(h.S.sizes[16]), MODEL_CHECKSUM_1);
    EXPECT_EQ(static_cast<std::uint32_t>(h.S.sizes[17]), MODEL_CHECKSUM_2);
    EXPECT_EQ(static_cast<std::uint32_t>(h.S.sizes[18]), MODEL_CHECKSUM_3);
}

// Holds only if the test filled slots 15 to 18 with SENTINEL before the start.
void expectChecksumUntouched(const HostRecord& h) {
    for (int slot = 15; slot <= 18; ++slot) {
        EXPECT_EQ(h.S.sizes[slot], SENTINEL) << "slot " << slot;
    }
}

// These are globals that keep their values from one test to the next; zeroing them shows that the
// start under test filled them.
void clearNonFinite() {
    infValue = minusInfValue = nanValue = 0.0;
    infValueF = minusInfValueF = nanValueF = 0.0F;
}

struct StepCase {
    // Also the suffix of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    std::int32_t variableStep;
    double step;
    const char* message; // null: the start succeeds
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class StartChecks : public ::testing::TestWithParam<StepCase> {};

TEST_P(StartChecks, RefuseOrCreateStorage) {
    const StepCase c = GetParam();
    HostRecord h;
    h.run.variableStepSolver = c.variableStep;
    h.run.fixedStepSize = c.step;
    for (int slot = 15; slot <= 18; ++slot) {
        h.S.sizes[slot] = SENTINEL;
    }
    int marker = 0;
    // A start that must be refused gets a non-null userData, so that both clearing it and
    // replacing it would show. One that must succeed begins with null.
    void* const userDataBefore = c.message != nullptr ? &marker : nullptr;
    h.S.userData = userDataBefore;
    clearNonFinite();

    mdlStart(&h.S);

    // Every start fills the non-finite constants, refused or not.
    EXPECT_EQ(bitsOf(infValue), 0x7FF0000000000000u);
    // NaN is unequal to itself, so the bits are compared: sign clear, all other bits set.
    EXPECT_EQ(bitsOf(nanValue), 0x7FFFFFFFFFFFFFFFu);
    if (c.message != nullptr) {
        EXPECT_STREQ(h.S.errorStatus, c.message);
        EXPECT_EQ(h.S.userData, userDataBefore);
        expectChecksumUntouched(h);
        // Terminate is left out here because userData still points at the local marker, not at
        // storage a start allocated.
        return;
    }
    EXPECT_EQ(h.S.errorStatus, nullptr);
    auto* storage = static_cast<modelData*>(h.S.userData);
    ASSERT_NE(storage, nullptr);
    ASSERT_NE(storage->blockSignals, nullptr);
    // Comparing bits demands positive zero; a negative zero would pass an ordinary comparison.
    EXPECT_EQ(bitsOf(*storage->blockSignals), 0u);
    EXPECT_EQ(storage->word1, nullptr);
    EXPECT_EQ(storage->word2, nullptr);
    expectChecksumWritten(h);
    mdlTerminate(&h.S);
    EXPECT_EQ(h.S.userData, nullptr);
}

const double NaN = std::nan("");
constexpr double INF = std::numeric_limits<double>::infinity();
// One hundred units in the last place of 0.001 is the edge of the tolerance.
const double TOLERANCE = 0.001 * (100.0 * std::ldexp(1.0, -52));

INSTANTIATE_TEST_SUITE_P(
    Steps, StartChecks,
    ::testing::Values(StepCase{"exact", 0, 0.001, nullptr},
                      StepCase{"within_tolerance", 0, 0.001 + TOLERANCE / 2, nullptr},
                      StepCase{"nan_passes", 0, NaN, nullptr},
                      StepCase{"double", 0, 0.002, STEP_MESSAGE},
                      StepCase{"zero", 0, 0.0, STEP_MESSAGE},
                      StepCase{"infinite", 0, INF, STEP_MESSAGE},
                      StepCase{"just_beyond", 0, 0.001 + 2 * TOLERANCE, STEP_MESSAGE},
                      StepCase{"variable_step", 1, 0.001, VARIABLE_STEP_MESSAGE},
                      StepCase{"variable_step_any_value", -7, NaN, VARIABLE_STEP_MESSAGE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Storage, FirstAllocationFailing) {
    HostRecord h;
    for (int slot = 15; slot <= 18; ++slot) {
        h.S.sizes[slot] = SENTINEL;
    }
    // Armed just before the start and disarmed before the checks, since the test framework may
    // allocate memory too.
    failMallocCall(1);
    mdlStart(&h.S);
    stopFailingMalloc();
    EXPECT_STREQ(h.S.errorStatus, MEMORY_MESSAGE);
    EXPECT_EQ(h.S.userData, nullptr);
    expectChecksumUntouched(h);
    mdlTerminate(&h.S);
    EXPECT_EQ(h.S.userData, nullptr);
}

TEST(Storage, SecondAllocationFailingLeavesPartialStorageThatTerminateFrees) {
    HostRecord h;
    for (int slot = 15; slot <= 18; ++slot) {
        h.S.sizes[slot] = SENTINEL;
    }
    // The first allocation succeeds and yields the modelData; the second, for blockSignals, fails.
    failMallocCall(2);
    mdlStart(&h.S);
    stopFailingMalloc();
    EXPECT_STREQ(h.S.errorStatus, MEMORY_MESSAGE);
    auto* storage = static_cast<modelData*>(h.S.userData);
    ASSERT_NE(storage, nullptr);
    // The pointers must be null rather than left unset, because outputs and terminate both run on
    // this partial storage below.
    EXPECT_EQ(storage->blockSignals, nullptr);
    EXPECT_EQ(storage->word1, nullptr);
    EXPECT_EQ(storage->word2, nullptr);
    expectChecksumUntouched(h);

    // A known value in y makes a stray write by the outputs call visible.
    h.y = 42.0;
    mdlOutputs(&h.S, 0); // nowhere to store y: writes nothing
    EXPECT_EQ(h.y, 42.0);

    mdlTerminate(&h.S);
    EXPECT_EQ(h.S.userData, nullptr);
}

// Covers terminate before any start, then a second terminate after the first has cleared userData;
// neither may report an error.
TEST(Terminate, IsSafeWithoutStorageAndTwice) {
    HostRecord h;
    mdlTerminate(&h.S);
    EXPECT_EQ(h.S.userData, nullptr);
    mdlStart(&h.S);
    mdlTerminate(&h.S);
    mdlTerminate(&h.S);
    EXPECT_EQ(h.S.userData, nullptr);
    EXPECT_EQ(h.S.errorStatus, nullptr);
}

TEST(Terminate, StartAndTerminateRepeat) {
    HostRecord h;
    for (int i = 0; i < 3; ++i) {
        mdlStart(&h.S);
        // The assertions end the test at the first bad round, so a later start does not run over
        // storage left by an earlier one.
        ASSERT_NE(h.S.userData, nullptr);
        mdlTerminate(&h.S);
        ASSERT_EQ(h.S.userData, nullptr);
    }
}

} // namespace
