// The test of values for NaN and ±inf: every sample a run of steps takes, and
// every value an FMU is handed.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

// v - v is +0 for every finite v and NaN for NaN and ±inf, so the sum of
// them is +0 when all are finite and NaN otherwise, with no branch per value.
inline bool allFinite(std::span<const double> values) {
    const std::size_t n = values.size();
    const double* const v = values.data();
    double sum = 0.0;
    std::size_t i = 0;
    // Four values a turn: a sample has few, and a loop test per value costs
    // about as much as the value's own (blockhost run, 6 instructions a step
    // fewer on every path: Euler through slots 129 to 123).
    for (; i + 4 <= n; i += 4) {
        sum += ((v[i] - v[i]) + (v[i + 1] - v[i + 1])) +
               ((v[i + 2] - v[i + 2]) + (v[i + 3] - v[i + 3]));
    }
    for (; i < n; ++i) {
        sum += v[i] - v[i];
    }
    return !std::isnan(sum);
}
