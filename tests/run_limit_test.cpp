// The benchmarks measure the host against a hand-written limit (bench/limit.h):
// the same solvers written around the block's equations. The comparison only
// means something while both compute the same numbers, bit for bit.
#include <gtest/gtest.h>

#include <bit>

#include "limit.h"
#include "run_support.h"

namespace {

TEST(Limit, ComputesTheHostsOutputBitForBit) {
    using limit::Inline;
    struct Case {
        const char* solver;
        void (*run)(double u, double dt, std::size_t steps, double* y);
    };
    const Case cases[] = {
        {"euler", limit::run<Inline, limit::eulerStep<Inline>>},
        {"rk4", limit::run<Inline, limit::rk4Step<Inline>>},
    };
    const auto input = makeInputSignal("step:1,0");
    constexpr std::size_t STEPS = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solver);
        const RunResult r = simulate(ZAVIK, settingsWith(c.solver, 0.001, 2.0), input.get());
        ASSERT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
        ASSERT_EQ(r.samples.rows(), STEPS + 1);
        std::vector<double> y(STEPS + 1);
        c.run(1.0, 0.001, STEPS, y.data());
        const std::size_t column = r.samples.column("y");
        std::size_t differing = 0;
        for (std::size_t n = 0; n <= STEPS; ++n) {
            differing += std::bit_cast<std::uint64_t>(r.samples.at(n, column)) !=
                         std::bit_cast<std::uint64_t>(y[n]);
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(y[STEPS], 9.0); // near the step response's final value, 10
    }
}

} // namespace
