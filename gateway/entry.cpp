// Host method calls (negative left-hand count) go to the dispatch; everything
// else is a command-line call that returns the block's 38 sizes.
#include "entry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "gateway_messages.h"
#include "host_library.h"
#include "integer_conversion.h"
#include "method_dispatch.h"
#include "model.h"
#include "model_constants.h"
#include "standalone_record.h"

namespace {

constexpr int RHS_RECORD = 1;
constexpr int RHS_FLAG = 3;
constexpr int LHS_RECORD = 1;

// No record lies below this address: the lowest 64 KiB are never mapped.
constexpr std::uintptr_t LOWEST_RECORD_ADDRESS = 0x10000;
// Nor above this one. A 64-bit process's user addresses lie below 2^56
// (x86-64 with five-level paging; 2^47 with four levels and on Windows), and
// every 8-aligned address below 2^56 is exact as a double. A 32-bit process
// may be handed all of its 4 GiB (a large-address-aware program under 64-bit
// Windows), so there the bound is the width itself.
constexpr std::uintptr_t HIGHEST_RECORD_ADDRESS =
    sizeof(std::uintptr_t) == 8 ? static_cast<std::uintptr_t>((std::uint64_t{1} << 56) - 1)
                                : UINTPTR_MAX;

// A module built under the name "simulink_only_sfcn" skips the name check.
constexpr bool CHECKS_MODEL_NAME = std::string_view(S_FUNCTION_NAME) != "simulink_only_sfcn";

// Formats one message into a bounded buffer (snprintf truncates) and ends the
// call with it as its error. mexErrMsgTxt does not return; the caller returns
// anyway rather than go on with a failed check.
void failWith(const char* format, const char* first, const char* second = nullptr) {
    char buffer[MESSAGE_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, format, first, second);
    mexErrMsgTxt(buffer);
}

// A command-line message about the block: `format`'s %s is the block's identity.
void failAboutBlock(const char* format) {
    char identity[sizeof MSG_IDENTITY + sizeof S_FUNCTION_NAME];
    std::snprintf(identity, sizeof identity, MSG_IDENTITY, S_FUNCTION_NAME);
    failWith(format, identity);
}

void installModelMethods(simstruct* S) {
    modelMethods& mm = S->modelMethods;
    mm.mdlInitializeSizes = mdlInitializeSizes;
    mm.mdlInitializeSampleTimes = mdlInitializeSampleTimes;
    mm.mdlInitializeConditions = mdlInitializeConditions;
    mm.mdlStart = mdlStart;
    mm.mdlGetTimeOfNextVarHit = mdlGetTimeOfNextVarHit;
    mm.mdlOutputs = mdlOutputs;
    mm.mdlUpdate = mdlUpdate;
    mm.mdlDerivatives = mdlDerivatives;
    mm.mdlZeroCrossings = mdlZeroCrossings;
    mm.mdlTerminate = mdlTerminate;
}

// The host record handed in through a record vector, or null when the 2nd
// right-hand argument is not one. Only a full double array with 2 rows and at
// least one column has an element 1 to read: a host may hand a data address for
// an empty array, for an array of another class and for the nonzeros of a
// sparse array, and none of them is read. The host's own record vector is
// always a real 2-by-N double, so a complex array is not one either.
simstruct* hostRecordOf(const mxArray* candidate) {
    if (mxGetM(candidate) != 2 || !mxIsDouble(candidate) || mxIsComplex(candidate) ||
        mxIsSparse(candidate) || mxGetN(candidate) < 1) {
        return nullptr;
    }
    const double* data = mxGetPr(candidate);
    if (data == nullptr || data[1] != static_cast<double>(SS_RECORD_VERSION)) {
        return nullptr;
    }
    // The one guard between a typed vector and a dereference. A tagged vector
    // whose element 0 cannot be a record's address is taken for no record
    // vector, not followed: a value that is no whole number within the
    // address width (NaN, an infinity, a fractional or huge value, as in
    // Zavik_sf([], [NaN; 5200229], [], 0)), null, an address inside the
    // lowest 64 KiB (never mapped, and where a small number typed by hand
    // lands), one above the user address space (where a negative number
    // lands on a 64-bit build), or one not aligned for a record. Every
    // address a host can hand in passes, on a 32-bit build in its signed
    // reading too.
    const auto address = exactAddress<std::uintptr_t>(data[0]); // 0 when it names none
    if (address < LOWEST_RECORD_ADDRESS || address > HIGHEST_RECORD_ADDRESS ||
        address % alignof(simstruct) != 0) {
        return nullptr;
    }
    return reinterpret_cast<simstruct*>(address);
}

} // namespace

void processCommandLineCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 4) {
        failAboutBlock(MSG_TOO_FEW_RHS);
        return;
    }
    if (nlhs > 1) {
        failAboutBlock(MSG_TOO_MANY_LHS);
        return;
    }
    const mxArray* flagArg = prhs[RHS_FLAG];
    const std::size_t rows = mxGetM(flagArg);
    const std::size_t cols = mxGetN(flagArg);
    if (!(rows == 1 && cols == 1) || mxIsComplex(flagArg) || !mxIsNumeric(flagArg)) {
        failAboutBlock(MSG_FLAG_NOT_INTEGER);
        return;
    }
    // Read by FLAG's class: an int32 or a uint8 FLAG has fewer bytes than a double.
    const double flagValue = mxGetScalar(flagArg);
    const std::int32_t flag = doubleToInt32(flagValue);
    if (static_cast<double>(flag) != flagValue) {
        failAboutBlock(MSG_FLAG_NOT_INTEGER);
        return;
    }
    if (flag != 0) {
        failAboutBlock(MSG_INVALID_FLAG_PASSED);
        return;
    }

    simstruct* S = hostRecordOf(prhs[RHS_RECORD]);
    if (S != nullptr) {
        // A host record without a name cannot match; it is quoted as empty.
        const char* name = S->modelName != nullptr ? S->modelName : "";
        if (CHECKS_MODEL_NAME && std::strcmp(name, S_FUNCTION_NAME) != 0) {
            failWith(MSG_NAME_MISMATCH, S_FUNCTION_NAME, name);
            return;
        }
        installModelMethods(S);
    } else {
        S = createStandaloneRecord(nrhs, prhs);
    }
    S->sizes[SIZES_VERSION] = SS_RECORD_VERSION;
    mdlInitializeSizes(S);

    mxArray* result = mxCreateDoubleMatrix_700(SS_NUM_SIZES, 1, 0);
    plhs[0] = result;
    double* out = mxGetPr(result);
    for (int i = 0; i < SS_NUM_SIZES; ++i) {
        out[i] = static_cast<double>(S->sizes[i]);
    }
    S->sizes[SIZES_OPTIONS] |= static_cast<std::int32_t>(OPTION_SET_BY_ENTRY);
    for (int i = 0; i < SS_NUM_SIZES; ++i) {
        if (isUnsignedSizesSlot(i)) {
            out[i] = static_cast<double>(sizesWord(S, i));
        }
    }
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs >= 0) {
        processCommandLineCall(nlhs, plhs, nrhs, prhs);
        return;
    }
    const std::int32_t flag = doubleToInt32(mxGetPr(prhs[RHS_FLAG])[0]);
    auto* S = reinterpret_cast<simstruct*>(plhs[LHS_RECORD]);
    dispatchMethodCall(S, flag);
}
