/*
 * Converts between UTF-8 names and Windows wide strings by asking the system for the length first
 * and then filling a string of that size; elsewhere a name goes to fopen unchanged.
 */
#include "platform/file_names.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(_WIN32)

std::wstring wideText(const std::string& utf8) {
    // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
    if (utf8.empty()) {
        return {};
    }
    // The byte count is passed explicitly, so the size returned includes no terminating null.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string utf8Text(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::FILE* openFile(const std::string& name, const char* mode) {
    return _wfopen(wideText(name).c_str(), wideText(mode).c_str());
}

#else

std::FILE* openFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

#endif
