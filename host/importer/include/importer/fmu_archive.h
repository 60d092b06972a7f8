// Unpacking an FMU archive (a zip file) into a folder. Every entry is written
// inside the folder: when an entry's name is absolute or steps out of it (a
// ".."), nothing at all is written.
#pragma once

#include <filesystem>
#include <string>

// Why an entry of this name cannot be unpacked inside the folder ("" when it
// can).
std::string outsideReason(const std::string& name);

// Writes every entry of the archive into `folder`, once all names are known
// to lie inside it. Throws std::runtime_error with one line on a refused
// name, a damaged or unreadable archive, or a file that cannot be written.
void unpackArchive(const std::string& archive, const std::filesystem::path& folder);
