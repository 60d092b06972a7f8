/*
 * Reads the sources' date as seconds since 1970 and formats it in UTC beside the build's identity
 * constants. A missing or malformed file yields no epoch, not the current time. The date is then
 * left unassigned, so equal inputs give equal provenance.
 */
#include "fmu/fmu_provenance.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>

std::optional<std::int64_t> readSourceEpoch(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::int64_t epoch = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), epoch);
    // The whole text must be one number: "1700000000" passes, while "17 " stops from_chars at the
    // space and is refused, as is an unopened file's empty text.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || epoch < 0) {
        return std::nullopt;
    }
    return epoch;
}

std::string isoDateTime(std::int64_t epoch) {
    constexpr std::int64_t YEAR_10000 = 253402300800; // 10000-01-01T00:00:00Z
    // Keeps the year to four digits; 0 gives 1970-01-01T00:00:00Z.
    if (epoch < 0 || epoch >= YEAR_10000) {
        return {};
    }
    const auto seconds = static_cast<std::time_t>(epoch);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) {
        return {};
    }
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, n);
}

FmuProvenance buildProvenance(std::optional<std::int64_t> sourceEpoch) {
    FmuProvenance p;
    p.version = ZAVIK_VERSION;
    p.author = ZAVIK_AUTHOR;
    p.copyright = ZAVIK_COPYRIGHT;
    p.license = ZAVIK_LICENSE;
    p.generationTool = std::string("Zavik_sf ") + ZAVIK_VERSION;
    if (sourceEpoch) {
        p.generationDateAndTime = isoDateTime(*sourceEpoch);
    }
    return p;
}
