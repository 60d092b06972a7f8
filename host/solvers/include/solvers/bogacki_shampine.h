// Bogacki-Shampine: third order, three evaluations per step. The method's fourth
// (first-same-as-last) stage only serves its error estimate, which a fixed-step
// host does not use, so it is left out.
#pragma once

#include <boost/fusion/include/make_vector.hpp>
#include <boost/numeric/odeint/stepper/explicit_generic_rk.hpp>

#include "solvers/solver.h"

struct BogackiShampineSolver {
    static constexpr SolverInfo info{"bogacki-shampine", "ode3", 3, "Bogacki-Shampine"};
    using Stepper = boost::numeric::odeint::explicit_generic_rk<3, 3, SolverState>;

    static Stepper makeStepper() {
        const boost::array<double, 1> a1 = {{1.0 / 2.0}};
        const boost::array<double, 2> a2 = {{0.0, 3.0 / 4.0}};
        const Stepper::coef_b_type b = {{2.0 / 9.0, 1.0 / 3.0, 4.0 / 9.0}};
        const Stepper::coef_c_type c = {{0.0, 1.0 / 2.0, 3.0 / 4.0}};
        return Stepper(boost::fusion::make_vector(a1, a2), b, c);
    }
};
