// Converts a double the host hands in (FLAG, a record address) to an integer:
// truncation toward zero; NaN, the infinities and values outside the integer's
// range become its smallest value. Defined for every input, unlike a plain cast.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

template <typename Int> constexpr Int truncateToInteger(double value) {
    static_assert(std::numeric_limits<Int>::is_signed && std::numeric_limits<Int>::is_integer);
    // Both bounds are powers of two and so exact as doubles: the range that
    // truncates into Int is the open interval (-2^(bits-1) - 1, 2^(bits-1)).
    constexpr double upper = -static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double lower = -upper - 1.0;
    if (value > lower && value < upper) { // false for NaN
        return static_cast<Int>(value);
    }
    return std::numeric_limits<Int>::min();
}

// FLAG values are signed 32-bit. On x86 the processor's own truncating
// conversion is exactly this one, its "integer indefinite" -2^31 included, and
// costs one instruction on every host method call instead of two compares. It
// is written out rather than taken through the intrinsic, whose vector type
// makes a 32-bit function realign its stack first.
constexpr std::int32_t doubleToInt32(double value) {
#if defined(__SSE2__) && defined(__GNUC__)
    if (!std::is_constant_evaluated()) {
        std::int32_t result;
        asm("cvttsd2si {%1, %0|%0, %1}" : "=r"(result) : "xm"(value));
        return result;
    }
#endif
    return truncateToInteger<std::int32_t>(value);
}

// Record addresses travel in an integer as wide as a pointer.
constexpr std::intptr_t doubleToAddress(double value) {
    return truncateToInteger<std::intptr_t>(value);
}
