// Finding the first NaN or ±inf among a sample's values, and naming it as the
// CSV header names its column.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "sim/sample_observer.h"

// The index of the first value that is NaN or ±inf, or values.size().
std::size_t firstNonFinite(std::span<const double> values);

// The value at `index` of a sample of `shape`: "input u", "output y1_0", "state x1".
std::string sampleValueName(const SampleShape& shape, std::size_t index);

// "NaN", "inf" or "-inf".
const char* nonFiniteKind(double value);
