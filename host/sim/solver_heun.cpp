// Heun's method (explicit trapezoid): second order, two evaluations per step.
#include <boost/fusion/include/make_vector.hpp>
#include <boost/numeric/odeint/stepper/explicit_generic_rk.hpp>

#include "odeint_solver.h"

namespace {

using HeunStepper = boost::numeric::odeint::explicit_generic_rk<2, 2, SolverState>;

// For dx/dt = x from 1 with h = 0.1, the slopes are 1 and, at the full Euler step, 1.1; their
// average moves x to 1.105.
HeunStepper makeStepper() {
    const boost::array<double, 1> a1 = {{1.0}};
    const HeunStepper::coef_b_type b = {{0.5, 0.5}};
    // Places the second stage at the step's end, t + h.
    const HeunStepper::coef_c_type c = {{0.0, 1.0}};
    return HeunStepper(boost::fusion::make_vector(a1), b, c);
}

} // namespace

std::unique_ptr<FixedStepSolver> makeHeunSolver() {
    return std::make_unique<OdeintSolver<HeunStepper>>(makeStepper());
}
