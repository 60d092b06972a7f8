// The host's array library (libmx) and MEX library (libmex), as the module calls
// them. These are the module's own declarations: no header of any host is
// included. They are resolved when the module is loaded: from the loading process
// on Linux, from libmx.dll and libmex.dll on Windows.
//
// Types: counts are `std::size_t` (32 bits on the 32-bit Windows target, pointer
// sized on 64-bit hosts) and truth values are one-byte `bool`, which is what the
// project's stand-in library and GNU Octave both implement.
//
// mexErrMsgTxt never returns into its caller. The project's stand-in library ends
// the module call with a longjmp back to the frame in libmex that made the call
// (see host/mx/mx_host.h); Octave unwinds with its own exception. The module
// therefore keeps no object with a destructor alive across a call that may raise.
#pragma once

#include <cstddef>

#include "simstruct.h"

#if defined(_WIN32)
#define ZAVIK_HOST_IMPORT __declspec(dllimport)
#else
#define ZAVIK_HOST_IMPORT
#endif

extern "C" {
ZAVIK_HOST_IMPORT std::size_t mxGetM(const mxArray* array);
ZAVIK_HOST_IMPORT std::size_t mxGetN(const mxArray* array);
ZAVIK_HOST_IMPORT bool mxIsComplex(const mxArray* array);
ZAVIK_HOST_IMPORT bool mxIsNumeric(const mxArray* array);
ZAVIK_HOST_IMPORT double* mxGetPr(const mxArray* array);
ZAVIK_HOST_IMPORT mxArray* mxCreateDoubleMatrix_700(int rows, int cols, int complexity);
ZAVIK_HOST_IMPORT void* mxCalloc(std::size_t count, std::size_t size);
ZAVIK_HOST_IMPORT double mxGetEps(void);
ZAVIK_HOST_IMPORT void mexErrMsgTxt(const char* message);
}
