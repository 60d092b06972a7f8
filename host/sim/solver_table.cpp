/*
 * Holds the fixed list of solvers with their factories and looks one up by name or alias.
 */
#include <array>

#include "solver.h"

namespace {

const std::array<SolverInfo, 5> SOLVERS = {{
    {"euler", "ode1", 1, "explicit Euler", makeEulerSolver},
    {"heun", "ode2", 2, "Heun (explicit trapezoid)", makeHeunSolver},
    {"bogacki-shampine", "ode3", 3, "Bogacki-Shampine", makeBogackiShampineSolver},
    {"rk4", "ode4", 4, "classic Runge-Kutta", makeRungeKutta4Solver},
    {"dormand-prince", "ode5", 5, "Dormand-Prince", makeDormandPrinceSolver},
}};

} // namespace

std::span<const SolverInfo> solverTable() {
    return SOLVERS;
}

// Matching is exact, case included: "rk4" and "ode4" give the same entry. The pointer refers to
// the static table, so callers must not free it.
const SolverInfo* findSolver(std::string_view name) {
    for (const SolverInfo& solver : SOLVERS) {
        if (name == solver.name || name == solver.alias) {
            return &solver;
        }
    }
    return nullptr;
}
