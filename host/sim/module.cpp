#include "sim/module.h"

Module::Module(const std::string& path) : path_(path) {
    std::string reason;
    if (!library_.open(path, reason)) {
        throw ModuleLoadError("cannot load module '" + path + "': " + reason);
    }
    entry_ = reinterpret_cast<mexEntryFunction>(library_.symbol("mexFunction"));
    if (entry_ == nullptr) {
        throw ModuleLoadError("module '" + path + "' has no mexFunction entry");
    }
}

std::optional<std::string> Module::call(int nlhs, mxArray* plhs[], int nrhs,
                                        const mxArray* prhs[]) const {
    const char* message = mexCallEntry(entry_, nlhs, plhs, nrhs, prhs);
    if (message != nullptr) {
        return std::string(message);
    }
    return std::nullopt;
}
