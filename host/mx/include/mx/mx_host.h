// The project's stand-in for the host's array library (libmx) and MEX library
// (libmex), as a host program sees them. The module declares the few calls it
// uses itself (gateway/host_library.h); this header adds what a host needs to
// make arguments, read results and call a module's entry.
//
// How an error ends a module call: mexCallEntry (libmex) sets a jump point and
// calls the entry; mexErrMsgTxt copies the message into libmex and long-jumps
// back to that point, so mexCallEntry returns the message. A long jump crosses
// shared libraries and Windows DLLs alike, needs no unwind tables in the
// module and no common C++ runtime between the module and the host; the price
// is that no C++ object of the module's may be alive across a call that ends
// in an error, which the module's C-style command-line path keeps to. Linked
// into one binary together with its module (MX_LINKED_IN, below), where both
// are built alike, mexErrMsgTxt throws instead and the exception unwinds to
// the frame; code between the frame and the module must then let it pass, as
// it lets a long jump pass.
//
// Memory from mxCalloc belongs to the library: what a module allocates during a
// call is released when mexCallEntry returns, as a block host releases call
// memory. Arrays from the mxCreate calls belong to whoever holds them and are
// released with mxDestroyArray.
#pragma once

#include <cstddef>

// MX_LINKED_IN: the library is compiled into the program that uses it (an FMU
// binary, say) rather than shipped as libmx and libmex; its calls are then
// neither exported nor imported.
#if defined(MX_LINKED_IN)
#define MX_API
#define MEX_API
#elif defined(_WIN32)
#if defined(MX_BUILDING_LIBMX)
#define MX_API __declspec(dllexport)
#else
#define MX_API __declspec(dllimport)
#endif
#if defined(MEX_BUILDING_LIBMEX)
#define MEX_API __declspec(dllexport)
#else
#define MEX_API __declspec(dllimport)
#endif
#else
#define MX_API __attribute__((visibility("default")))
#define MEX_API __attribute__((visibility("default")))
#endif

struct mxArray_tag;
using mxArray = mxArray_tag;

enum mxClassID {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
};

enum mxComplexity { mxREAL = 0, mxCOMPLEX = 1 };

using mexEntryFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

extern "C" {
// ---- libmx: the calls a module may make ----
MX_API std::size_t mxGetM(const mxArray* array);
MX_API std::size_t mxGetN(const mxArray* array);
MX_API bool mxIsComplex(const mxArray* array);
MX_API bool mxIsNumeric(const mxArray* array);
MX_API bool mxIsDouble(const mxArray* array);
MX_API bool mxIsSparse(const mxArray* array); // always false: no sparse arrays here
MX_API double* mxGetPr(const mxArray* array);
MX_API double mxGetScalar(const mxArray* array);
MX_API mxArray* mxCreateDoubleMatrix_700(int rows, int cols, int complexity);
MX_API void* mxCalloc(std::size_t count, std::size_t size);
MX_API double mxGetEps(void);

// ---- libmx: the host's side ----
MX_API mxArray* mxCreateNumericMatrix(std::size_t rows, std::size_t cols, mxClassID classId,
                                      mxComplexity complexity);
MX_API mxArray* mxCreateDoubleMatrix(std::size_t rows, std::size_t cols, mxComplexity complexity);
MX_API mxArray* mxCreateDoubleScalar(double value);
MX_API mxArray* mxCreateLogicalScalar(bool value);
MX_API mxArray* mxCreateString(const char* text);
MX_API mxArray* mxCreateCellMatrix(std::size_t rows, std::size_t cols);
MX_API void mxDestroyArray(mxArray* array);
MX_API mxClassID mxGetClassID(const mxArray* array);
MX_API std::size_t mxGetNumberOfElements(const mxArray* array);
MX_API std::size_t mxGetElementSize(const mxArray* array);
MX_API void* mxGetData(const mxArray* array);
MX_API void* mxGetImagData(const mxArray* array);
MX_API double* mxGetPi(const mxArray* array);
MX_API void mxFree(void* block);
// mxCalloc blocks are tracked; these release the ones made since a mark.
MX_API std::size_t mxhostCallocMark(void);
MX_API void mxhostReleaseCallocSince(std::size_t mark);
// Called when an allocation cannot be served; it must not return. libmex
// installs one that ends the call with the failure as its error.
using mxAllocationFailureHandler = void (*)(const char* message);
MX_API void mxhostSetAllocationFailureHandler(mxAllocationFailureHandler handler);
// Told the mark of every block mxCalloc hands out (the list's length before
// it), so that a call frame takes its mark only once its call allocates.
using mxCallocObserver = void (*)(std::size_t mark);
MX_API void mxhostSetCallocObserver(mxCallocObserver observer);

// ---- libmex ----
MEX_API void mexErrMsgTxt(const char* message);
// Calls a module's entry. Returns null when it returned normally, else the text
// of the module's error; the text stays valid until the next error on this thread.
MEX_API const char* mexCallEntry(mexEntryFunction entry, int nlhs, mxArray* plhs[], int nrhs,
                                 const mxArray* prhs[]);
// Calls function(context), which calls into a module some other way (a method
// slot of the block record, say), inside the same frame as mexCallEntry: an
// error ends it and its text is returned, and call memory is released. A host
// holds one frame open around many module calls this way; function must then
// keep no object with a non-trivial destructor alive across those calls, since
// a long jump passes over it.
using mexGuardedFunction = void (*)(void* context);
MEX_API const char* mexCallGuarded(mexGuardedFunction function, void* context);
// Releases the call memory taken so far inside the innermost open frame, as
// its closing would: for a host that holds one frame open around many calls.
MEX_API void mexhostReleaseCallMemory(void);
}
