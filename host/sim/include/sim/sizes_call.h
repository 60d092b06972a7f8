// The command-line sizes call: FLAG 0, no host record, optional dialog parameters.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/module.h"
#include "simstruct.h"

struct SizesSlot {
    int index;
    const char* name; // empty for slots without a name
    bool isUnsigned;
};

// The 38 slots in vector order, with their names.
const std::array<SizesSlot, SS_NUM_SIZES>& sizesSlots();

struct SizesResult {
    bool ok = false;
    std::array<double, SS_NUM_SIZES> values{};
    std::string error; // the module's message when !ok
};

SizesResult callSizes(const Module& module, const std::vector<double>& dialogParams);
