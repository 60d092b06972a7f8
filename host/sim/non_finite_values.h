// Finding the first NaN or ±inf among a sample's values, and naming it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sim/sample_observer.h"

// The index of the first value that is NaN or ±inf, or values.size().
std::size_t firstNonFinite(std::span<const double> values);

// The value at `index` (below shape.values()) of a sample of `shape`, as its
// column is named: "input u", "output y1_0", "state x1".
std::string sampleValueName(const SampleShape& shape, std::size_t index);

// "NaN", "inf" or "-inf".
const char* nonFiniteKind(double value);
