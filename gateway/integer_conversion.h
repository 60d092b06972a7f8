// Converts the doubles the host hands in to integers, defined for every input
// unlike a plain cast. FLAG truncates toward zero; NaN, the infinities and
// values outside the integer's range become its smallest value. A record
// address converts exactly or not at all.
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

// A record address the host hands in as a double, as the unsigned integer
// `Address` of the address's width, or 0 (null, never a record's address) when
// the value names none. A whole number from 0 to the largest `Address` is the
// address itself; a negative whole number down to the smallest signed integer
// of that width is the signed reading of one (a 32-bit host that converts its
// pointer through a signed integer hands in an address above 2^31 so). NaN,
// the infinities, fractional values and values beyond the width name no
// address; truncation would turn each into one. A plain value, not an
// optional: in a sanitized build an optional local needs an unwind cleanup,
// which would link the C++ exception runtime into the module (and its 72 KiB
// pool, left behind when the module is unloaded).
template <typename Address> constexpr Address exactAddress(double value) {
    static_assert(!std::numeric_limits<Address>::is_signed &&
                  std::numeric_limits<Address>::is_integer);
    using Signed = std::make_signed_t<Address>;
    // 2^(bits-1), exact as a double; the comparisons are false for NaN.
    constexpr double half =
        static_cast<double>(Address{1} << (std::numeric_limits<Address>::digits - 1));
    if (!(value >= -half && value < 2.0 * half)) {
        return 0;
    }
    // In range, each conversion truncates and is defined; a fraction shows as
    // a difference. A signed value converts to Address modulo 2^bits.
    if (value < 0.0) {
        const auto reading = static_cast<Signed>(value);
        return static_cast<double>(reading) == value ? static_cast<Address>(reading) : 0;
    }
    const auto address = static_cast<Address>(value);
    return static_cast<double>(address) == value ? address : 0;
}
