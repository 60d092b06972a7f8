// Dormand-Prince: fifth order, six evaluations per step.
//
// As an adaptive method it evaluates the derivative at the end of every step and
// hands it to the next one (first same as last). In this host the block's
// inputs are resampled and its update runs between steps, so that end value
// would be stale, and computing it anyway would cost a seventh call per step.
// The same fifth-order solution is the six-stage tableau alone.
#pragma once

#include "solvers/butcher_tableau.h"
#include "solvers/solver.h"

struct DormandPrinceSolver {
    static constexpr SolverInfo info{"dormand-prince", "ode5", 5, "Dormand-Prince"};
    static constexpr ButcherTableau<6> tableau{
        {{
            {},
            {1.0 / 5.0},
            {3.0 / 40.0, 9.0 / 40.0},
            {44.0 / 45.0, -56.0 / 15.0, 32.0 / 9.0},
            {19372.0 / 6561.0, -25360.0 / 2187.0, 64448.0 / 6561.0, -212.0 / 729.0},
            {9017.0 / 3168.0, -355.0 / 33.0, 46732.0 / 5247.0, 49.0 / 176.0, -5103.0 / 18656.0},
        }},
        {35.0 / 384.0, 0.0, 500.0 / 1113.0, 125.0 / 192.0, -2187.0 / 6784.0, 11.0 / 84.0},
        {0.0, 1.0 / 5.0, 3.0 / 10.0, 4.0 / 5.0, 8.0 / 9.0, 1.0},
    };
};
