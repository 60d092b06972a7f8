#include "platform/module_file.h"

#include "platform/exported_symbols.h"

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

} // namespace

ModuleFile examineModuleFile(const std::string& path) {
    const ExportedSymbols symbols = readExportedSymbols(path);
    ModuleFile file;
    if (symbols.format == BinaryFormat::Unknown) {
        return file; // the loader says what it is not
    }
    const std::string here = std::string("this host loads ") + binaryFormatName(nativeFormat()) +
                             " modules for " + nativeMachine();
    if (symbols.format != nativeFormat()) {
        file.kind = ModuleFile::Kind::Foreign;
        file.description = describe(symbols) + "; " + here;
        return file;
    }
    switch (symbols.status) {
    case ExportedSymbols::Status::NoReader:
        return file;
    case ExportedSymbols::Status::Damaged:
        file.kind = ModuleFile::Kind::Damaged;
        file.description = symbols.problem;
        return file;
    case ExportedSymbols::Status::Read:
        break;
    }
    if (!symbols.machine.empty() && symbols.machine != nativeMachine()) {
        file.kind = ModuleFile::Kind::Foreign;
        file.description = describe(symbols) + "; " + here;
        return file;
    }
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
