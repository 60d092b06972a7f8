// An explicit Runge-Kutta method as its Butcher tableau: stage i evaluates the
// slope at time t + c[i]*h and state x + h * sum_{j<i} a[i][j] * k[j]; the step
// ends at x + h * sum_j b[j] * k[j].
#pragma once

#include <array>
#include <cstddef>

template <std::size_t Stages> struct ButcherTableau {
    static constexpr std::size_t stages = Stages;
    // Row i holds the weights of the earlier stages' slopes (j < i); row 0 is unused.
    std::array<std::array<double, Stages>, Stages> a;
    std::array<double, Stages> b;
    std::array<double, Stages> c;
};
