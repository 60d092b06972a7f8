/*
 * Notices when a call has left the floating-point control state changed, and puts it back. The
 * caller takes FpEnvironment::now() before the call and hands it to checkFpEnvironmentAfter once
 * the call is over, which compares, describes the first change and restores. On x86 the state is
 * MXCSR and the x87 control word; elsewhere it is the rounding mode alone.
 */
#include "sim/fp_environment.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define BLOCKHOST_X86 1
#else
#include <cfenv>
#endif

namespace {

// Kept for the process, not per block: it holds until forgetFpChange, and later changes do not
// replace it.
std::optional<FpChange> firstChange;

// MXCSR bits 0 to 5 record exceptions that ordinary arithmetic raises. They are status, not
// control, and comparing them would report harmless calls as changes.
constexpr std::uint32_t SSE_STICKY_FLAGS = 0x3F;
constexpr std::uint32_t X87_PRECISION = 0x0300;

struct Field {
    const char* name;
    bool x87;           // a field of the x87 control word, else of MXCSR
    std::uint32_t mask; // its bits
    int shift;
    bool isRounding; // a two-bit rounding mode
    bool isMask;     // an exception mask bit: set means masked
};

// Rounding first, then the masks, then the flush modes.
constexpr std::array<Field, 17> FIELDS = {{
    {"the rounding mode", false, 0x6000, 13, true, false},
    {"the invalid-operation exception mask", false, 0x0080, 7, false, true},
    {"the denormal-operand exception mask", false, 0x0100, 8, false, true},
    {"the divide-by-zero exception mask", false, 0x0200, 9, false, true},
    {"the overflow exception mask", false, 0x0400, 10, false, true},
    {"the underflow exception mask", false, 0x0800, 11, false, true},
    {"the inexact exception mask", false, 0x1000, 12, false, true},
    {"flush-to-zero", false, 0x8000, 15, false, false},
    {"denormals-are-zero", false, 0x0040, 6, false, false},
    {"the x87 rounding mode", true, 0x0C00, 10, true, false},
    {"the x87 precision", true, X87_PRECISION, 8, false, false},
    {"the x87 invalid-operation exception mask", true, 0x0001, 0, false, true},
    {"the x87 denormal-operand exception mask", true, 0x0002, 1, false, true},
    {"the x87 divide-by-zero exception mask", true, 0x0004, 2, false, true},
    {"the x87 overflow exception mask", true, 0x0008, 3, false, true},
    {"the x87 underflow exception mask", true, 0x0010, 4, false, true},
    {"the x87 inexact exception mask", true, 0x0020, 5, false, true},
}};

const char* roundingName(std::uint32_t mode) {
    constexpr std::array<const char*, 4> names = {"to-nearest", "downward", "upward",
                                                  "toward-zero"};
    return names[mode & 3];
}

std::string valueText(const Field& field, std::uint32_t value) {
    if (field.isRounding) {
        return roundingName(value);
    }
    if (field.mask == X87_PRECISION) {
        constexpr std::array<const char*, 4> names = {"single", "reserved", "double", "extended"};
        return names[value & 3];
    }
    if (field.isMask) {
        return value != 0 ? "masked" : "unmasked";
    }
    return value != 0 ? "set" : "clear";
}

} // namespace

FpEnvironment FpEnvironment::now() {
    FpEnvironment environment;
#if BLOCKHOST_X86
    environment.sse = _mm_getcsr() & ~SSE_STICKY_FLAGS;
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    environment.x87 = word;
#else
    environment.sse = static_cast<std::uint32_t>(std::fegetround());
#endif
    return environment;
}

void FpEnvironment::restore() const {
#if BLOCKHOST_X86
    // The register's current sticky flags survive the restore; sse was stored with those bits
    // clear, so the OR merges the two without overlap.
    _mm_setcsr((_mm_getcsr() & SSE_STICKY_FLAGS) | sse);
    const auto word = static_cast<std::uint16_t>(x87);
    __asm__ volatile("fldcw %0" : : "m"(word));
#else
    std::fesetround(static_cast<int>(sse));
#endif
}

std::string describeFpChange(const FpEnvironment& before, const FpEnvironment& after) {
    for (const Field& field : FIELDS) {
        // Shifting brings the field down to a small number that valueText can index with: an MXCSR
        // of 0x7F80 masked with 0x6000 and shifted by 13 gives 3, toward-zero, while 0x1F80 gives
        // 0, to-nearest.
        const std::uint32_t was =
            ((field.x87 ? before.x87 : before.sse) & field.mask) >> field.shift;
        const std::uint32_t is = ((field.x87 ? after.x87 : after.sse) & field.mask) >> field.shift;
        if (was != is) {
            // A flush mode has two states, so the new one tells the old: "flush-to-zero set".
            // Other fields print both values.
            if (!field.isRounding && !field.isMask && field.mask != X87_PRECISION) {
                return std::string(field.name) + " " + valueText(field, is);
            }
            return std::string(field.name) + " from " + valueText(field, was) + " to " +
                   valueText(field, is);
        }
    }
    // Reached when no field differs: either nothing changed, or a bit outside every mask in the
    // table did.
    return before == after ? std::string() : std::string("a reserved control bit");
}

void checkFpEnvironmentAfter(std::int32_t flag, const FpEnvironment& before) {
    const FpEnvironment after = FpEnvironment::now();
    if (after == before) {
        return;
    }
    // Only the text is limited to the first change; the restore below runs for each one, so the
    // next call starts from the caller's environment.
    if (!firstChange) {
        firstChange = FpChange{flag, "flag " + std::to_string(flag) +
                                         " changed the floating-point environment: " +
                                         describeFpChange(before, after)};
    }
    before.restore();
}

const std::optional<FpChange>& firstFpChange() {
    return firstChange;
}

void forgetFpChange() {
    firstChange.reset();
}
