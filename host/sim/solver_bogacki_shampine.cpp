// Bogacki-Shampine: third order, three evaluations per step. The method's fourth
// (first-same-as-last) stage only serves its error estimate, which a fixed-step
// host does not use, so it is left out.
#include <boost/fusion/include/make_vector.hpp>
#include <boost/numeric/odeint/stepper/explicit_generic_rk.hpp>

#include "odeint_solver.h"

namespace {

using BogackiShampineStepper = boost::numeric::odeint::explicit_generic_rk<3, 3, SolverState>;

BogackiShampineStepper makeStepper() {
    const boost::array<double, 1> a1 = {{1.0 / 2.0}};
    const boost::array<double, 2> a2 = {{0.0, 3.0 / 4.0}};
    const BogackiShampineStepper::coef_b_type b = {{2.0 / 9.0, 1.0 / 3.0, 4.0 / 9.0}};
    const BogackiShampineStepper::coef_c_type c = {{0.0, 1.0 / 2.0, 3.0 / 4.0}};
    return BogackiShampineStepper(boost::fusion::make_vector(a1, a2), b, c);
}

} // namespace

std::unique_ptr<FixedStepSolver> makeBogackiShampineSolver() {
    return std::make_unique<OdeintSolver<BogackiShampineStepper>>(makeStepper());
}
