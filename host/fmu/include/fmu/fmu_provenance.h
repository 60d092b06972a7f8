// Where the FMUs come from, as their descriptions say it: the project's
// version, its author, copyright and license (from the license file, read
// when the build is configured), the tool, and the date of the sources (not
// of the build, so that the same sources give the same archives byte for
// byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fmu/model_description.h"

// The sources' date in seconds since 1970 (UTC) from a file holding that one
// number (the build writes it from SOURCE_DATE_EPOCH or the last commit);
// none when the file is empty or holds something else.
std::optional<std::int64_t> readSourceEpoch(const char* path);

// "2026-12-24T23:00:00Z"; empty for a time out of the range of years 1970 to 9999.
std::string isoDateTime(std::int64_t epoch);

FmuProvenance buildProvenance(std::optional<std::int64_t> sourceEpoch);
