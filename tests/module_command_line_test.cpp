// The command-line call through the exported entry of the built module.
#include <cmath>
#include <cstdint>
#include <limits>

#include "module_fixture.h"

namespace {

const std::string MSG1 = identityMessage("%s must be called with at least 4 right hand arguments");
const std::string MSG2 = identityMessage("%s called with too many left hand arguments");
const std::string MSG3 =
    identityMessage("The 4th right hand argument, FLAG, passed to %s must be an integer");
const std::string MSG4 = identityMessage("Invalid flag passed to %s");

// Everything not set here must be zero, since the tests compare all 38 entries for equality. Entry
// 19 holds 5200229, the same number the tests below put last in a tagged vector.
std::vector<double> expectedSizes(double options) {
    std::vector<double> sizes(38, 0.0);
    sizes[0] = 2;
    sizes[6] = 2;
    sizes[2] = 1;
    sizes[3] = 1;
    sizes[30] = 1;
    sizes[31] = 2;
    sizes[19] = 5200229;
    sizes[23] = options;
    return sizes;
}

using CommandLine = ModuleTest;

TEST_F(CommandLine, SizesVectorWithFourArguments) {
    ArrayPtr x = empty();
    ArrayPtr flag = scalar(0.0);
    // The result must come back even when the caller asks for no output, so 0 and 1 share one
    // expectation.
    for (const int nlhs : {0, 1}) {
        const CallOutcome out = commandLine(x.get(), flag.get(), {}, nlhs);
        ASSERT_FALSE(out.message) << *out.message;
        ASSERT_NE(out.result, nullptr);
        EXPECT_EQ(mxGetM(out.result.get()), 38u);
        EXPECT_EQ(mxGetN(out.result.get()), 1u);
        EXPECT_EQ(out.values(), expectedSizes(10496)) << "nlhs " << nlhs;
    }
}

// One argument beyond the four changes only entry 23: 10496 becomes 8192, a drop of 2304 = 2048 +
// 256, so exactly two bits are cleared.
TEST_F(CommandLine, ADialogParameterLeavesOptionsUnset) {
    ArrayPtr x = empty();
    ArrayPtr flag = scalar(0.0);
    ArrayPtr param = scalar(7.0);
    const CallOutcome out = commandLine(x.get(), flag.get(), {param.get()});
    ASSERT_FALSE(out.message);
    EXPECT_EQ(out.values(), expectedSizes(8192));
}

TEST_F(CommandLine, ArgumentCountsAreCheckedFirst) {
    ArrayPtr a = empty();
    // Three right-hand and two left-hand arguments: the right-hand count wins.
    for (int nrhs = 0; nrhs < 4; ++nrhs) {
        std::vector<const mxArray*> rhs(static_cast<std::size_t>(nrhs), a.get());
        // Two outputs are too many on their own, as the call after the loop shows, so getting MSG1
        // here proves the order of the checks.
        const CallOutcome out = call(2, rhs);
        ASSERT_TRUE(out.message);
        EXPECT_EQ(*out.message, MSG1);
        EXPECT_EQ(out.result, nullptr);
    }
    ArrayPtr flag = scalar(0.0);
    const CallOutcome out = commandLine(a.get(), flag.get(), {}, 2);
    ASSERT_TRUE(out.message);
    EXPECT_EQ(*out.message, MSG2);
}

// A flag must first be a real numeric scalar holding a whole 32-bit value, else MSG3; such a value
// other than 0 gets MSG4. So 3e9, whole but above 2147483647, gives MSG3, while -2147483648 still
// fits and gives MSG4. Minus zero compares equal to 0 and is accepted.
TEST_F(CommandLine, FlagValues) {
    struct Case {
        const char* name;
        ArrayPtr flag;
        const std::string* message; // null: accepted
    };
    // The matrix starts out as zero, so its real part would pass as flag 0 and only its being
    // complex can cause the refusal.
    ArrayPtr complexFlag(mxCreateDoubleMatrix(1, 1, mxCOMPLEX));
    ArrayPtr nonNumeric(mxCreateString("a"));
    Case cases[] = {
        {"one", scalar(1.0), &MSG4},
        {"minus one", scalar(-1.0), &MSG4},
        {"half", scalar(0.5), &MSG3},
        {"nan", scalar(std::nan("")), &MSG3},
        {"infinity", scalar(std::numeric_limits<double>::infinity()), &MSG3},
        {"3e9", scalar(3e9), &MSG3},
        {"-2^31", scalar(-2147483648.0), &MSG4}, // an integer, but not 0
        {"two elements", matrix(1, 2), &MSG3},
        {"empty", empty(), &MSG3},
        {"complex", std::move(complexFlag), &MSG3},
        {"not numeric", std::move(nonNumeric), &MSG3},
        {"minus zero", scalar(-0.0), nullptr},
    };
    ArrayPtr x = empty();
    for (Case& c : cases) {
        const CallOutcome out = commandLine(x.get(), c.flag.get());
        if (c.message == nullptr) {
            EXPECT_FALSE(out.message) << c.name;
            EXPECT_EQ(out.values(), expectedSizes(10496)) << c.name;
        } else {
            ASSERT_TRUE(out.message) << c.name;
            EXPECT_EQ(*out.message, *c.message) << c.name;
            EXPECT_EQ(out.result, nullptr) << c.name;
        }
    }
}

// Each vector misses the 2-by-1 shape or the tag in one way: the tag is off by one, it sits last
// but in three rows, there is no element to read, or it is NaN, which equals nothing.
TEST_F(CommandLine, SecondArgumentsThatAreNoRecordVectorTakeTheStandAlonePath) {
    ArrayPtr flag = scalar(0.0);
    ArrayPtr wrongTag = matrix(2, 1, {0.0, 5200228.0});
    ArrayPtr threeRows = matrix(3, 1, {0.0, 0.0, 5200229.0});
    ArrayPtr noData = matrix(2, 0);
    ArrayPtr nanTag = matrix(2, 1, {0.0, std::nan("")});
    for (const mxArray* x : {wrongTag.get(), threeRows.get(), noData.get(), nanTag.get()}) {
        const CallOutcome out = commandLine(x, flag.get());
        ASSERT_FALSE(out.message);
        EXPECT_EQ(out.values(), expectedSizes(10496));
    }
}

// A tagged vector whose address cannot hold a record is not followed: null,
// inside the lowest 64 KiB (the 1 of [1; 5200229]), or not aligned for one.
TEST_F(CommandLine, ATaggedVectorWhoseAddressCannotHoldARecordTakesTheStandAlonePath) {
    ArrayPtr flag = scalar(0.0);
    alignas(16) static unsigned char storage[64];
    // The storage starts on a 16-byte boundary, so one byte further is an odd address.
    const double misaligned = static_cast<double>(reinterpret_cast<std::intptr_t>(storage + 1));
    // 4096 is well aligned, so only the lower limit can rule it out; 65535 is the last whole value
    // below that limit.
    for (const double address : {0.0, 1.0, 4096.0, 65535.0, misaligned}) {
        SCOPED_TRACE(address);
        ArrayPtr tagged = matrix(2, 1, {address, 5200229.0});
        const CallOutcome out = commandLine(tagged.get(), flag.get());
        ASSERT_FALSE(out.message) << *out.message;
        EXPECT_EQ(out.values(), expectedSizes(10496));
    }
}

} // namespace
