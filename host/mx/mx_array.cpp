// libmx: arrays with a class, a shape, and real and imaginary parts.
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "mx/mx_host.h"

// Keeps each array as a header on the heap with separately allocated, zero-filled blocks for its
// real and imaginary parts. The create calls all go through newArray, and mxDestroyArray frees
// what it made; the accessors read the header directly and so need a non-null array. Memory from
// mxCalloc is apart from this: its blocks are listed in order of allocation, and a caller releases
// them back to a mark, which is a length of that list. A failed allocation goes to the installed
// handler, and the program aborts if that returns.
struct mxArray_tag {
    mxClassID classId;
    std::size_t rows;
    std::size_t cols;
    void* real; // null when the array has no elements or no numeric data
    void* imag; // null unless complex
};

namespace {

// Both pointers are null before any dynamic initialiser runs, so a handler installed by another
// file's initialiser is not overwritten when the two are linked together.
mxAllocationFailureHandler failureHandler = nullptr;
mxCallocObserver callocObserver = nullptr;

// The handler from libmex leaves by a jump or a throw when a call is open and returns when none
// is, so the abort below is reached only outside a call or with no handler installed.
[[noreturn]] void allocationFailed() {
    static constexpr char message[] = "Out of memory.";
    if (failureHandler != nullptr) {
        failureHandler(message);
    }
    std::fputs("libmx: out of memory outside a module call\n", stderr);
    std::abort();
}

// A class not listed here has size 0, for which zeroedBlock gives null: such an array has a shape
// but no data.
std::size_t elementSize(mxClassID classId) {
    switch (classId) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
        return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
        return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS:
        return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
        return 1;
    case mxCELL_CLASS:
    case mxSTRUCT_CLASS:
        return sizeof(void*);
    default:
        return 0;
    }
}

// Null means that there is nothing to store, never that memory ran out, since a failure does not
// return.
void* zeroedBlock(std::size_t count, std::size_t size) {
    if (count == 0 || size == 0) {
        return nullptr;
    }
    // Dividing avoids the overflow it tests for: with a 64-bit size_t and 8-byte elements, a count
    // of 2^61 is refused, as its byte size would wrap to 0.
    if (count > SIZE_MAX / size) {
        allocationFailed();
    }
    void* block = std::calloc(count, size);
    if (block == nullptr) {
        allocationFailed();
    }
    return block;
}

mxArray* newArray(std::size_t rows, std::size_t cols, mxClassID classId, bool complex) {
    auto* array = static_cast<mxArray*>(std::calloc(1, sizeof(mxArray)));
    if (array == nullptr) {
        allocationFailed();
    }
    array->classId = classId;
    array->rows = rows;
    array->cols = cols;
    // Without this test a shape of 2^32 by 2^32 would wrap to a count of 0 where size_t has 64
    // bits, and the array would claim elements it has no block for. The test for zero rows guards
    // the division.
    if (rows != 0 && cols > SIZE_MAX / rows) {
        allocationFailed();
    }
    const std::size_t count = rows * cols;
    array->real = zeroedBlock(count, elementSize(classId));
    if (complex) {
        array->imag = zeroedBlock(count, elementSize(classId));
    }
    return array;
}

// Blocks handed out by mxCalloc, in order, so that a call's blocks can be freed.
// Constant-initialised, so that the marks taken around every call test no
// guard of a function-local static.
std::vector<void*> callocList;

std::vector<void*>& callocBlocks() {
    return callocList;
}

// Relies on the order of mxClassID: the numeric classes stand together from double to uint64, with
// logical, char and cell before them.
bool isNumericClass(mxClassID classId) {
    return classId >= mxDOUBLE_CLASS && classId <= mxUINT64_CLASS;
}

// Reads the first element only, so data must hold at least one. 64-bit integers beyond 2^53 may be
// rounded: 9007199254740993 becomes 9007199254740992.
template <typename T> double elementAsDouble(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return static_cast<double>(value);
}

} // namespace

extern "C" {

std::size_t mxGetM(const mxArray* array) {
    return array->rows;
}
std::size_t mxGetN(const mxArray* array) {
    return array->cols;
}
// Judged by the imaginary block, so an array created as complex but without elements answers
// false.
bool mxIsComplex(const mxArray* array) {
    return array->imag != nullptr;
}
bool mxIsNumeric(const mxArray* array) {
    return isNumericClass(array->classId);
}
bool mxIsDouble(const mxArray* array) {
    return array->classId == mxDOUBLE_CLASS;
}
bool mxIsSparse(const mxArray* /*array*/) {
    return false;
}
// The class is not checked: the pointer may be read as doubles only when mxIsDouble holds.
double* mxGetPr(const mxArray* array) {
    return static_cast<double*>(array->real);
}

double mxGetScalar(const mxArray* array) {
    const void* data = array->real;
    if (data == nullptr) {
        return 0.0;
    }
    switch (array->classId) {
    case mxDOUBLE_CLASS:
        return elementAsDouble<double>(data);
    case mxSINGLE_CLASS:
        return elementAsDouble<float>(data);
    case mxINT8_CLASS:
        return elementAsDouble<signed char>(data);
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
        return elementAsDouble<unsigned char>(data);
    case mxINT16_CLASS:
        return elementAsDouble<short>(data);
    case mxUINT16_CLASS:
    case mxCHAR_CLASS:
        return elementAsDouble<unsigned short>(data);
    case mxINT32_CLASS:
        return elementAsDouble<int>(data);
    case mxUINT32_CLASS:
        return elementAsDouble<unsigned int>(data);
    case mxINT64_CLASS:
        return elementAsDouble<long long>(data);
    case mxUINT64_CLASS:
        return elementAsDouble<unsigned long long>(data);
    default:
        return 0.0;
    }
}

mxArray* mxCreateDoubleMatrix_700(int rows, int cols, int complexity) {
    // A negative size counts as 0, so -1 by 3 gives an empty 0 by 3 array; cast directly, -1 would
    // become a huge size.
    return newArray(rows > 0 ? static_cast<std::size_t>(rows) : 0,
                    cols > 0 ? static_cast<std::size_t>(cols) : 0, mxDOUBLE_CLASS, complexity != 0);
}

void* mxCalloc(std::size_t count, std::size_t size) {
    // Never null: a zero-byte request still gets a block of its own.
    void* block = zeroedBlock(count == 0 ? 1 : count, size == 0 ? 1 : size);
    auto& blocks = callocBlocks();
    try {
        blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        // Freed first, because allocationFailed does not return and no list entry leads to this
        // block.
        std::free(block);
        allocationFailed();
    }
    if (callocObserver != nullptr) {
        // The mark is the new block's own index, so releasing to it frees this block too: a fourth
        // block reports 3, and the release pops until three are left.
        callocObserver(blocks.size() - 1);
    }
    return block;
}

double mxGetEps(void) {
    return DBL_EPSILON;
}

mxArray* mxCreateNumericMatrix(std::size_t rows, std::size_t cols, mxClassID classId,
                               mxComplexity complexity) {
    return newArray(rows, cols, classId, complexity == mxCOMPLEX);
}

mxArray* mxCreateDoubleMatrix(std::size_t rows, std::size_t cols, mxComplexity complexity) {
    return newArray(rows, cols, mxDOUBLE_CLASS, complexity == mxCOMPLEX);
}

mxArray* mxCreateDoubleScalar(double value) {
    mxArray* array = newArray(1, 1, mxDOUBLE_CLASS, false);
    *static_cast<double*>(array->real) = value;
    return array;
}

mxArray* mxCreateLogicalScalar(bool value) {
    mxArray* array = newArray(1, 1, mxLOGICAL_CLASS, false);
    *static_cast<unsigned char*>(array->real) = value ? 1 : 0;
    return array;
}

mxArray* mxCreateString(const char* text) {
    const std::size_t length = std::strlen(text);
    mxArray* array = newArray(length == 0 ? 0 : 1, length, mxCHAR_CLASS, false);
    auto* chars = static_cast<unsigned short*>(array->real);
    for (std::size_t i = 0; i < length; ++i) {
        // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 is
        // stored as 0x00E9, not 0xFFE9. Each byte becomes one element, and no terminator is
        // stored.
        chars[i] = static_cast<unsigned char>(text[i]);
    }
    return array;
}

mxArray* mxCreateCellMatrix(std::size_t rows, std::size_t cols) {
    return newArray(rows, cols, mxCELL_CLASS, false);
}

void mxDestroyArray(mxArray* array) {
    if (array == nullptr) {
        return;
    }
    std::free(array->real);
    std::free(array->imag);
    std::free(array);
}

mxClassID mxGetClassID(const mxArray* array) {
    return array->classId;
}
// The product cannot wrap, as newArray refuses such shapes.
std::size_t mxGetNumberOfElements(const mxArray* array) {
    return array->rows * array->cols;
}
std::size_t mxGetElementSize(const mxArray* array) {
    return elementSize(array->classId);
}
void* mxGetData(const mxArray* array) {
    return array->real;
}
void* mxGetImagData(const mxArray* array) {
    return array->imag;
}
double* mxGetPi(const mxArray* array) {
    return static_cast<double*>(array->imag);
}

void mxFree(void* block) {
    if (block == nullptr) {
        return;
    }
    auto& blocks = callocBlocks();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        if (*it == block) {
            // A reverse iterator's base is one past its element, so the next one's base is the
            // element itself. The entry must go before the block is freed, or a later release
            // would free it again.
            blocks.erase(std::next(it).base());
            break;
        }
    }
    std::free(block);
}

std::size_t mxhostCallocMark(void) {
    return callocBlocks().size();
}

// Frees the newest blocks first; a list already no longer than the mark is left alone.
void mxhostReleaseCallocSince(std::size_t mark) {
    auto& blocks = callocBlocks();
    while (blocks.size() > mark) {
        std::free(blocks.back());
        blocks.pop_back();
    }
}

void mxhostSetAllocationFailureHandler(mxAllocationFailureHandler handler) {
    failureHandler = handler;
}

void mxhostSetCallocObserver(mxCallocObserver observer) {
    callocObserver = observer;
}

} // extern "C"
