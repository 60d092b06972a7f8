// The names of a sample's values, one rule for every place that shows them: the
// CSV header, the plot's legend and the message naming a value that became NaN
// or ±inf.
//
// A block with one port on a side names its elements u (y) when the port is one
// wide and u0, u1, ... when it is wider; with several ports the port index comes
// first: u0, u1 for one-wide ports, u0_0, u0_1 for wider ones. States are x0,
// x1, ...
#pragma once

#include <string>
#include <vector>

#include "sim/sample_observer.h"

// The names of the values of a sample of `shape`, in sample order: "u", "y",
// "x0", "x1" for a block of one input, one output and two states.
std::vector<std::string> sampleValueNames(const SampleShape& shape);
