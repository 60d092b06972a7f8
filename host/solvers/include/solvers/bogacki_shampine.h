// Bogacki-Shampine: third order, three evaluations per step. The method's fourth
// (first-same-as-last) stage only serves its error estimate, which a fixed-step
// host does not use, so it is left out.
#pragma once

#include "solvers/butcher_tableau.h"
#include "solvers/solver.h"

struct BogackiShampineSolver {
    static constexpr SolverInfo info{"bogacki-shampine", "ode3", 3, "Bogacki-Shampine"};
    static constexpr ButcherTableau<3> tableau{
        {{{}, {1.0 / 2.0}, {0.0, 3.0 / 4.0}}},
        {2.0 / 9.0, 1.0 / 3.0, 4.0 / 9.0},
        {0.0, 1.0 / 2.0, 3.0 / 4.0},
    };
};
