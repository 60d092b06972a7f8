/*
 * Builds the table of solver descriptions at compile time from the Solvers type list, then serves
 * it whole or searches it by name or alias, so its order follows that list.
 */
#include "solvers/solver_table.h"

#include <algorithm>
#include <array>
#include <cctype>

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

namespace {

// Solver names are read in any case (RK4, Euler).
bool sameName(std::string_view typed, std::string_view name) {
    // Only the typed side is lowered, so table names and aliases must be lower case: RK4 finds
    // rk4.
    return std::ranges::equal(typed, name, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

} // namespace

const SolverInfo* findSolver(std::string_view name) {
    for (const SolverInfo& solver : TABLE) {
        if (sameName(name, solver.name) || sameName(name, solver.alias)) {
            return &solver;
        }
    }
    return nullptr;
}
