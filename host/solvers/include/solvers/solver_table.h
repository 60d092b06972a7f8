// The solvers the host offers, looked up by name. make_solver.h lists them and
// makes one.
#pragma once

#include <span>
#include <string_view>

#include "solvers/solver.h"

// Every solver, in order of increasing accuracy.
std::span<const SolverInfo> solverTable();
// The solver called `name` (or its alias) in any case; null when there is none.
const SolverInfo* findSolver(std::string_view name);
