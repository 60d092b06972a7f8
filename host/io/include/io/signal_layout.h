// The columns of one sample, named from what the block declared: time, then the
// input port elements, the output port elements and the continuous states.
//
// A block with one port per side names its elements u and y (u0, u1, ... when
// the port is wider than one); with several ports the port index comes first
// (u0, u1 for one-wide ports; u0_0, u0_1 for wider ones). States are x0, x1, ...
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/sample_observer.h"

struct SignalLayout {
    std::vector<std::string> columns; // time, "u", "y", "x0", "x1" for a SISO block with 2 states
    std::size_t inputs = 0;           // value columns per group, in this order
    std::size_t outputs = 0;
    std::size_t states = 0;
    std::size_t values() const { return inputs + outputs + states; }
};

// The named columns of samples of `shape`.
SignalLayout layoutOf(const SampleShape& shape);
