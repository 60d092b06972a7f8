// GNU Octave has no mxCreateDoubleMatrix_700, only mxCreateDoubleMatrix with
// its own size types. The Octave build of the module compiles this file in, so
// the entry makes its result the same way in every build; the definition stays
// inside the module (only mexFunction is exported).
#include "host_abi.h"
#include "host_library.h"

extern "C" {
mxArray* mxCreateDoubleMatrix(OctaveSize rows, OctaveSize cols, OctaveComplexity complexity);

mxArray* mxCreateDoubleMatrix_700(int rows, int cols, int complexity) {
    return mxCreateDoubleMatrix(rows, cols, complexity);
}
}
