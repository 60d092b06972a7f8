#include <windows.h>

#include "platform/dynamic_library.h"
#include "platform/file_names.h"

namespace {

HMODULE asModule(void* handle) {
    return static_cast<HMODULE>(handle);
}

std::string describe(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 ? std::string(text, length) : std::string();
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        reason = "Windows error " + std::to_string(code);
    }
    return reason;
}

} // namespace

bool DynamicLibrary::open(const std::string& path, std::string& error) {
    close();
    // A module is always opened as the file the user named: by its full path,
    // so that no search path applies, and with a trailing dot when it has no
    // extension, so that LoadLibrary does not append ".dll". The DLLs it
    // imports are looked for in its own folder first; libmx.dll and libmex.dll
    // are already loaded by this program and are shared with it.
    // Wide characters, so that a folder outside the ANSI code page is found.
    const std::wstring name = wideText(path);
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring file(needed, L'\0');
    const DWORD length =
        needed == 0 ? 0 : GetFullPathNameW(name.c_str(), needed, file.data(), nullptr);
    if (length == 0 || length >= needed) {
        error = describe(GetLastError());
        return false;
    }
    file.resize(length);
    const std::size_t base = file.find_last_of(L"\\/");
    if (file.find(L'.', base == std::wstring::npos ? 0 : base + 1) == std::wstring::npos) {
        file += L'.';
    }
    // No "cannot find DLL" dialog: the reason comes back as an error text.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (handle_ == nullptr) {
        error = describe(code);
        return false;
    }
    return true;
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(asModule(handle_), name));
}

void DynamicLibrary::close() {
    if (handle_ != nullptr) {
        FreeLibrary(asModule(handle_));
        handle_ = nullptr;
    }
}
