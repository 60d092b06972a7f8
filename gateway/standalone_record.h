// The block record the module builds for itself when a command-line call hands
// in no host record: just enough for the sizes method. Everything comes from the
// host allocator and is left to it.
#pragma once

#include <cstdint>

#include "simstruct.h"

simstruct* createStandaloneRecord(std::int32_t nrhs, const mxArray* prhs[]);
std::int32_t setNumInputPortsStandalone(void* record, std::int32_t count);
std::int32_t setNumOutputPortsStandalone(void* record, std::int32_t count);
