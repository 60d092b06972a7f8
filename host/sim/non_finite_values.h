// Finding the first NaN or ±inf among a sample's values, and naming it as the
// CSV header names its column.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sim/sample_observer.h"

// Whether a double is NaN or ±inf: its exponent bits are all set. A mask and a
// compare in integers, so that a loop can fold it over values without a branch
// per value; the slower firstNonFinite then says which one it was.
inline bool nonFiniteBits(double v) {
    constexpr std::uint64_t EXPONENT = 0x7FF0000000000000;
    return (std::bit_cast<std::uint64_t>(v) & EXPONENT) == EXPONENT;
}

inline bool allFinite(std::span<const double> values) {
    bool bad = false;
    for (const double v : values) {
        bad |= nonFiniteBits(v);
    }
    return !bad;
}

// The index of the first value that is NaN or ±inf, or values.size().
std::size_t firstNonFinite(std::span<const double> values);

// The value at `index` of a sample of `shape`: "input u", "output y1_0", "state x1".
std::string sampleValueName(const SampleShape& shape, std::size_t index);

// "NaN", "inf" or "-inf".
const char* nonFiniteKind(double value);
