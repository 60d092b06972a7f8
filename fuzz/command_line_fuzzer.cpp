// Fuzzes the command-line call of the module's entry. The input bytes choose
// the left-hand count, the right-hand count (0 to 8) and each argument's class,
// shape, complex part and values, the values from a palette of awkward doubles
// (NaN, the infinities, -0.0, the largest and smallest) or from raw bytes.
//
// Every call must end with the 38-element sizes vector or with the message the
// arguments call for, and leave nothing else behind. The record-vector form
// that carries an address is never built: that path hands the module a raw
// address by design.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "entry.h"
#include "mx/mx_host.h"

namespace {

constexpr int MAX_RHS = 8;
// Counts of 2 and 3 exist to reach the refusal of more than one left-hand argument; 0 and 1 both
// pass that check.
constexpr int MAX_LHS = 3;
constexpr std::size_t MAX_EXTENT = 4;
constexpr double RECORD_TAG = 5200229.0;

[[noreturn]] void violated(const char* what, const std::string& detail) {
    std::fprintf(stderr, "command-line call: %s: %s\n", what, detail.c_str());
    std::abort();
}

constexpr mxClassID CLASSES[] = {
    mxDOUBLE_CLASS,  mxSINGLE_CLASS, mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,
    mxUINT16_CLASS,  mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,  mxUINT64_CLASS,
    mxLOGICAL_CLASS, mxCHAR_CLASS,   mxCELL_CLASS,   mxSTRUCT_CLASS,
};

// Relies on mxClassID numbering the numeric classes without a gap from double to uint64. Logical,
// char, cell and struct lie below that range, so they never get a complex part.
bool isNumeric(mxClassID classId) {
    return classId >= mxDOUBLE_CLASS && classId <= mxUINT64_CLASS;
}

// One byte makes the choice: 0 to 19 index the palette, 20 to 255 mean raw bytes. Once the input
// has run out that byte reads as 0, so the remaining doubles are 0.0.
double paletteDouble(FuzzedDataProvider& in) {
    static const double palette[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        104.7,
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        2147483647.0,
        2147483648.0,
        -2147483648.0,
        -2147483649.0,
        3e9,
        RECORD_TAG,
    };
    const auto pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < std::size(palette)) {
        return palette[pick];
    }
    double raw = 0.0;
    // Near the end of the input fewer than 8 bytes may come back; the copy takes just those and
    // the rest of raw stays zero.
    const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(sizeof raw);
    if (!bytes.empty()) {
        std::memcpy(&raw, bytes.data(), bytes.size());
    }
    return raw;
}

void fillElements(FuzzedDataProvider& in, mxArray* array, void* data) {
    // A real array has no imaginary data, so the second call from makeArgument ends here.
    if (data == nullptr) {
        return;
    }
    const std::size_t count = mxGetNumberOfElements(array);
    const std::size_t size = mxGetElementSize(array);
    auto* bytes = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        // Doubles go through the palette and other plain classes take raw bytes. Cell and struct
        // elements are pointers to arrays, so they are left as created: random bytes there would
        // be followed as addresses.
        if (mxGetClassID(array) == mxDOUBLE_CLASS) {
            const double value = paletteDouble(in);
            std::memcpy(bytes + i * size, &value, sizeof value);
        } else if (mxGetClassID(array) != mxCELL_CLASS && mxGetClassID(array) != mxSTRUCT_CLASS) {
            const std::vector<std::uint8_t> raw = in.ConsumeBytes<std::uint8_t>(size);
            if (!raw.empty()) {
                std::memcpy(bytes + i * size, raw.data(), raw.size());
            }
        }
    }
}

mxArray* makeArgument(FuzzedDataProvider& in) {
    const mxClassID classId = in.PickValueInArray(CLASSES);
    // Each extent starts at 0, so empty shapes such as 0-by-3 come up as well as scalars and full
    // matrices.
    const std::size_t rows = in.ConsumeIntegralInRange<std::size_t>(0, MAX_EXTENT);
    const std::size_t cols = in.ConsumeIntegralInRange<std::size_t>(0, MAX_EXTENT);
    // The flag byte is consumed for numeric classes alone. Changing the order or number of reads
    // here changes what every stored corpus input means.
    const bool complex = isNumeric(classId) && in.ConsumeBool();
    mxArray* array = mxCreateNumericMatrix(rows, cols, classId, complex ? mxCOMPLEX : mxREAL);
    fillElements(in, array, mxGetData(array));
    fillElements(in, array, mxGetImagData(array));
    return array;
}

// A 2nd argument that reads as a record vector would hand the module an address:
// a real double array of 2 rows and some columns whose element 1 is the tag.
void excludeRecordVector(mxArray* candidate) {
    // The shape tests come before the read, since element 1 exists only with 2 rows and a column.
    // They match the conditions under which the entry looks for the tag.
    if (mxGetClassID(candidate) == mxDOUBLE_CLASS && !mxIsComplex(candidate) &&
        mxGetM(candidate) == 2 && mxGetN(candidate) >= 1 && mxGetPr(candidate)[1] == RECORD_TAG) {
        // Flipping the sign breaks the tag match but keeps the class and shape, so the entry still
        // gets as far as comparing the tag.
        mxGetPr(candidate)[1] = -RECORD_TAG;
    }
}

// ---- What the call must end with ------------------------------------------

const std::string IDENTITY = "MEX level2 S-function \"Zavik_sf\"";

// The tests stand in the entry's own order, which decides the message when several faults meet: 3
// right-hand and 2 left-hand arguments give the right-hand message. An empty string means the call
// must succeed.
std::string expectedMessage(int nlhs, int nrhs, mxArray* const* prhs) {
    if (nrhs < 4) {
        return IDENTITY + " must be called with at least 4 right hand arguments";
    }
    if (nlhs > 1) {
        return IDENTITY + " called with too many left hand arguments";
    }
    const std::string notInteger =
        "The 4th right hand argument, FLAG, passed to " + IDENTITY + " must be an integer";
    const mxArray* flag = prhs[3];
    if (mxGetM(flag) * mxGetN(flag) != 1 || mxIsComplex(flag) || !mxIsNumeric(flag)) {
        return notInteger;
    }
    const double value = mxGetScalar(flag); // FLAG is read by its class
    // NaN fails the first comparison, an infinity passes it but fails the range, and 2147483648.0
    // is whole yet one too large. -2147483648.0 passes and is then refused as an invalid flag.
    if (!(std::trunc(value) == value && value >= -2147483648.0 && value <= 2147483647.0)) {
        return notInteger;
    }
    // -0.0 compares equal to 0.0, so it counts as flag 0.
    if (value != 0.0) {
        return "Invalid flag passed to " + IDENTITY;
    }
    return "";
}

void checkSizes(const mxArray* result, int nrhs) {
    if (result == nullptr || mxGetClassID(result) != mxDOUBLE_CLASS || mxGetM(result) != 38 ||
        mxGetN(result) != 1 || mxIsComplex(result)) {
        violated("result", "not a real 38-by-1 double vector");
    }
    // Slots not set below must be zero.
    std::array<double, 38> expected{};
    expected[0] = 2;
    expected[2] = 1;
    expected[3] = 1;
    expected[6] = 2;
    expected[19] = 5200229;
    // Reached with at least 4 arguments; a fifth or later one drops the bits 0x0900 from this
    // word.
    expected[23] = nrhs == 4 ? 0x2900 : 0x2000;
    expected[30] = 1;
    expected[31] = 2;
    const double* values = mxGetPr(result);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (values[i] != expected[i]) {
            violated("result", "element " + std::to_string(i) + " is " + std::to_string(values[i]));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int nlhs = in.ConsumeIntegralInRange(0, MAX_LHS);
    const int nrhs = in.ConsumeIntegralInRange(0, MAX_RHS);
    std::array<mxArray*, MAX_RHS> prhs{};
    for (int i = 0; i < nrhs; ++i) {
        prhs[static_cast<std::size_t>(i)] = makeArgument(in);
    }
    if (nrhs > 1) {
        // Must run before the call, or a tagged vector's element 0 could be followed as an
        // address.
        excludeRecordVector(prhs[1]);
    }
    const std::string expected = expectedMessage(nlhs, nrhs, prhs.data());

    // One slot more than the largest left-hand count. Slot 0 is there even when nlhs is 0, because
    // the entry stores its result regardless, and the null slots after it reveal stray writes.
    std::array<mxArray*, MAX_LHS + 1> plhs{};
    std::array<const mxArray*, MAX_RHS> rhs{};
    std::copy(prhs.begin(), prhs.end(), rhs.begin());
    const char* message = mexCallEntry(mexFunction, nlhs, plhs.data(), nrhs, rhs.data());

    if (expected.empty()) {
        if (message != nullptr) {
            violated("unexpected message", message);
        }
        checkSizes(plhs[0], nrhs);
    } else {
        if (message == nullptr) {
            violated("no message", "expected \"" + expected + "\"");
        }
        if (expected != message) {
            violated("wrong message", std::string(message) + " instead of " + expected);
        }
        // The entry creates the result after its last check, so a refused call must leave this
        // slot null.
        if (plhs[0] != nullptr) {
            violated("result", "stored although the call ended with an error");
        }
    }
    for (std::size_t i = 1; i < plhs.size(); ++i) {
        if (plhs[i] != nullptr) {
            violated("result", "a left-hand element beyond the first was written");
        }
    }
    // Inputs run in one process, so the result and arguments are released each time; unused slots
    // are null, which mxDestroyArray ignores.
    mxDestroyArray(plhs[0]);
    for (mxArray* array : prhs) {
        mxDestroyArray(array);
    }
    return 0;
}
