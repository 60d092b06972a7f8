// The classic Runge-Kutta method: fourth order, four evaluations per step.
#pragma once

#include <boost/numeric/odeint/stepper/runge_kutta4.hpp>

#include "solvers/solver.h"

struct RungeKutta4Solver {
    static constexpr SolverInfo info{"rk4", "ode4", 4, "classic Runge-Kutta"};
    using Stepper = boost::numeric::odeint::runge_kutta4<SolverState>;
    static Stepper makeStepper() { return Stepper(); }
};
