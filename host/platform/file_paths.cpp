// The paths of UTF-8 names, apart from file_names.cpp: a binary that opens
// files by name without paths (the FMU binaries, through the library loader)
// then carries none of std::filesystem, which on Windows brings the C++
// runtime's locale machinery with its code conversions (about 600 KB).
#include "platform/file_names.h"

#if defined(_WIN32)

std::filesystem::path filePath(const std::string& name) {
    return std::filesystem::path(wideText(name));
}

std::string utf8Name(const std::filesystem::path& path) {
    return utf8Text(path.wstring());
}

#else

std::filesystem::path filePath(const std::string& name) {
    return std::filesystem::path(name);
}

std::string utf8Name(const std::filesystem::path& path) {
    return path.string();
}

#endif
