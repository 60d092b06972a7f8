// The test of values for NaN and ±inf: every sample a run of steps takes, and
// every value an FMU is handed.
#pragma once

#include <span>

// v - v is +0 for every finite v and NaN for NaN and ±inf, so the sum of
// them is 0 exactly when all are finite, with no branch per value.
inline bool allFinite(std::span<const double> values) {
    const double* v = values.data();
    const double* const end = v + values.size();
    double sum = 0.0;
    // Four values a turn: a sample has few, and a loop test per value costs
    // about as much as the value's own (blockhost run, Euler through flags:
    // 211 to 202 instructions a step).
    for (; end - v >= 4; v += 4) {
        sum += ((v[0] - v[0]) + (v[1] - v[1])) + ((v[2] - v[2]) + (v[3] - v[3]));
    }
    for (; v != end; ++v) {
        sum += *v - *v;
    }
    return sum == 0.0;
}
