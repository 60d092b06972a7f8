// The step loop's stepper against Boost.Odeint's: for every solver, over state
// counts the loop learns at run time, the same states bit for bit at every
// step, the same stage times, and the same non-finite and signed-zero results;
// and a stage that stops the step leaves the state as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <boost/fusion/include/make_vector.hpp>
#include <boost/numeric/odeint/stepper/euler.hpp>
#include <boost/numeric/odeint/stepper/explicit_generic_rk.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta4.hpp>

#include "record_fixture.h"
#include "solvers/make_solver.h"

namespace {

namespace odeint = boost::numeric::odeint;
using State = std::vector<double>;

// A coupled, nonlinear, time-dependent system of any size.
void slopeOf(const double* x, double* dxdt, std::size_t n, double t) {
    for (std::size_t i = 0; i < n; ++i) {
        dxdt[i] = std::sin(x[(i + 1) % n]) * static_cast<double>(i + 1) - 0.3 * x[i] + t;
    }
}

// odeint's generic stepper over a solver's own tableau; Euler and the classic
// Runge-Kutta are odeint's own classes with their own coefficients.
template <std::size_t Stages, std::size_t... Row>
auto genericOf(const ButcherTableau<Stages>& tableau, std::index_sequence<Row...>) {
    using Stepper = odeint::explicit_generic_rk<Stages, 1, State>;
    auto row = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        boost::array<double, I> a;
        for (std::size_t j = 0; j < I; ++j) {
            a[j] = tableau.a[I][j];
        }
        return a;
    };
    typename Stepper::coef_b_type b;
    typename Stepper::coef_c_type c;
    for (std::size_t i = 0; i < Stages; ++i) {
        b[i] = tableau.b[i];
        c[i] = tableau.c[i];
    }
    return Stepper(
        boost::fusion::make_vector(row(std::integral_constant<std::size_t, Row + 1>{})...), b, c);
}

template <class Solver> auto odeintStepperOf() {
    if constexpr (std::is_same_v<Solver, EulerSolver>) {
        return odeint::euler<State>();
    } else if constexpr (std::is_same_v<Solver, RungeKutta4Solver>) {
        return odeint::runge_kutta4<State>();
    } else {
        return genericOf(Solver::tableau, std::make_index_sequence<Solver::tableau.stages - 1>{});
    }
}

struct Trajectory {
    std::vector<std::uint64_t> states; // every state after every step
    std::vector<std::uint64_t> times;  // every stage's time
    std::vector<std::uint64_t> seen;   // every stage's state
};

// Both steppers from the same start; `slope` may bend the system (non-finite values).
template <class Solver, class Ours = StepperOf<Solver>, class Bend>
std::pair<Trajectory, Trajectory> runBoth(State start, double h, int steps, Bend bend) {
    const std::size_t n = start.size();
    Trajectory theirs;
    Trajectory ours;
    {
        auto stepper = odeintStepperOf<Solver>();
        State x = start;
        auto system = [&](const State& s, State& dxdt, double t) {
            slopeOf(s.data(), dxdt.data(), n, t);
            bend(dxdt.data(), n);
            theirs.times.push_back(bitsOf(t));
            for (const double v : s) {
                theirs.seen.push_back(bitsOf(v));
            }
        };
        for (int k = 0; k < steps; ++k) {
            stepper.do_step(system, x, k * h, h);
            for (const double v : x) {
                theirs.states.push_back(bitsOf(v));
            }
        }
    }
    {
        Ours stepper(Solver::tableau, n, h);
        State x = start;
        double t = 0.0;
        auto slope = [&](std::size_t stage, const double* s, double* dxdt) {
            const double time = stepper.stageTime(stage, t);
            slopeOf(s, dxdt, n, time);
            bend(dxdt, n);
            ours.times.push_back(bitsOf(time));
            for (std::size_t i = 0; i < n; ++i) {
                ours.seen.push_back(bitsOf(s[i]));
            }
            return true;
        };
        for (int k = 0; k < steps; ++k) {
            t = k * h;
            EXPECT_TRUE(stepper.step(slope, x.data()));
            for (const double v : x) {
                ours.states.push_back(bitsOf(v));
            }
        }
    }
    return {theirs, ours};
}

template <class Solver> void expectOdeintsResults() {
    SCOPED_TRACE(Solver::info.name);
    const auto asIs = [](double*, std::size_t) {};
    for (const std::size_t n : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(n);
        State start(n);
        for (std::size_t i = 0; i < n; ++i) {
            start[i] = 0.25 * static_cast<double>(i) - 0.6;
        }
        const auto [theirs, ours] = runBoth<Solver>(start, 0.01, 200, asIs);
        EXPECT_EQ(ours.states, theirs.states);
        EXPECT_EQ(ours.times, theirs.times);
        EXPECT_EQ(ours.seen, theirs.seen);
    }
    {
        // The stepper made for a state count known at compile time.
        using Fixed = ExplicitRungeKutta<Solver::tableau.stages, 2>;
        const auto [theirs, ours] = runBoth<Solver, Fixed>({-0.6, 0.35}, 0.01, 200, asIs);
        EXPECT_EQ(ours.states, theirs.states);
        EXPECT_EQ(ours.times, theirs.times);
        EXPECT_EQ(ours.seen, theirs.seen);
    }
    // An infinite slope in one element, a zero slope on a negative zero in
    // another: the zero weights and the signed zeros must come out as odeint's.
    const auto infinite = [](double* dxdt, std::size_t) {
        dxdt[0] = std::numeric_limits<double>::infinity();
        dxdt[1] = 0.0;
    };
    const auto [theirs, ours] = runBoth<Solver>({0.5, -0.0, 1.0}, 0.01, 3, infinite);
    EXPECT_EQ(ours.states, theirs.states);
    EXPECT_EQ(ours.seen, theirs.seen);
}

TEST(Stepper, EverySolverComputesOdeintsStatesAndStageTimesBitForBit) {
    [&]<class... Solver>(SolverList<Solver...>) {
        (expectOdeintsResults<Solver>(), ...);
    }(Solvers{});
}

// A stage that reports stops the step: no later stage runs, and the state is
// the one the step began from. Each stage writes its own slope.
TEST(Stepper, AStoppedStageLeavesTheStateAsItWas) {
    StepperOf<DormandPrinceSolver> stepper(DormandPrinceSolver::tableau, 2, 0.1);
    for (std::size_t stopAt = 0; stopAt < 6; ++stopAt) {
        SCOPED_TRACE(stopAt);
        State x = {1.0, -2.0};
        std::size_t calls = 0;
        auto slope = [&](std::size_t stage, const double* s, double* dxdt) {
            ++calls;
            EXPECT_EQ(stepper.stageOf(dxdt), stage); // how an error is attributed to its stage
            slopeOf(s, dxdt, 2, 0.0);
            return stage != stopAt;
        };
        EXPECT_FALSE(stepper.step(slope, x.data()));
        EXPECT_EQ(calls, stopAt + 1);
        EXPECT_EQ(x, (State{1.0, -2.0}));
    }
}

} // namespace
