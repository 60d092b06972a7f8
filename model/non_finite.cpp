// The constants are written field by field into the words of each variable, so
// that their bit patterns do not depend on how the compiler spells infinity.
#include "non_finite.h"

#include <cstring>

double infValue = 0.0;
double minusInfValue = 0.0;
double nanValue = 0.0;
float infValueF = 0.0F;
float minusInfValueF = 0.0F;
float nanValueF = 0.0F;

namespace {

constexpr std::uint32_t SIGN_BIT = 0x80000000u;
constexpr std::uint32_t SINGLE_EXPONENT = 0x7F800000u;
constexpr std::uint32_t SINGLE_FRACTION = 0x007FFFFFu;
constexpr std::uint32_t DOUBLE_EXPONENT = 0x7FF00000u; // in the high word
constexpr std::uint32_t DOUBLE_HIGH_FRACTION = 0x000FFFFFu;

bool isLittleEndian() {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

std::uint32_t singleBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void setSingleBits(float& value, std::uint32_t bits) {
    std::memcpy(&value, &bits, sizeof bits);
}

// A double as two 32-bit words in memory order; `high` names the word holding
// the sign, the exponent and the upper fraction bits.
struct DoubleWords {
    std::uint32_t word[2];
};

void setDoubleFields(double& value, std::uint32_t highWord, std::uint32_t lowWord, int high) {
    DoubleWords words{};
    words.word[high] = highWord;
    words.word[1 - high] = lowWord;
    std::memcpy(&value, &words, sizeof value);
}

std::uint32_t highWordOf(const double& value, int high) {
    DoubleWords words{};
    std::memcpy(&words, &value, sizeof value);
    return words.word[high];
}

} // namespace

void initNonFiniteValues(std::int32_t realWidth) {
    const int high = isLittleEndian() ? 1 : 0;

    std::uint32_t inf = singleBits(infValueF);
    inf &= ~SIGN_BIT;
    inf |= SINGLE_EXPONENT;
    inf &= ~SINGLE_FRACTION;
    setSingleBits(infValueF, inf);
    setSingleBits(minusInfValueF, inf | SIGN_BIT);
    setSingleBits(nanValueF, inf | SINGLE_FRACTION);

    if (realWidth != 8) {
        return; // the doubles are filled only for double-precision reals
    }
    std::uint32_t infHigh = highWordOf(infValue, high);
    infHigh &= ~SIGN_BIT;
    infHigh |= DOUBLE_EXPONENT;
    infHigh &= ~DOUBLE_HIGH_FRACTION;
    setDoubleFields(infValue, infHigh, 0u, high);
    setDoubleFields(minusInfValue, infHigh | SIGN_BIT, 0u, high);

    std::uint32_t nanHigh = highWordOf(nanValue, high);
    nanHigh &= ~SIGN_BIT;
    nanHigh |= DOUBLE_EXPONENT | DOUBLE_HIGH_FRACTION;
    setDoubleFields(nanValue, nanHigh, 0xFFFFFFFFu, high);
}

bool isInfValue(double x) {
    return x == infValue || x == minusInfValue;
}
bool isInfValueF(float x) {
    return x == infValueF || x == minusInfValueF;
}
bool isNanValue(double x) {
    return x != x;
}
bool isNanValueF(float x) {
    return x != x;
}
