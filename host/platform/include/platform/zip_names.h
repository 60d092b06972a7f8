// The names of the entries of a zip archive, read from its central directory
// alone: enough to tell an FMU from another archive when it is handed over as
// a module. No entry is unpacked.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Whether the file starts as a zip archive does ("PK\3\4", or an empty one).
bool looksLikeZip(const std::string& path);

// The entries' names in the archive's order, at most `limit` of them; nothing
// when the file is no whole zip archive (no end record, or a directory that
// lies outside the file).
std::optional<std::vector<std::string>> zipEntryNames(const std::string& path,
                                                      std::size_t limit = 4096);
