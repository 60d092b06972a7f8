// Explicit Euler: first order, one derivative evaluation per step.
#pragma once

#include "solvers/butcher_tableau.h"
#include "solvers/solver.h"

struct EulerSolver {
    static constexpr SolverInfo info{"euler", "ode1", 1, "explicit Euler"};
    static constexpr ButcherTableau<1> tableau{{{{0.0}}}, {1.0}, {0.0}};
};
