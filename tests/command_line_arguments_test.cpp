// The command-line call given arguments of every class, as the fuzzer found
// them: the module reads FLAG and the record vector through mxGetPr as doubles
// whatever their class, and must stay inside the host's arrays (the asan preset
// shows it) and end with a result or its message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entry.h"
#include "mx_host.h"

namespace {

const std::string MSG_NOT_INTEGER =
    "The 4th right hand argument, FLAG, passed to MEX level2 S-function \"Zavik_sf\" must be an "
    "integer";
const std::string MSG_INVALID = "Invalid flag passed to MEX level2 S-function \"Zavik_sf\"";

constexpr mxClassID NUMERIC_CLASSES[] = {
    mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,   mxUINT8_CLASS, mxINT16_CLASS,
    mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS,
};

// A 1-by-1 array of the class holding the value 1 (or all-zero bytes).
mxArray* one(mxClassID classId, bool zero) {
    mxArray* array = mxCreateNumericMatrix(1, 1, classId, mxREAL);
    if (!zero) {
        auto* bytes = static_cast<unsigned char*>(mxGetData(array));
        if (classId == mxDOUBLE_CLASS) {
            *static_cast<double*>(mxGetData(array)) = 1.0;
        } else if (classId == mxSINGLE_CLASS) {
            *static_cast<float*>(mxGetData(array)) = 1.0F;
        } else {
            bytes[0] = 1; // little-endian integer 1
        }
    }
    return array;
}

struct Outcome {
    std::string raised; // empty: returned
    double options = -1.0;
};

Outcome call(mxArray* second, mxArray* flag) {
    mxArray* empty = mxCreateDoubleMatrix(0, 0, mxREAL);
    const mxArray* rhs[4] = {empty, second != nullptr ? second : empty, empty, flag};
    mxArray* lhs[1] = {nullptr};
    Outcome outcome;
    if (const char* raised = mexCallEntry(mexFunction, 1, lhs, 4, rhs)) {
        outcome.raised = raised;
    } else {
        outcome.options = mxGetPr(lhs[0])[23];
    }
    mxDestroyArray(lhs[0]);
    mxDestroyArray(empty);
    return outcome;
}

TEST(CommandLineArguments, FlagOfEveryNumericClass) {
    for (const mxClassID classId : NUMERIC_CLASSES) {
        SCOPED_TRACE(classId);
        mxArray* zero = one(classId, true);
        EXPECT_EQ(call(nullptr, zero).options, 10496.0); // all-zero bytes read as 0.0
        mxDestroyArray(zero);

        // A narrower value's bytes, read as a double, are no integer.
        mxArray* flag = one(classId, false);
        EXPECT_EQ(call(nullptr, flag).raised,
                  classId == mxDOUBLE_CLASS ? MSG_INVALID : MSG_NOT_INTEGER);
        mxDestroyArray(flag);
    }
}

TEST(CommandLineArguments, TwoRowSecondArgumentOfEveryClass) {
    constexpr mxClassID others[] = {mxLOGICAL_CLASS, mxCHAR_CLASS, mxCELL_CLASS};
    auto check = [](mxClassID classId) {
        SCOPED_TRACE(classId);
        mxArray* second = mxCreateNumericMatrix(2, 1, classId, mxREAL);
        mxArray* flag = mxCreateDoubleScalar(0.0);
        EXPECT_EQ(call(second, flag).options, 10496.0); // no record vector: stand-alone
        mxDestroyArray(flag);
        mxDestroyArray(second);
    };
    for (const mxClassID classId : NUMERIC_CLASSES) {
        check(classId);
    }
    for (const mxClassID classId : others) {
        check(classId);
    }
}

} // namespace
