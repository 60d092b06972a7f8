// The method a flag names, for traces and error messages.
#pragma once

#include <cstdint>

// "mdlOutputs" for 104, "first call" for 0, "unknown method" for codes outside the protocol.
const char* methodNameOfFlag(std::int32_t flag);
