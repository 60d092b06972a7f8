// The test of values for NaN and ±inf: every sample a run of steps takes, and
// every value an FMU is handed.
#pragma once

#include <span>

// v - v is +0 for every finite v and NaN for NaN and ±inf, so the sum of
// them is 0 exactly when all are finite, with no branch per value.
inline bool allFinite(std::span<const double> values) {
    double sum = 0.0;
    // Four values a turn: a sample of four takes one loop branch (Euler
    // through slots 1.54 to 1.47 times the floor).
#pragma GCC unroll 4
    for (const double v : values) {
        sum += v - v;
    }
    return sum == 0.0;
}
