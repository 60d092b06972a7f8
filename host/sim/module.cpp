#include "sim/module.h"

#include "platform/module_file.h"
#include "sim/fp_environment.h"

Module::Module(const std::string& path) : path_(path) {
    // Examined first: the loader maps what a damaged file's headers claim and
    // faults on the bytes that are not there.
    const ModuleFile file = examineModuleFile(path);
    if (file.kind == ModuleFile::Kind::Damaged || file.kind == ModuleFile::Kind::Foreign) {
        throw ModuleLoadError("cannot load module '" + path + "': " + file.description);
    }
    std::string reason;
    if (!library_.open(path, reason)) {
        throw ModuleLoadError("cannot load module '" + path + "': " + reason);
    }
    entry_ = reinterpret_cast<mexEntryFunction>(library_.symbol("mexFunction"));
    if (entry_ == nullptr) {
        throw ModuleLoadError("module '" + path + "' has no mexFunction entry");
    }
}

std::string moduleExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("the module threw a C++ exception: ") + e.what();
    } catch (...) {
        return "the module threw a C++ exception that is no std::exception";
    }
}

std::optional<std::string> Module::call(int nlhs, mxArray* plhs[], int nrhs,
                                        const mxArray* prhs[]) const {
    const char* message = nullptr;
    const FpEnvironment before = FpEnvironment::now();
    try {
        message = mexCallEntry(entry_, nlhs, plhs, nrhs, prhs);
    } catch (...) {
        checkFpEnvironmentAfter(0, before);
        return moduleExceptionText(std::current_exception());
    }
    checkFpEnvironmentAfter(0, before); // command-line calls carry FLAG 0
    if (message != nullptr) {
        return std::string(message);
    }
    return std::nullopt;
}
