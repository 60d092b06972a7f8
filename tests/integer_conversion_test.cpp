#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "integer_conversion.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

TEST(IntegerConversion, Int32Table) {
    struct Case {
        double in;
        std::int32_t out;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {104.7, 104},
        {-104.7, -104},
        {0.999999, 0},
        {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN}, // truncates to -2^31, in range
        {2147483648.0, INT32_MIN},  // beyond the range
        {-2147483649.0, INT32_MIN},
        {3e9, INT32_MIN},
        {1e300, INT32_MIN},
        {INF, INT32_MIN},
        {-INF, INT32_MIN},
        {std::nan(""), INT32_MIN},
        {std::numeric_limits<double>::denorm_min(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doubleToInt32(c.in), c.out) << c.in;
    }
}

TEST(IntegerConversion, AddressWidth) {
    static_assert(sizeof(std::intptr_t) == sizeof(void*));
    constexpr auto MIN = std::numeric_limits<std::intptr_t>::min();
    EXPECT_EQ(doubleToAddress(std::nan("")), MIN);
    EXPECT_EQ(doubleToAddress(INF), MIN);
    EXPECT_EQ(doubleToAddress(140720612808312.0), static_cast<std::intptr_t>(140720612808312));
    if constexpr (sizeof(std::intptr_t) == 8) {
        EXPECT_EQ(doubleToAddress(9.3e18), MIN);
        EXPECT_EQ(doubleToAddress(4.6e18), static_cast<std::intptr_t>(4600000000000000000));
    } else {
        EXPECT_EQ(doubleToAddress(3e9), MIN);
    }
}

static_assert(truncateToInteger<std::int32_t>(-1.5) == -1);
static_assert(doubleToInt32(2147483648.0) == INT32_MIN && doubleToInt32(-104.7) == -104);
static_assert(truncateToInteger<std::int64_t>(-9.3e18) == INT64_MIN);

} // namespace
