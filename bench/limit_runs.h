// The limit and the memory floor as plain functions, one per method, each in a
// file of its own so that a profile shows it apart from its caller.
#pragma once

#include <cstddef>

namespace limit {

// `steps` steps from x = 0 under a constant u, y[0..steps] as limit::run fills it.
using RunFunction = void (*)(double u, double dt, std::size_t steps, double* y);

void limitEuler(double u, double dt, std::size_t steps, double* y);
void limitRk4(double u, double dt, std::size_t steps, double* y);

} // namespace limit
