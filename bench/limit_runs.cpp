// Built with the flags of every other file of the project, as the host is.
#include "limit_runs.h"

#include "limit.h"

namespace limit {

void limitEuler(double u, double dt, std::size_t steps, double* y) {
    run<Inline, eulerStep<Inline>>(u, dt, steps, y);
}

void limitRk4(double u, double dt, std::size_t steps, double* y) {
    run<Inline, rk4Step<Inline>>(u, dt, steps, y);
}

} // namespace limit
