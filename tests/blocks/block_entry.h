// The one export of a test block: mexFunction, which hands every call from the
// host to the block's methods through serveEntry. Written once in the block's
// own source, after its methods.
#pragma once

#include "block_kit.h"

#define TEST_BLOCK_ENTRY(methods)                                                                  \
    extern "C" __attribute__((visibility("default"))) void mexFunction(                            \
        int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {                              \
        serveEntry(methods, nlhs, plhs, nrhs, prhs);                                               \
    }
