// Finding a NaN or an infinity among a block's outputs, so that a host can flag
// it with the port and the element rather than pass it on silently.
#pragma once

#include <optional>

#include "sim/host_block.h"

struct NonFiniteOutput {
    int port;
    int element;
    double value;
};

std::optional<NonFiniteOutput> firstNonFiniteOutput(const HostBlock& block);
