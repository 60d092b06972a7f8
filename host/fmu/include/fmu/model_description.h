// The model description of an FMU of the block, written from what the block
// declared (BlockDescription) with pugixml.
#pragma once

#include <string>

#include "fmu/block_description.h"
#include "fmu/call_rules.h"

// The fixed parts every description carries.
inline constexpr double FMU_START_TIME = 0.0;
inline constexpr double FMU_STOP_TIME = 10.0;

std::string modelDescriptionXml(const BlockDescription& block, FmiVersion version);
