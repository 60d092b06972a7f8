// Two block records served by one loaded module, driven interleaved, give
// results identical bit for bit to solo runs. Every start refills the module's
// non-finite constants, also a refused one; one block runs into infinities and
// NaN while the other runs on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "record_fixture.h"
#include "sim/host_block.h"

namespace {

constexpr double STEP = 0.001;

// What a block computed at each step: y, dx0, dx1, as bit patterns.
using Trace = std::vector<std::uint64_t>;

class Driver {
  public:
    Driver(const Module& module, std::function<double(int)> input)
        : block_(module, "Zavik_sf"), input_(std::move(input)) {
        EXPECT_FALSE(block_.firstCall());
        EXPECT_FALSE(block_.allocate());
        block_.sampleHits()[0] = 1;
        block_.sampleHits()[1] = 1;
        block_.callFlag(FLAG_INITIALIZE_SAMPLE_TIMES);
    }
    ~Driver() { block_.callFlag(FLAG_TERMINATE); }

    // A start refused by a variable-step solver: it still refills the constants.
    void refusedStart() {
        block_.runInfo().variableStepSolver = 1;
        block_.callFlag(FLAG_START);
        EXPECT_NE(block_.errorStatus(), nullptr);
        block_.clearErrorStatus();
        block_.runInfo().variableStepSolver = 0;
    }

    void start() {
        block_.runInfo().fixedStepSize = STEP;
        block_.callFlag(FLAG_START);
        block_.callFlag(FLAG_INITIALIZE_CONDITIONS);
        ASSERT_EQ(block_.errorStatus(), nullptr);
        n_ = 0;
        trace_.clear();
    }

    void terminate() { block_.callFlag(FLAG_TERMINATE); }

    void step() {
        block_.inputValues(0)[0] = input_(n_);
        block_.callFlag(FLAG_OUTPUTS);
        block_.callFlag(FLAG_UPDATE);
        block_.callFlag(FLAG_DERIVATIVES);
        const double* dx = block_.derivatives();
        trace_.push_back(bitsOf(block_.outputValues(0)[0]));
        trace_.push_back(bitsOf(dx[0]));
        trace_.push_back(bitsOf(dx[1]));
        double* x = block_.states();
        x[0] += STEP * dx[0];
        x[1] += STEP * dx[1];
        ++n_;
    }

    void steps(int count) {
        for (int i = 0; i < count; ++i) {
            step();
        }
    }

    const Trace& trace() const { return trace_; }

  private:
    HostBlock block_;
    std::function<double(int)> input_;
    int n_ = 0;
    Trace trace_;
};

double smoothInput(int n) {
    return std::sin(0.01 * n) + 0.25 * ((n / 40) % 2);
}

// Finite at first, then +inf, then NaN: the block's outputs become non-finite.
double runawayInput(int n) {
    if (n < 150) {
        return 2.0;
    }
    return n < 250 ? std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::quiet_NaN();
}

Trace soloRun(const Module& module, std::function<double(int)> input, int count) {
    Driver solo(module, std::move(input));
    solo.start();
    solo.steps(count);
    return solo.trace();
}

Trace prefix(const Trace& trace, int steps) {
    return Trace(trace.begin(), trace.begin() + 3 * steps);
}

TEST(InterleavedBlocks, MatchSoloRunsBitForBit) {
    const Module module(MODULE_PATH);
    constexpr int total = 1000;
    const Trace soloA = soloRun(module, smoothInput, total);
    const Trace soloB = soloRun(module, runawayInput, 400);

    Driver a(module, smoothInput);
    a.start();
    a.steps(100);

    auto b = std::make_unique<Driver>(module, runawayInput);
    b->start(); // refills the shared constants while A is running
    for (int i = 0; i < 300; ++i) {
        a.step();
        b->step();
    }
    const Trace firstB = b->trace();
    b->terminate();
    b->refusedStart();
    a.steps(100);
    b->start();
    for (int i = 0; i < 400; ++i) {
        b->step();
        if (i % 2 == 0) {
            a.step();
        }
    }
    a.steps(total - 700);

    EXPECT_EQ(a.trace(), soloA);
    EXPECT_EQ(firstB, prefix(soloB, 300));
    EXPECT_EQ(b->trace(), soloB);
    // B really did run into non-finite values, and A stayed finite throughout.
    EXPECT_TRUE(std::isnan(fromBits(soloB[soloB.size() - 3])));
    for (const std::uint64_t bits : soloA) {
        ASSERT_TRUE(std::isfinite(fromBits(bits)));
    }
}

} // namespace
