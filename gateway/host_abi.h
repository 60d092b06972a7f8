// The types of the host calls, for each host the module is built for. The
// module's declarations (host_library.h) and the Octave adapter use these; what
// differs between hosts is chosen here and nowhere else.
//
// Checked against each host's exported calls:
// - the project's stand-in library (host/mx/include/mx/mx_host.h): counts are
//   size_t, truth values bool;
// - GNU Octave 7 (liboctinterp): mxGetM and mxGetN return a 64-bit count (a
//   zeros(2^32+2, 0) reports 4294967298 rows), mxIsComplex, mxIsNumeric,
//   mxIsDouble and mxIsSparse return a one-byte bool, mxGetScalar a double; it
//   has no mxCreateDoubleMatrix_700, and its mxCreateDoubleMatrix takes two
//   signed 64-bit sizes and an int-sized complexity;
// - the 32-bit Windows host: 32-bit counts, which size_t is there.
#pragma once

#include <cstddef>
#include <cstdint>

// Row and column counts, and mxCalloc's count and element size.
using HostCount = std::size_t;
// A truth value: one byte, non-zero for true; the rest of the register is not
// part of the result.
using HostTruth = bool;

#if defined(ZAVIK_HOST_OCTAVE)
// Sizes and complexity of Octave's mxCreateDoubleMatrix.
using OctaveSize = std::int64_t;
using OctaveComplexity = int; // 0 real, 1 complex
#endif
