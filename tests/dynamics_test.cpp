// Sample times, initial conditions, outputs and derivatives, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model.h"
#include "record_fixture.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
// Not constexpr like INF, because std::nan is an ordinary library call in the standards before
// C++23.
const double NaN = std::nan("");

// A host record that is started on construction and terminated on destruction, so the model's
// storage is released even when an ASSERT leaves the test early. The constructor uses EXPECT
// because ASSERT contains a return that a constructor can't have.
struct Started : HostRecord {
    Started() {
        mdlStart(&S);
        EXPECT_EQ(S.errorStatus, nullptr);
    }
    ~Started() { mdlTerminate(&S); }
    // Follows two pointers that exist only after a successful start, so it must not be used on a
    // plain HostRecord.
    double blockSignal() const { return *static_cast<modelData*>(S.userData)->blockSignals; }
};

TEST(SampleTimes, RegistersBothWhateverTheArraysHeld) {
    HostRecord h;
    h.periods = {9.0, 9.0};
    h.offsets = {-1.0, 7.0};
    mdlInitializeSampleTimes(&h.S);
    EXPECT_EQ(h.periods[0], 0.0);
    EXPECT_EQ(h.periods[1], 0.001);
    // Compared as bits, because == would also accept -0.0.
    EXPECT_EQ(bitsOf(h.offsets[0]), 0u);
    EXPECT_EQ(bitsOf(h.offsets[1]), 0u);
}

TEST(InitialConditions, ArePositiveZero) {
    HostRecord h;
    // Nonzero beforehand, so zeros left by the fixture can't pass for the method's work.
    h.states = {7.0, -3.0};
    mdlInitializeConditions(&h.S);
    EXPECT_EQ(bitsOf(h.states[0]), 0u);
    EXPECT_EQ(bitsOf(h.states[1]), 0u);
}

// y = (0.0 * x0) + (1000.0 * x1), compared by bit pattern so that -0.0 and NaN count.
TEST(Outputs, BitExactCases) {
    struct Case {
        double x0, x1, y;
    };
    const Case cases[] = {
        {2.0, 0.5, 500.0},
        {INF, 0.5, NaN}, // 0.0 * inf is NaN and is never simplified away
        {NaN, 0.5, NaN},
        {-1.0, -0.0, -0.0},                // -0.0 + -0.0
        {1.0, -0.0, 0.0},                  // +0.0 + -0.0
        {0.0, std::ldexp(1.0, 1020), INF}, // 1000 * 2^1020 overflows
        {-INF, 0.0, NaN},
        {0.1, 0.1, 0.0 * 0.1 + 1000.0 * 0.1},
    };
    for (const Case& c : cases) {
        Started h;
        h.states = {c.x0, c.x1};
        mdlOutputs(&h.S, 0);
        // NaN never equals itself and its bit pattern isn't fixed, so only its being NaN is
        // checked.
        if (std::isnan(c.y)) {
            EXPECT_TRUE(std::isnan(h.y)) << c.x0 << "," << c.x1;
        } else {
            EXPECT_EQ(bitsOf(h.y), bitsOf(c.y)) << c.x0 << "," << c.x1;
        }
        // The block signal must hold the very bits written to y, in the NaN cases too.
        EXPECT_EQ(bitsOf(h.blockSignal()), bitsOf(h.y));
    }
}

TEST(Outputs, GateOnTaskIdAndFirstSampleHit) {
    struct Case {
        std::int32_t taskId;
        std::int32_t hit;
        bool computes;
    };
    // Any nonzero hit counts, so -1 computes as well. Task -2 is held back although the hit is
    // set, and so is task 1.
    for (const Case c : {Case{0, 1, true}, Case{0, -1, true}, Case{0, 0, false}, Case{-2, 1, false},
                         Case{1, 1, false}}) {
        Started h;
        h.states = {2.0, 0.5};
        h.hits[0] = c.hit;
        h.hits[1] = 0;
        h.y = 42.0;
        mdlOutputs(&h.S, c.taskId);
        EXPECT_EQ(h.y, c.computes ? 500.0 : 42.0) << c.taskId << "/" << c.hit;
        // A gated call leaves the block signal at the 0.0 it had after the start, so the gate
        // covers both writes.
        EXPECT_EQ(h.blockSignal(), c.computes ? 500.0 : 0.0);
    }
}

// Before a start (or after one whose storage failed) there is nowhere to keep y,
// so outputs write nothing rather than follow a null pointer.
TEST(Outputs, WithoutStorageWriteNothing) {
    HostRecord h;
    h.states = {2.0, 0.5};
    h.y = 42.0;
    mdlOutputs(&h.S, 0);
    EXPECT_EQ(h.y, 42.0);
    // Value-initialised, so its pointers are null: the second call finds user data but still no
    // block signal to write to.
    modelData partial{};
    h.S.userData = &partial;
    mdlOutputs(&h.S, 0);
    EXPECT_EQ(h.y, 42.0);
}

TEST(Derivatives, BitExactCases) {
    struct Case {
        double u, x0, x1, dx0, dx1;
    };
    // Expected are dx0 = u + (-5 * x0 + -100 * x1) and dx1 = x0. The first case gives 3 + (-10 +
    // -50) = -57 and 2.
    const Case cases[] = {
        {3.0, 2.0, 0.5, -57.0, 2.0},
        {NaN, 2.0, 0.5, NaN, 2.0},
        {0.0, -0.0, -0.0, 0.0, -0.0}, // -5*-0 + -100*-0 = +0; u + s = +0
        {-0.0, 0.0, 0.0, -0.0, 0.0},  // -0 + (-0 + -0) stays -0
        // u is added last: (1e16 + (-5 + -100*0.01)) differs from ((1e16 + -5) + -1).
        {1e16, 1.0, 0.01, 1e16 + (-5.0 * 1.0 + -100.0 * 0.01), 1.0},
        {0.0, INF, 0.0, -INF, INF},
    };
    for (const Case& c : cases) {
        // A plain record is enough, since derivatives need no start.
        HostRecord h;
        h.u = c.u;
        h.states = {c.x0, c.x1};
        h.hits = {0, 0}; // derivatives compute whatever the hits say
        mdlDerivatives(&h.S);
        if (std::isnan(c.dx0)) {
            EXPECT_TRUE(std::isnan(h.derivs[0]));
        } else {
            EXPECT_EQ(bitsOf(h.derivs[0]), bitsOf(c.dx0)) << c.u << "," << c.x0 << "," << c.x1;
        }
        // No case has a NaN x0, so dx1 can be compared by bits throughout.
        EXPECT_EQ(bitsOf(h.derivs[1]), bitsOf(c.dx1));
    }
}

// A fused multiply-add would keep the exact product -5*x0 before adding it:
// for x0 = 1/3, x1 = 0 this gives a different last bit of dx0.
TEST(Derivatives, ProductsAreRoundedBeforeTheSum) {
    HostRecord h;
    volatile double third = 1.0 / 3.0;
    h.states = {third, 1e-18};
    // Chosen to cancel the product almost fully, so that the rounding error is what remains.
    // Rounding each step leaves 2^-52, about 2.2e-16, while the fused form leaves three quarters
    // of that, about 1.7e-16.
    h.u = 5.0 / 3.0;
    mdlDerivatives(&h.S);
    // Volatile forces each step to be stored as a rounded double, so the compiler can't fuse the
    // expected value itself.
    volatile double a = -5.0 * third;
    volatile double b = -100.0 * 1e-18;
    volatile double s = a + b;
    volatile double expected = h.u + s;
    EXPECT_EQ(bitsOf(h.derivs[0]), bitsOf(expected));
    EXPECT_NE(bitsOf(h.derivs[0]), bitsOf(std::fma(-5.0, third, std::fma(-100.0, 1e-18, h.u))));
}

TEST(Update, ChangesNothing) {
    Started h;
    h.states = {1.0, 2.0};
    h.y = 3.0;
    const simstruct before = h.S;
    mdlUpdate(&h.S, 0);
    // Compares the record's own bytes, pointers included. The states and y lie outside it and are
    // checked separately.
    EXPECT_EQ(std::memcmp(&before, &h.S, sizeof before), 0);
    EXPECT_EQ(h.states[0], 1.0);
    EXPECT_EQ(h.y, 3.0);
}

TEST(Placeholders, ReportTheirMessageAndChangeNothingElse) {
    struct Case {
        void (*method)(simstruct*);
        const char* message;
    };
    const Case cases[] = {
        {mdlGetTimeOfNextVarHit,
         "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
         "mdlGetTimeOfNextVarHit routine"},
        {mdlZeroCrossings, "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS "
                           "and have a mdlZeroCrossings routine"},
    };
    for (const Case& c : cases) {
        // Started rather than plain, because the block signal is read at the end.
        Started h;
        h.states = {1.0, 2.0};
        h.derivs = {3.0, 4.0};
        h.y = 5.0;
        c.method(&h.S);
        EXPECT_STREQ(h.S.errorStatus, c.message);
        EXPECT_EQ(h.states[0], 1.0);
        EXPECT_EQ(h.derivs[1], 4.0);
        EXPECT_EQ(h.y, 5.0);
        EXPECT_EQ(h.blockSignal(), 0.0);
    }
}

} // namespace
