// On Windows the block's core calls the host library through import slots
// (__imp_ pointers), as a module whose calls come from libmx.dll and
// libmex.dll must. The FMU binary links the stand-in library in, so it fills
// those slots itself with the linked-in calls: the core's object code stays
// the one the module is made of.
#include "mx/mx_host.h"

#if defined(_WIN64)
#define IMPORT_SLOT(name) "__imp_" #name
#else
#define IMPORT_SLOT(name) "__imp__" #name
#endif

#define FILL_IMPORT_SLOT(name)                                                                     \
    extern const decltype(&name) slot_##name;                                                      \
    const decltype(&name) slot_##name __asm__(IMPORT_SLOT(name)) = &name;

extern "C" {
FILL_IMPORT_SLOT(mxGetM)
FILL_IMPORT_SLOT(mxGetN)
FILL_IMPORT_SLOT(mxIsComplex)
FILL_IMPORT_SLOT(mxIsNumeric)
FILL_IMPORT_SLOT(mxIsDouble)
FILL_IMPORT_SLOT(mxIsSparse)
FILL_IMPORT_SLOT(mxGetPr)
FILL_IMPORT_SLOT(mxGetScalar)
FILL_IMPORT_SLOT(mxCreateDoubleMatrix_700)
FILL_IMPORT_SLOT(mxCalloc)
FILL_IMPORT_SLOT(mxGetEps)
FILL_IMPORT_SLOT(mexErrMsgTxt)
}
