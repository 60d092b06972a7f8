/*
 * Asks a module for its sizes vector and checks the answer before anyone relies on it. callSizes
 * builds the argument arrays, makes the call, copies the result and tests each slot against the
 * signedness held in the sizesSlots table. Failures come back as text in the result, whose ok is
 * set only after the last check.
 */
#include "sim/sizes_call.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>

// Built once, on first use, and shared afterwards. Each entry's index equals its position, and
// slots not named below keep an empty name.
const std::array<SizesSlot, SS_NUM_SIZES>& sizesSlots() {
    static const std::array<SizesSlot, SS_NUM_SIZES> slots = [] {
        std::array<SizesSlot, SS_NUM_SIZES> table{};
        for (int i = 0; i < SS_NUM_SIZES; ++i) {
            table[i] = {i, "", isUnsignedSizesSlot(i)};
        }
        table[SIZES_NUM_CONT_STATES].name = "numContStates";
        table[SIZES_NUM_OUTPUT_PORTS].name = "numOutputPorts";
        table[SIZES_NUM_INPUT_PORTS].name = "numInputPorts";
        table[SIZES_HOST_INT_ARG].name = "hostIntArg";
        table[SIZES_NUM_SAMPLE_TIMES].name = "numSampleTimes";
        table[SIZES_NUM_DIALOG_PARAMS].name = "numDialogParams";
        table[SIZES_CHECKSUM_0].name = "checksum0";
        table[SIZES_CHECKSUM_0 + 1].name = "checksum1";
        table[SIZES_CHECKSUM_0 + 2].name = "checksum2";
        table[SIZES_CHECKSUM_0 + 3].name = "checksum3";
        table[SIZES_VERSION].name = "version";
        table[SIZES_OPTIONS].name = "options";
        table[SIZES_PORT_FLAGS].name = "portFlags";
        return table;
    }();
    return slots;
}

namespace {
// Lets a unique_ptr release an mxArray through the library that made it, rather than with delete.
struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;
} // namespace

SizesResult callSizes(const Module& module, const std::vector<double>& dialogParams) {
    // Owns the arguments until the function returns, on the error paths too. The order is the
    // module's argument order, with dialog parameters after the four fixed ones.
    std::vector<ArrayPtr> owned;
    owned.emplace_back(mxCreateDoubleMatrix(0, 0, mxREAL)); // t
    owned.emplace_back(mxCreateDoubleMatrix(0, 0, mxREAL)); // x: no record vector
    owned.emplace_back(mxCreateDoubleMatrix(0, 0, mxREAL)); // u
    owned.emplace_back(mxCreateDoubleScalar(0.0));          // FLAG
    for (const double value : dialogParams) {
        owned.emplace_back(mxCreateDoubleScalar(value));
    }
    // Borrowed pointers only: owned must outlive the call.
    std::vector<const mxArray*> rhs;
    for (const auto& array : owned) {
        rhs.push_back(array.get());
    }
    mxArray* lhs[1] = {nullptr};

    SizesResult result;
    if (auto message = module.call(1, lhs, static_cast<int>(rhs.size()), rhs.data())) {
        result.error = *message;
        // No owner has taken the output yet, so it is released by hand; past this branch, out does
        // it.
        mxDestroyArray(lhs[0]);
        return result;
    }
    ArrayPtr out(lhs[0]);
    // The class and length are tested before the data is read as doubles, since a shorter or
    // differently typed array would be read wrongly.
    if (out == nullptr || mxGetNumberOfElements(out.get()) != SS_NUM_SIZES ||
        mxGetClassID(out.get()) != mxDOUBLE_CLASS) {
        result.error = "the module returned no 38-element sizes vector";
        return result;
    }
    const double* data = mxGetPr(out.get());
    // Copied before the slots are checked, so a refused result still carries the values.
    for (int i = 0; i < SS_NUM_SIZES; ++i) {
        result.values[i] = data[i];
    }
    // Each slot is a 32-bit word, signed or unsigned: anything else (NaN, an
    // infinity, a fraction, a value beyond the word) is the module's error.
    for (const SizesSlot& slot : sizesSlots()) {
        const double value = result.values[slot.index];
        const double low = slot.isUnsigned ? 0.0 : -2147483648.0;
        const double high = slot.isUnsigned ? 4294967295.0 : 2147483647.0;
        // NaN fails both comparisons, so the negated range catches it. -1 passes in a signed slot
        // but not in an unsigned one; 2.5 is within range but truncates to 2 and is refused.
        if (!(value >= low && value <= high) || std::trunc(value) != value) {
            result.error = "the module returned a sizes vector whose slot " +
                           std::to_string(slot.index) + " holds " + fmt::format("{}", value) +
                           ", which is no " + (slot.isUnsigned ? "unsigned" : "signed") +
                           " 32-bit whole number";
            return result;
        }
    }
    result.ok = true;
    return result;
}
