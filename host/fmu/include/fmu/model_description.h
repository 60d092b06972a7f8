// The model description of an FMU of the block, written from what the block
// declared (BlockDescription) with pugixml.
#pragma once

#include <string>

#include "fmu/block_description.h"
#include "fmu/call_rules.h"

// The fixed parts every description carries.
inline constexpr double FMU_START_TIME = 0.0;
inline constexpr double FMU_STOP_TIME = 10.0;

// What a description says of where it comes from (fmu/fmu_provenance.h fills
// it in for the build); empty attributes are left out.
struct FmuProvenance {
    std::string version;
    std::string author;
    std::string copyright;
    std::string license;
    std::string generationTool;
    std::string generationDateAndTime; // ISO 8601 in UTC, "2026-12-24T23:00:00Z"
};

std::string modelDescriptionXml(const BlockDescription& block, FmiVersion version,
                                const FmuProvenance& provenance = {});
