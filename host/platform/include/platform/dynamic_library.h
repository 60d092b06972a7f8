// Opening a shared library and finding a symbol in it: the one place where the
// host differs between platforms (dlopen here, LoadLibrary on Windows).
#pragma once

#include <string>

class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Opens the file; on failure returns false and leaves the reason in `error`.
    bool open(const std::string& path, std::string& error);
    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;
    void close();

  private:
    void* handle_ = nullptr;
};
