// The columns of one sample, named from what the block declared: time, then the
// input port elements, the output port elements and the continuous states, each
// named as sim/sample_columns.h names it.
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
