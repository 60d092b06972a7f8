// The memory floor: the limit's own loops with the equations behind a call, so
// that the states reach them through memory and the slopes and the output come
// back the same way. That round trip is what every call of a block costs,
// however cheap the call itself; no host that calls a block can go below it.
#pragma once

#include <cstddef>

namespace limit {

void floorEuler(double u, double dt, std::size_t steps, double* y);
void floorRk4(double u, double dt, std::size_t steps, double* y);

} // namespace limit
