/*
 * Expands the Solvers type list into a constant table at compile time, which listing and lookup
 * share.
 */
#include "solvers/solver_table.h"

#include <array>

#include "solvers/make_solver.h"

namespace {

template <class... Solver> constexpr auto infoOf(SolverList<Solver...>) {
    return std::array<SolverInfo, sizeof...(Solver)>{Solver::info...};
}

constexpr auto TABLE = infoOf(Solvers{});

} // namespace

std::span<const SolverInfo> solverTable() {
    return TABLE;
}

const SolverInfo* findSolver(std::string_view name) {
    for (const SolverInfo& solver : TABLE) {
        if (name == solver.name || name == solver.alias) {
            // Points into static storage, so callers may keep it.
            return &solver;
        }
    }
    return nullptr;
}
