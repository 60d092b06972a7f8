// The module's one exported entry and the command-line call behind it.
#pragma once

#include "simstruct.h"

#if defined(_WIN32)
#define ZAVIK_EXPORT
#else
#define ZAVIK_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ZAVIK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                         const mxArray* prhs[]);

void processCommandLineCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Message buffer of the command-line call, terminator included.
inline constexpr int MESSAGE_BUFFER_SIZE = 256;
