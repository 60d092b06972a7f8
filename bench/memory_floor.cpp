// The equations are kept out of line, so every use is a call through memory.
// This file is built without vectorisation: a two-wide load of slopes that the
// equations stored one by one cannot be forwarded from the stores and stalls,
// and the floor is meant to be the best a caller can do.
#include "memory_floor.h"

#include "limit.h"

namespace limit {
namespace {

struct ThroughMemory {
    [[gnu::noinline]] static double output(const State& x) { return Inline::output(x); }
    [[gnu::noinline]] static void derivatives(const State& x, double u, State& dx) {
        Inline::derivatives(x, u, dx);
    }
};

} // namespace

void floorEuler(double u, double dt, std::size_t steps, double* y) {
    run<ThroughMemory, eulerStep<ThroughMemory>>(u, dt, steps, y);
}

void floorRk4(double u, double dt, std::size_t steps, double* y) {
    run<ThroughMemory, rk4Step<ThroughMemory>>(u, dt, steps, y);
}

} // namespace limit
