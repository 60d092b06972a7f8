// Heun's method (explicit trapezoid): second order, two evaluations per step.
#pragma once

#include <boost/fusion/include/make_vector.hpp>
#include <boost/numeric/odeint/stepper/explicit_generic_rk.hpp>

#include "solvers/solver.h"

struct HeunSolver {
    static constexpr SolverInfo info{"heun", "ode2", 2, "Heun (explicit trapezoid)"};
    using Stepper = boost::numeric::odeint::explicit_generic_rk<2, 2, SolverState>;

    static Stepper makeStepper() {
        const boost::array<double, 1> a1 = {{1.0}};
        const Stepper::coef_b_type b = {{0.5, 0.5}};
        const Stepper::coef_c_type c = {{0.0, 1.0}};
        return Stepper(boost::fusion::make_vector(a1), b, c);
    }
};
