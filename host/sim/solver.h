// Fixed-step solvers: one small interface, one file per method, a table chosen
// by name. The step loop only ever talks to FixedStepSolver.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

using SolverState = std::vector<double>;

// What a solver's stages evaluate: dxdt = f(x) at stage time t, one kind per
// call path of the step loop (stage_derivatives.h). The block's inputs are held
// for the whole step, so f depends on t only through the block. They are
// concrete types, not an interface, so that the stepper calls the block with
// no virtual call per stage.
struct FlagStepCalls;
struct SlotStepCalls;
template <class Calls> class StageDerivatives;

class FixedStepSolver {
  public:
    virtual ~FixedStepSolver() = default;
    // Sizes the stepper's temporaries for states like `x`, so that step() allocates nothing.
    virtual void prepare(const SolverState& x) = 0;
    // Advances x from t to t + h in place.
    virtual void step(StageDerivatives<FlagStepCalls>& f, SolverState& x, double t, double h) = 0;
    virtual void step(StageDerivatives<SlotStepCalls>& f, SolverState& x, double t, double h) = 0;
};

struct SolverInfo {
    const char* name;
    const char* alias; // the name other block hosts use for the same method
    int order;
    const char* description;
    std::unique_ptr<FixedStepSolver> (*make)();
};

inline constexpr std::string_view DEFAULT_SOLVER = "rk4";

// Every solver the host offers, in order of increasing accuracy.
std::span<const SolverInfo> solverTable();
// The solver called `name` (or its alias); null when there is none.
const SolverInfo* findSolver(std::string_view name);

// One factory per solver file.
std::unique_ptr<FixedStepSolver> makeEulerSolver();
std::unique_ptr<FixedStepSolver> makeHeunSolver();
std::unique_ptr<FixedStepSolver> makeBogackiShampineSolver();
std::unique_ptr<FixedStepSolver> makeRungeKutta4Solver();
std::unique_ptr<FixedStepSolver> makeDormandPrinceSolver();
