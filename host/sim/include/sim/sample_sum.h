// The quick tests of a sample for NaN and ±inf, made at every step.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

// The step loop's test, one addition a value: false when the values hold a NaN
// or ±inf, and also when finite ones add up past the largest double, which
// firstNonFinite then tells apart. The values come in quads (a padded sample,
// one quad at least), added four at a time: a sample has few values, and a loop
// branch per value costs about as much as its addition.
inline bool quadsSumToFinite(std::span<const double> quads) {
    const double* v = quads.data();
    const double* const end = v + quads.size();
    double a = v[0];
    double b = v[1];
    double c = v[2];
    double d = v[3];
    // Most samples fit in one quad: the loop over the others stays off their path.
    if (v += 4; v != end) [[unlikely]] {
        do {
            a += v[0];
            b += v[1];
            c += v[2];
            d += v[3];
            v += 4;
        } while (v != end);
    }
    // s - s is 0 for a finite s and NaN for NaN and ±inf.
    const double sum = (a + b) + (c + d);
    return !std::isnan(sum - sum);
}

// The exact test, on the values' bits: false when one of them is NaN or ±inf
// (all exponent bits set). Its few steps are all integer ones, each value's
// two side by side, so that it is done soon after the last value is written:
// the FMU makes it at the end of every communication step, where a test
// that finishes late holds back the calls after it (against the sum above,
// 5 % of a step of one internal step, though it takes 6 instructions more).
inline bool quadsAreFinite(std::span<const double> quads) {
    constexpr std::uint64_t EXPONENT = 0x7ff0000000000000;
    const double* v = quads.data();
    const double* const end = v + quads.size();
    const auto finite = [](double x) {
        return (std::bit_cast<std::uint64_t>(x) & EXPONENT) != EXPONENT;
    };
    bool all = finite(v[0]) & finite(v[1]) & finite(v[2]) & finite(v[3]);
    if (v += 4; v != end) [[unlikely]] {
        do {
            all &= finite(v[0]) & finite(v[1]) & finite(v[2]) & finite(v[3]);
            v += 4;
        } while (v != end);
    }
    return all;
}
