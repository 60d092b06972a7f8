// The steppers instantiated for the step loop's stages, one per call path.
#include <memory>

#include "solvers/make_solver.h"
#include "stage_derivatives.h"

template <class Calls>
std::unique_ptr<FixedStepSolver<StageDerivatives<Calls>>> makeStageSolver(const SolverInfo& info) {
    return makeSolver<StageDerivatives<Calls>>(info);
}

template std::unique_ptr<FixedStepSolver<StageDerivatives<FlagStepCalls>>>
makeStageSolver<FlagStepCalls>(const SolverInfo& info);
template std::unique_ptr<FixedStepSolver<StageDerivatives<SlotStepCalls>>>
makeStageSolver<SlotStepCalls>(const SolverInfo& info);
