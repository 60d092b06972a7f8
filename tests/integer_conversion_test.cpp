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

// A record address converts exactly or to 0 (no address), at either width: the 32-bit
// table is the one a 32-bit Windows build uses, whose addresses reach above
// 2^31, handed in either as they are or in their signed reading. A negative
// 64-bit reading converts too, to an address no user space reaches.
TEST(IntegerConversion, RecordAddressesAtBothWidths) {
    constexpr double TWO_31 = 2147483648.0;
    constexpr double TWO_32 = 4294967296.0;
    constexpr double TWO_63 = 9223372036854775808.0;
    constexpr double TWO_64 = 18446744073709551616.0;
    constexpr std::uint64_t MAX64 = UINT64_MAX;
    struct Case {
        double in;
        std::uint64_t as64;
        std::uint32_t as32;
    };
    const Case cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {65536.0, 65536, 65536},
        {TWO_31, 0x80000000u, 0x80000000u}, // above 2^31: still an address
        {3e9, 3000000000u, 3000000000u},
        {TWO_32 - 1.0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {-1879048192.0, MAX64 - 1879048191, 0x90000000u}, // 0x90000000 read as signed
        {-TWO_31, MAX64 - 0x7FFFFFFF, 0x80000000u},
        {-TWO_31 - 1.0, MAX64 - 0x80000000, 0},
        {-1.0, MAX64, 0xFFFFFFFFu},
        {TWO_32, 0x100000000u, 0},
        {140720612808312.0, 140720612808312u, 0},
        {TWO_63, 0x8000000000000000u, 0},
        {-TWO_63, 0x8000000000000000u, 0},
        {-TWO_63 * 1.5, 0, 0},
        {TWO_64, 0, 0},
        {1e300, 0, 0},
        {-1e300, 0, 0},
        {-0.5, 0, 0},
        {-65536.5, 0, 0},
        {65536.5, 0, 0},
        {140720612808312.5, 0, 0},
        {std::numeric_limits<double>::denorm_min(), 0, 0},
        {INF, 0, 0},
        {-INF, 0, 0},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exactAddress<std::uint64_t>(c.in), c.as64) << c.in;
        EXPECT_EQ(exactAddress<std::uint32_t>(c.in), c.as32) << c.in;
    }
}

static_assert(truncateToInteger<std::int32_t>(-1.5) == -1);
static_assert(doubleToInt32(2147483648.0) == INT32_MIN && doubleToInt32(-104.7) == -104);
static_assert(truncateToInteger<std::int64_t>(-9.3e18) == INT64_MIN);

} // namespace
