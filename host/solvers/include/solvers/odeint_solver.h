// Adapts a Boost.Odeint explicit stepper to FixedStepSolver.
#pragma once

#include <utility>

#include "solvers/solver.h"

template <class Stepper, class F> class OdeintSolver final : public FixedStepSolver<F> {
  public:
    explicit OdeintSolver(Stepper stepper) : stepper_(std::move(stepper)) {}

    void prepare(const SolverState& x) override { stepper_.adjust_size(x); }

    // The stepper sees the concrete right-hand side, so every stage's call to
    // the block is made in line.
    void step(F& f, SolverState& x, double t, double h) override {
        auto system = [&f](const SolverState& state, SolverState& dxdt, double time) {
            f(state, dxdt, time);
        };
        stepper_.do_step(system, x, t, h);
    }

  private:
    Stepper stepper_;
};
