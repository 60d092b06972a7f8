// Fixed-step solvers: one small interface, one header per method, a table chosen
// by name (solver_table.h). The step loop only ever talks to FixedStepSolver.
#pragma once

#include <string_view>
#include <vector>

using SolverState = std::vector<double>;

// What a solver's stages evaluate is the caller's type F: f(x, dxdt, t) writes
// the slope at state x and stage time t. It is a concrete type rather than an
// interface, so that the stepper makes every stage's call in line.
template <class F> class FixedStepSolver {
  public:
    virtual ~FixedStepSolver() = default;
    // Sizes the stepper's temporaries for states like `x`, so that step() allocates nothing.
    virtual void prepare(const SolverState& x) = 0;
    // Advances x from t to t + h in place.
    virtual void step(F& f, SolverState& x, double t, double h) = 0;
};

struct SolverInfo {
    const char* name;
    const char* alias; // the name other block hosts use for the same method
    int order;
    const char* description;
};

inline constexpr std::string_view DEFAULT_SOLVER = "rk4";
