// Every solver the host offers, and the stepper of the one a caller chose.
// Adding a solver is a header of its own and its name in `Solvers`; the step
// loop does not change.
#pragma once

#include <string_view>

#include "solvers/bogacki_shampine.h"
#include "solvers/dormand_prince.h"
#include "solvers/euler.h"
#include "solvers/explicit_runge_kutta.h"
#include "solvers/heun.h"
#include "solvers/runge_kutta4.h"
#include "solvers/solver.h"

template <class... Solver> struct SolverList {};

// In order of increasing accuracy: the order of solverTable().
using Solvers = SolverList<EulerSolver, HeunSolver, BogackiShampineSolver, RungeKutta4Solver,
                           DormandPrinceSolver>;

// The stepper type of a solver.
template <class Solver> using StepperOf = ExplicitRungeKutta<Solver::tableau.stages>;

// Calls use(Solver{}) with the solver of `info` (an entry of solverTable()), so
// that the caller's code is instantiated for each solver's stepper and calls
// its stages in line; returns false for a name it does not know.
template <class Use> bool withSolver(const SolverInfo& info, Use&& use) {
    bool found = false;
    auto tryOne = [&]<class Solver>(Solver) {
        if (!found && std::string_view(info.name) == Solver::info.name) {
            found = true;
            use(Solver{});
        }
    };
    [&]<class... Solver>(SolverList<Solver...>) { (tryOne(Solver{}), ...); }(Solvers{});
    return found;
}
