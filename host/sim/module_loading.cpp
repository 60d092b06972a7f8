// Loading a module from its file. Apart from the calls (module.cpp), so that a
// program with the block linked in needs none of the file readers.
#include "platform/module_file.h"
#include "sim/message_text.h"
#include "sim/module.h"

namespace {

// The path as a message quotes it: a name may hold control characters, which
// must not reach a terminal as they are.
std::string quoted(const std::string& path) {
    return "'" + (path.empty() ? std::string() : printableMessage(path)) + "'";
}

} // namespace

Module::Module(const std::string& path) : path_(path) {
    // Examined first: the loader maps what a damaged file's headers claim and
    // faults on the bytes that are not there.
    const ModuleFile file = examineModuleFile(path);
    if (file.kind == ModuleFile::Kind::Damaged || file.kind == ModuleFile::Kind::Foreign ||
        file.kind == ModuleFile::Kind::NotAFile || file.kind == ModuleFile::Kind::NotAModule) {
        throw ModuleLoadError("cannot load module " + quoted(path) + ": " + file.description);
    }
    std::string reason;
    if (!library_.open(path, reason)) {
        // The loader's reason names the file too.
        throw ModuleLoadError("cannot load module " + quoted(path) + ": " +
                              printableMessage(reason));
    }
    entry_ = reinterpret_cast<mexEntryFunction>(library_.symbol("mexFunction"));
    if (entry_ == nullptr) {
        throw ModuleLoadError("module " + quoted(path) + " has no mexFunction entry");
    }
}
