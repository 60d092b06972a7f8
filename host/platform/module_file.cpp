/*
 * Sorts a module path into one of the ModuleFile kinds before anything loads it. The path's file
 * type is checked first, so that a pipe or device is not opened; then the exported symbols are
 * read and their format, status and machine compared with this host's. The first test that settles
 * the kind returns, and Native is what remains.
 */
#include "platform/module_file.h"

#include <filesystem>
#include <system_error>

#include "platform/exported_symbols.h"
#include "platform/file_names.h"

namespace {

const std::string ENTRY = "mexFunction";

std::string describe(const ExportedSymbols& symbols) {
    std::string text = std::string(symbols.format == BinaryFormat::Elf ? "an " : "a ") +
                       binaryFormatName(symbols.format) + " file";
    if (!symbols.machine.empty()) {
        text += " for " + symbols.machine;
    }
    return text;
}

// What a path that exists but is no regular file names, or null.
const char* notAFile(const std::string& path) {
    namespace fs = std::filesystem;
    // With an error code, status() reports a failure through the type it returns instead of
    // throwing, and that type falls to the default case.
    std::error_code error;
    switch (fs::status(filePath(path), error).type()) { // a link is followed
    case fs::file_type::directory:
        return "a directory";
    case fs::file_type::fifo:
        return "a named pipe";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::block:
        return "a block device";
    case fs::file_type::socket:
        return "a socket";
    default:
        return nullptr; // a regular file, or nothing there: the loader says which
    }
}

} // namespace

ModuleFile examineModuleFile(const std::string& path) {
    ModuleFile file;
    if (const char* kind = notAFile(path)) {
        file.kind = ModuleFile::Kind::NotAFile;
        file.description = std::string("it is ") + kind + ", not a regular file";
        return file;
    }
    const ExportedSymbols symbols = readExportedSymbols(path);
    if (symbols.format == BinaryFormat::Unknown) {
        return file; // the loader says what it is not
    }
    const std::string here = std::string("this host loads ") + binaryFormatName(nativeFormat()) +
                             " modules for " + nativeMachine();
    // Comes before the status, so a file of another format is Foreign even if it is damaged or has
    // no reader here.
    if (symbols.format != nativeFormat()) {
        file.kind = ModuleFile::Kind::Foreign;
        file.description = describe(symbols) + "; " + here;
        return file;
    }
    switch (symbols.status) {
    case ExportedSymbols::Status::NoReader:
        // Without a reader the headers were not examined, so the kind stays Other and the loader
        // decides.
        return file;
    case ExportedSymbols::Status::Damaged:
        file.kind = ModuleFile::Kind::Damaged;
        file.description = symbols.problem;
        return file;
    case ExportedSymbols::Status::Read:
        break;
    }
    // An empty machine means unknown and is not held against the file.
    if (!symbols.machine.empty() && symbols.machine != nativeMachine()) {
        file.kind = ModuleFile::Kind::Foreign;
        file.description = describe(symbols) + "; " + here;
        return file;
    }
    // Looks only at names that were exported but are not code. A file that does not export the
    // entry at all is not stopped here.
    for (const std::string& name : symbols.notCode) {
        if (name == ENTRY) {
            file.kind = ModuleFile::Kind::Damaged;
            file.description = "its mexFunction is not a function";
            return file;
        }
    }
    file.kind = ModuleFile::Kind::Native;
    file.description = describe(symbols);
    return file;
}
