/*
 * Wraps the linked mexFunction as a Module, passes on the build's internal step and prepares
 * messages for printf-style loggers.
 */
#include "fmu/linked_block.h"

#include "entry.h"
#include "fmu/block_description.h"

const Module& linkedBlock() {
    // Built on the first call; later calls return the same object.
    static const Module module(FMU_MODEL_IDENTIFIER, &mexFunction);
    return module;
}

std::optional<double> linkedBlockStep() {
#if defined(FMU_INTERNAL_STEP)
    return FMU_INTERNAL_STEP;
#else
    return std::nullopt;
#endif
}

std::string escapedForFormat(const char* message) {
    std::string out;
    for (const char* c = message; *c != '\0'; ++c) {
        out += *c;
        if (*c == '%') {
            out += '%';
        }
    }
    return out;
}
