// A loaded block module and calls of its one entry, mexFunction.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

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
    // A block linked into this program, reached through its entry; `name`
    // stands where a path would.
    Module(std::string name, mexEntryFunction entry) : path_(std::move(name)), entry_(entry) {}
    const std::string& path() const { return path_; }
    mexEntryFunction entry() const { return entry_; }

    // Calls the entry; returns the message when the module ended the call with
    // an error (mexErrMsgTxt), or when a C++ exception came out of it (see moduleExceptionText).
    std::optional<std::string> call(int nlhs, mxArray* plhs[], int nrhs,
                                    const mxArray* prhs[]) const;

  private:
    std::string path_;
    DynamicLibrary library_;
    mexEntryFunction entry_ = nullptr;
};

// What a C++ exception that came out of a module says, as the module's error:
// "the module threw a C++ exception: TEXT".
std::string moduleExceptionText(const std::exception_ptr& error);
