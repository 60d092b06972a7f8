// Loading a module from its file. Apart from the calls (module.cpp), so that a
// program with the block linked in needs none of the file readers.
#include "platform/module_file.h"
#include "sim/module.h"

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
