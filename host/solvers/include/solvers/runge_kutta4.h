// The classic Runge-Kutta method: fourth order, four evaluations per step.
#pragma once

#include "solvers/butcher_tableau.h"
#include "solvers/solver.h"

struct RungeKutta4Solver {
    static constexpr SolverInfo info{"rk4", "ode4", 4, "classic Runge-Kutta"};
    static constexpr ButcherTableau<4> tableau{
        {{{}, {1.0 / 2.0}, {0.0, 1.0 / 2.0}, {0.0, 0.0, 1.0}}},
        {1.0 / 6.0, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0},
        {0.0, 1.0 / 2.0, 1.0 / 2.0, 1.0},
    };
};
