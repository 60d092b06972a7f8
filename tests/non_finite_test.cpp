/*
 * Checks the shared infinity and NaN constants bit by bit after initNonFiniteValues, then the
 * isInf and isNan tests with the constants filled and unfilled. The constants are globals that
 * outlive a test, so each test first puts them in the state it needs and does not rely on the
 * order of running.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>

#include "non_finite.h"
#include "record_fixture.h"

namespace {

std::uint32_t bitsOfF(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float fromBitsF(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Compares bits because a NaN is unequal even to itself, and because the exact NaN pattern, all
// ones below the sign, matters here.
void expectFilledPatterns() {
    EXPECT_EQ(bitsOf(infValue), 0x7FF0000000000000u);
    EXPECT_EQ(bitsOf(minusInfValue), 0xFFF0000000000000u);
    EXPECT_EQ(bitsOf(nanValue), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(bitsOfF(infValueF), 0x7F800000u);
    EXPECT_EQ(bitsOfF(minusInfValueF), 0xFF800000u);
    EXPECT_EQ(bitsOfF(nanValueF), 0x7FFFFFFFu);
}

TEST(NonFinite, FillGivesThePatternsWhateverTheVariablesHeld) {
    for (const std::uint64_t garbage : {0x0ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000012345678ull}) {
        infValue = minusInfValue = nanValue = fromBits(garbage);
        // The floats take the low half of the garbage, for instance 0x12345678 from the last
        // value.
        infValueF = minusInfValueF = nanValueF = fromBitsF(static_cast<std::uint32_t>(garbage));
        initNonFiniteValues(8);
        expectFilledPatterns();
        initNonFiniteValues(8);
        expectFilledPatterns();
    }
}

TEST(NonFinite, TestsAfterAFill) {
    initNonFiniteValues(8);
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(isInfValue(inf));
    EXPECT_TRUE(isInfValue(-inf));
    EXPECT_FALSE(isInfValue(nanValue));
    EXPECT_FALSE(isInfValue(DBL_MAX));
    EXPECT_TRUE(isNanValue(nanValue));
    // A NaN with other bits than nanValue, so comparing with the stored pattern would not be
    // enough.
    EXPECT_TRUE(isNanValue(fromBits(0x7FF8000000000000u)));
    EXPECT_FALSE(isNanValue(infValue));
    EXPECT_FALSE(isNanValue(0.0));

    constexpr float infF = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(isInfValueF(infF));
    EXPECT_TRUE(isInfValueF(-infF));
    EXPECT_FALSE(isInfValueF(nanValueF));
    EXPECT_FALSE(isInfValueF(FLT_MAX));
    EXPECT_TRUE(isNanValueF(nanValueF));
    EXPECT_TRUE(isNanValueF(fromBitsF(0x7FC00000u)));
    EXPECT_FALSE(isNanValueF(infValueF));
    EXPECT_FALSE(isNanValueF(0.0F));
}

// Before the first fill every constant is zero, so the infinity tests match 0.0.
TEST(NonFinite, TestsBeforeAnyFill) {
    infValue = minusInfValue = nanValue = 0.0;
    infValueF = minusInfValueF = nanValueF = 0.0F;
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(isInfValue(0.0));
    EXPECT_FALSE(isInfValue(inf));
    EXPECT_TRUE(isInfValueF(0.0F));
    EXPECT_FALSE(isInfValueF(std::numeric_limits<float>::infinity()));
    // NaN detection works without a fill, unlike the infinity tests above.
    EXPECT_TRUE(isNanValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(isNanValue(0.0));
}

} // namespace
