// The block linked into the FMU binary, reached through its own entry, and the
// export marking of the FMI calls: default visibility on ELF (a version script
// keeps every other symbol local), a definition file on Windows.
#pragma once

#include "sim/module.h"

#if defined(_WIN32)
#define FMI_EXPORT
#else
#define FMI_EXPORT __attribute__((visibility("default")))
#endif

#include <optional>
#include <string>

const Module& linkedBlock();
// The internal step when the build gives one (FMU_INTERNAL_STEP), for a block
// with no discrete sample time to take it from; otherwise none.
std::optional<double> linkedBlockStep();

// Doubles every '%' so that a message passes unchanged through a logger that
// takes it as a printf format.
std::string escapedForFormat(const char* message);
