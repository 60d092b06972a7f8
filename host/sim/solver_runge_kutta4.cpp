// The classic Runge-Kutta method: fourth order, four evaluations per step.
#include <boost/numeric/odeint/stepper/runge_kutta4.hpp>

#include "odeint_solver.h"

std::unique_ptr<FixedStepSolver> makeRungeKutta4Solver() {
    return std::make_unique<OdeintSolver<boost::numeric::odeint::runge_kutta4<SolverState>>>();
}
