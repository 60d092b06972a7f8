// Explicit Euler: first order, one derivative evaluation per step.
#include <boost/numeric/odeint/stepper/euler.hpp>

#include "odeint_solver.h"

std::unique_ptr<FixedStepSolver> makeEulerSolver() {
    return std::make_unique<OdeintSolver<boost::numeric::odeint::euler<SolverState>>>();
}
