// The FMU-state calls, as both FMI versions make them: on an instance and the
// importer's opaque handle to a state (an FmuSnapshot the FMU allocated).
// Each refuses null arguments and buffers too small with a logged error.
#pragma once

#include <cstddef>

#include "fmu/cosim_instance.h"

FmiStatus getStateCall(CoSimInstance& instance, void** state);
FmiStatus setStateCall(CoSimInstance& instance, const void* state);
FmiStatus freeStateCall(void** state);
FmiStatus serializedStateSizeCall(CoSimInstance& instance, const void* state, std::size_t* size);
FmiStatus serializeStateCall(CoSimInstance& instance, const void* state, void* buffer,
                             std::size_t size);
FmiStatus deserializeStateCall(CoSimInstance& instance, const void* buffer, std::size_t size,
                               void** state);
