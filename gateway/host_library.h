// The host's array library (libmx) and MEX library (libmex), as the module calls
// them. These are the module's own declarations: no header of any host is
// included. They are resolved when the module is loaded: from the loading process
// on Linux, from libmx.dll and libmex.dll on Windows.
//
// Counts and truth values have the types of host_abi.h, checked there against
// each host.
//
// mexErrMsgTxt never returns into its caller. The project's stand-in library ends
// the module call with a longjmp back to the frame in libmex that made the call,
// or, linked into one binary with the module (the FMUs), with a C++ exception
// (see host/mx/include/mx/mx_host.h); Octave unwinds with its own exception. The
// module therefore keeps no object with a destructor alive across a call that
// may end in mexErrMsgTxt.
#pragma once

#include "host_abi.h"
#include "simstruct.h"

#if defined(_WIN32)
#define ZAVIK_HOST_IMPORT __declspec(dllimport)
#else
#define ZAVIK_HOST_IMPORT
#endif

extern "C" {
ZAVIK_HOST_IMPORT HostCount mxGetM(const mxArray* array);
ZAVIK_HOST_IMPORT HostCount mxGetN(const mxArray* array);
ZAVIK_HOST_IMPORT HostTruth mxIsComplex(const mxArray* array);
ZAVIK_HOST_IMPORT HostTruth mxIsNumeric(const mxArray* array);
ZAVIK_HOST_IMPORT HostTruth mxIsDouble(const mxArray* array);
ZAVIK_HOST_IMPORT HostTruth mxIsSparse(const mxArray* array);
ZAVIK_HOST_IMPORT double* mxGetPr(const mxArray* array);
// The first element converted to a double from the array's own class.
ZAVIK_HOST_IMPORT double mxGetScalar(const mxArray* array);
ZAVIK_HOST_IMPORT mxArray* mxCreateDoubleMatrix_700(int rows, int cols, int complexity);
ZAVIK_HOST_IMPORT void* mxCalloc(HostCount count, HostCount size);
ZAVIK_HOST_IMPORT double mxGetEps(void);
ZAVIK_HOST_IMPORT void mexErrMsgTxt(const char* message);
}
