// Adapts a Boost.Odeint explicit stepper to FixedStepSolver.
#pragma once

#include <utility>

#include "solver.h"
#include "stage_derivatives.h"

template <class Stepper> class OdeintSolver final : public FixedStepSolver {
  public:
    explicit OdeintSolver(Stepper stepper = Stepper()) : stepper_(std::move(stepper)) {}

    void prepare(const SolverState& x) override { stepper_.adjust_size(x); }

    void step(StageDerivatives<FlagStepCalls>& f, SolverState& x, double t, double h) override {
        doStep(f, x, t, h);
    }
    void step(StageDerivatives<SlotStepCalls>& f, SolverState& x, double t, double h) override {
        doStep(f, x, t, h);
    }

  private:
    // The stepper sees the concrete right-hand side, so every stage's call to
    // the block is made in line.
    template <class F> void doStep(F& f, SolverState& x, double t, double h) {
        auto system = [&f](const SolverState& state, SolverState& dxdt, double time) {
            f(state, dxdt, time);
        };
        stepper_.do_step(system, x, t, h);
    }

    Stepper stepper_;
};
