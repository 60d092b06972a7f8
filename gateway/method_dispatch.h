// Runs the one block method a host flag names, or reports why it cannot.
#pragma once

#include <cstdint>

#include "simstruct.h"

inline constexpr char MSG_INVALID_FLAG[] = "Invalid flag encountered in simulink.c";

void dispatchMethodCall(simstruct* S, std::int32_t flag);
