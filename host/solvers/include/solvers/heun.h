// Heun's method (explicit trapezoid): second order, two evaluations per step.
#pragma once

#include "solvers/butcher_tableau.h"
#include "solvers/solver.h"

struct HeunSolver {
    static constexpr SolverInfo info{"heun", "ode2", 2, "Heun (explicit trapezoid)"};
    static constexpr ButcherTableau<2> tableau{{{{}, {1.0}}}, {0.5, 0.5}, {0.0, 1.0}};
};
