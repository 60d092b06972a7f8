// The block's methods as the gateway installs and dispatches them.
#pragma once

#include <cstdint>

#include "simstruct.h"

// Sizes: declares states, sample times, ports and options into the record.
void mdlInitializeSizes(simstruct* S);
std::int32_t requestOutputPortWidth(simstruct* S, std::int32_t port, std::int32_t width);
std::int32_t requestInputPortWidth(simstruct* S, std::int32_t port, std::int32_t width);

// Sample times and continuous dynamics.
void mdlInitializeSampleTimes(simstruct* S);
void mdlInitializeConditions(simstruct* S);
void mdlOutputs(simstruct* S, std::int32_t taskId);
void mdlUpdate(simstruct* S, std::int32_t taskId);
void mdlDerivatives(simstruct* S);
void mdlGetTimeOfNextVarHit(simstruct* S);
void mdlZeroCrossings(simstruct* S);

// Start checks, the block's storage, and its release.
void mdlStart(simstruct* S);
void createModelStorage(simstruct* S);
void mdlTerminate(simstruct* S);
