// Every solver the host offers, and making one for a caller's right-hand side.
// Adding a solver is a header of its own and its name in `Solvers`; the step
// loop does not change.
#pragma once

#include <memory>
#include <string_view>

#include "solvers/bogacki_shampine.h"
#include "solvers/dormand_prince.h"
#include "solvers/euler.h"
#include "solvers/heun.h"
#include "solvers/odeint_solver.h"
#include "solvers/runge_kutta4.h"
#include "solvers/solver.h"

template <class... Solver> struct SolverList {};

// In order of increasing accuracy: the order of solverTable().
using Solvers = SolverList<EulerSolver, HeunSolver, BogackiShampineSolver, RungeKutta4Solver,
                           DormandPrinceSolver>;

// The solver of `info` (an entry of solverTable()) for stages that evaluate an
// F; null for a name it does not know. A template, so that the stepper calls F
// in line: the caller instantiates it for its own right-hand side.
template <class F> std::unique_ptr<FixedStepSolver<F>> makeSolver(const SolverInfo& info) {
    std::unique_ptr<FixedStepSolver<F>> made;
    auto tryOne = [&]<class Solver>(Solver) {
        if (made == nullptr && std::string_view(info.name) == Solver::info.name) {
            made =
                std::make_unique<OdeintSolver<typename Solver::Stepper, F>>(Solver::makeStepper());
        }
    };
    [&]<class... Solver>(SolverList<Solver...>) { (tryOne(Solver{}), ...); }(Solvers{});
    return made;
}
