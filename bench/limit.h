// The limit a host step can reach: the block's equations written in line inside
// fixed-step explicit Euler and classic Runge-Kutta, with the operations in the
// order the block and the host's steppers perform them, and y recorded at every
// step into a buffer sized beforehand. No module, no record, no call.
//
// The steps take the equations as a policy, so that the same loops also give
// the memory floor (memory_floor.h).
#pragma once

#include <array>
#include <cstddef>

namespace limit {

using State = std::array<double, 2>;

// The equations in line.
struct Inline {
    // y = (0.0 * x0) + (1000.0 * x1), as the block's outputs method forms it.
    static double output(const State& x) {
        const double p = 0.0 * x[0];
        const double q = 1000.0 * x[1];
        return p + q;
    }
    // dx0 = u + ((-5.0 * x0) + (-100.0 * x1)), dx1 = x0, as its derivatives.
    static void derivatives(const State& x, double u, State& dx) {
        const double a = -5.0 * x[0];
        const double b = -100.0 * x[1];
        const double s = a + b;
        dx[0] = u + s;
        dx[1] = x[0];
    }
};

// x <- 1.0 * x + dt * dx, the Euler step of the host's stepper.
template <typename Eq> void eulerStep(State& x, double u, double dt) {
    State k;
    Eq::derivatives(x, u, k);
    for (std::size_t i = 0; i < 2; ++i) {
        x[i] = 1.0 * x[i] + dt * k[i];
    }
}

// Classic Runge-Kutta in the form of the host's generic stepper: each stage
// state is 1.0 * x plus a[j] * dt times every earlier slope, zeros included,
// and the new state sums b[j] * dt times the four slopes in order.
template <typename Eq> void rk4Step(State& x, double u, double dt) {
    constexpr double b0 = 1.0 / 6.0;
    constexpr double b1 = 1.0 / 3.0;
    constexpr double b2 = 1.0 / 3.0;
    constexpr double b3 = 1.0 / 6.0;
    State k1, k2, k3, k4, t;
    Eq::derivatives(x, u, k1);
    for (std::size_t i = 0; i < 2; ++i) {
        t[i] = 1.0 * x[i] + (0.5 * dt) * k1[i];
    }
    Eq::derivatives(t, u, k2);
    for (std::size_t i = 0; i < 2; ++i) {
        t[i] = 1.0 * x[i] + (0.0 * dt) * k1[i] + (0.5 * dt) * k2[i];
    }
    Eq::derivatives(t, u, k3);
    for (std::size_t i = 0; i < 2; ++i) {
        t[i] = 1.0 * x[i] + (0.0 * dt) * k1[i] + (0.0 * dt) * k2[i] + (1.0 * dt) * k3[i];
    }
    Eq::derivatives(t, u, k4);
    for (std::size_t i = 0; i < 2; ++i) {
        x[i] = 1.0 * x[i] + (b0 * dt) * k1[i] + (b1 * dt) * k2[i] + (b2 * dt) * k3[i] +
               (b3 * dt) * k4[i];
    }
}

using StepFunction = void (*)(State&, double, double);

// `steps` steps from x = 0 under a constant u; y[n] is the output at the start
// of step n, and y[steps] the output after the last step.
template <typename Eq, StepFunction Step>
void run(double u, double dt, std::size_t steps, double* y) {
    State x{0.0, 0.0};
    for (std::size_t n = 0; n < steps; ++n) {
        y[n] = Eq::output(x);
        Step(x, u, dt);
    }
    y[steps] = Eq::output(x);
}

} // namespace limit
