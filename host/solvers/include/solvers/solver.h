// Fixed-step solvers: each one is an explicit Runge-Kutta tableau in a header of
// its own (the stepper: explicit_runge_kutta.h); make_solver.h lists them and
// hands a caller the one chosen by name, solver_table.h looks them up.
#pragma once

#include <string_view>

struct SolverInfo {
    const char* name;
    const char* alias; // the name other block hosts use for the same method
    int order;
    const char* description;
};

inline constexpr std::string_view DEFAULT_SOLVER = "rk4";
