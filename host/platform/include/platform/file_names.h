// File names inside the program are UTF-8 on every platform. On Windows they
// reach the system through the wide-character calls, so that a name outside
// the ANSI code page (a folder named 雪) opens as it is; elsewhere they are
// the bytes the system takes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// The path a UTF-8 name names.
std::filesystem::path filePath(const std::string& name);

// A path's name as UTF-8.
std::string utf8Name(const std::filesystem::path& path);

// std::fopen for a UTF-8 name.
std::FILE* openFile(const std::string& name, const char* mode);

#if defined(_WIN32)
// UTF-8 and the wide characters of the Windows calls.
std::wstring wideText(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);
#endif
