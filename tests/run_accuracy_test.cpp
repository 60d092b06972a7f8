// The solvers' numbers: the block's unit step response against its closed form,
// and each solver's order of convergence on a test block.
#include <gtest/gtest.h>

#include <cmath>

#include "run_support.h"

namespace {

// y(t) for a unit step at t = 0 into 1000 / (s^2 + 5s + 100).
double closedFormStep(double t) {
    const double omega = std::sqrt(93.75);
    return 10.0 *
           (1.0 - std::exp(-2.5 * t) * (std::cos(omega * t) + (2.5 / omega) * std::sin(omega * t)));
}

TEST(StepResponse, EverySolverStaysWithinItsBoundOverTwoSeconds) {
    struct Bound {
        const char* solver;
        double maxError;
    };
    const Bound bounds[] = {
        {"euler", 0.08},           {"heun", 3e-4}, {"bogacki-shampine", 1e-6}, {"rk4", 1.5e-9},
        {"dormand-prince", 1e-11},
    };
    const auto step = makeInputSignal("step:1,0");
    for (const Bound& bound : bounds) {
        RunSettings settings;
        settings.solver = bound.solver;
        settings.stop = 2.0; // the step comes from the block: 0.001
        const RunResult r = simulate(ZAVIK, settings, step.get());
        ASSERT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
        EXPECT_EQ(r.plan.step, 0.001);
        ASSERT_EQ(r.samples.rows(), 2001u);
        const std::size_t y = r.samples.column("y");
        double worst = 0.0;
        for (std::size_t i = 0; i < r.samples.rows(); ++i) {
            const double t = r.samples.time(i);
            worst = std::max(worst, std::fabs(r.samples.at(i, y) - closedFormStep(t)));
        }
        EXPECT_LE(worst, bound.maxError) << bound.solver;
        EXPECT_EQ(r.samples.at(2000, r.samples.column("u")), 1.0);
    }
}

// dx/dt = -x from x = 1: the error at t = 1 falls by 2^order when h halves.
TEST(Convergence, EachSolverShowsItsOrderWhenTheStepHalves) {
    auto errorAt1 = [](const SolverInfo& solver, double h) {
        const RunResult r = simulate(DECAY, settingsWith(solver.name, h, 1.0));
        EXPECT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
        const std::size_t last = r.samples.rows() - 1;
        EXPECT_EQ(r.samples.time(last), 1.0);
        return std::fabs(r.samples.at(last, r.samples.column("x0")) - std::exp(-1.0));
    };
    for (const SolverInfo& solver : solverTable()) {
        const double coarse = errorAt1(solver, 0.1);
        const double fine = errorAt1(solver, 0.05);
        EXPECT_NEAR(std::log2(coarse / fine), solver.order, 0.15) << solver.name;
    }
}

} // namespace
