// Explicit Euler: first order, one derivative evaluation per step.
#pragma once

#include <boost/numeric/odeint/stepper/euler.hpp>

#include "solvers/solver.h"

struct EulerSolver {
    static constexpr SolverInfo info{"euler", "ode1", 1, "explicit Euler"};
    using Stepper = boost::numeric::odeint::euler<SolverState>;
    static Stepper makeStepper() { return Stepper(); }
};
