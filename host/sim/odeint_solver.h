// Adapts a Boost.Odeint explicit stepper to FixedStepSolver.
#pragma once

#include <utility>

#include "solver.h"

template <class Stepper> class OdeintSolver final : public FixedStepSolver {
  public:
    explicit OdeintSolver(Stepper stepper = Stepper()) : stepper_(std::move(stepper)) {}

    void prepare(const SolverState& x) override { stepper_.adjust_size(x); }

    void step(RightHandSide& f, SolverState& x, double t, double h) override {
        auto system = [&f](const SolverState& state, SolverState& dxdt, double time) {
            f(state, dxdt, time);
        };
        stepper_.do_step(system, x, t, h);
    }

  private:
    Stepper stepper_;
};
