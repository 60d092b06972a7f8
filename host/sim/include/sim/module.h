// A loaded block module and calls of its one entry, mexFunction.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "mx/mx_host.h"
#include "platform/dynamic_library.h"

// A module that cannot be loaded, or has no entry.
class ModuleLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Module {
  public:
    explicit Module(const std::string& path); // throws ModuleLoadError
    const std::string& path() const { return path_; }
    mexEntryFunction entry() const { return entry_; }

    // Calls the entry; returns the message when the module raised one.
    std::optional<std::string> call(int nlhs, mxArray* plhs[], int nrhs,
                                    const mxArray* prhs[]) const;

  private:
    std::string path_;
    DynamicLibrary library_;
    mexEntryFunction entry_ = nullptr;
};
