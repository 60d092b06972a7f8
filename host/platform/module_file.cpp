/*
 * Classifies a module path by a chain of checks, each of which returns as soon as it settles the
 * kind. The path's file type is looked at first, then the format, status and machine reported by
 * readExportedSymbols, and last whether the entry is code. A file of unknown format is instead
 * probed by content for an empty file, a zip archive or text, to give a more helpful refusal.
 * Where nothing fits, the kind stays Other with an empty description.
 */
#include "platform/module_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/exported_symbols.h"
#include "platform/file_names.h"
#include "platform/zip_names.h"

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
    // Passing an error code selects the overload that does not throw; a failed query gives a type
    // that falls to the default case.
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

// An FMU of a block: the model's name and the FMI version, from the names of
// its binaries (binaries/linux64/NAME.so in FMI 2, binaries/x86_64-linux/ in
// FMI 3), or null when the archive holds no model description.
std::optional<std::string> fmuOf(const std::vector<std::string>& names) {
    if (std::find(names.begin(), names.end(), "modelDescription.xml") == names.end()) {
        return std::nullopt;
    }
    std::string model;
    std::string version = "FMI";
    for (const std::string& name : names) {
        const std::filesystem::path entry(name);
        const std::string folder = entry.parent_path().filename().string();
        // A folder entry such as "binaries/linux64/" ends in a slash, so its stem is empty and it
        // is skipped.
        if (!name.starts_with("binaries/") || entry.stem().empty()) {
            continue;
        }
        model = entry.stem().string();
        // Only the folder directly above the file decides: "x86_64-linux" has a hyphen and gives
        // FMI 3, "linux64" has none and gives FMI 2. Each matching entry overwrites the last, so
        // the final one names the model.
        version = folder.find('-') != std::string::npos ? "FMI 3" : "FMI 2";
    }
    return "it is an FMU (" + version + (model.empty() ? "" : ", the model " + model) +
           "), not a block module: fmu_import runs an FMU (fmu_import FMU --input u.csv), and "
           "blockhost takes the block's module" +
           (model.empty() ? std::string() : ", such as " + model + ".mexa64");
}

// What a file that is neither ELF nor PE is, when it is plainly no module.
std::optional<std::string> whatElseItIs(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(filePath(path), error);
    if (!error && size == 0) {
        return "it is empty, not a block module";
    }
    if (looksLikeZip(path)) {
        const auto names = zipEntryNames(path);
        if (names) {
            if (auto fmu = fmuOf(*names)) {
                return fmu;
            }
        }
        return "it is a zip archive, not a block module";
    }
    std::ifstream file(filePath(path), std::ios::binary);
    std::string start(512, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    // Cut to the bytes really read; otherwise the null padding of a file shorter than 512 bytes
    // would make it look binary. A file that cannot be opened leaves this empty and is not called
    // text.
    start.resize(static_cast<std::size_t>(file.gcount()));
    const bool text = !start.empty() && std::none_of(start.begin(), start.end(), [](char c) {
        // Without the cast, a signed char would make UTF-8 bytes negative: 0xC3 would be -61 and
        // count as a control character, instead of 195.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\n' && c != '\r' && c != '\t';
    });
    if (!text) {
        return std::nullopt;
    }
    const std::string extension = filePath(path).extension().string();
    if (extension == ".csv" || extension == ".CSV") {
        return "it is a text file, not a block module; blockhost run reads a table with "
               "--input csv:FILE";
    }
    return "it is a text file, not a block module";
}

} // namespace

ModuleFile examineModuleFile(const std::string& path) {
    ModuleFile file;
    // This has to come before the calls below, which read the file's contents.
    if (const char* kind = notAFile(path)) {
        file.kind = ModuleFile::Kind::NotAFile;
        file.description = std::string("it is ") + kind + ", not a regular file";
        return file;
    }
    const ExportedSymbols symbols = readExportedSymbols(path);
    if (symbols.format == BinaryFormat::Unknown) {
        if (std::optional<std::string> what = whatElseItIs(path)) {
            file.kind = ModuleFile::Kind::NotAModule;
            file.description = *what;
        }
        return file; // otherwise the loader says what it is not
    }
    const std::string here = std::string("this host loads ") + binaryFormatName(nativeFormat()) +
                             " modules for " + nativeMachine();
    // Tested before the status, so a file of the other format is Foreign even when this build has
    // no reader for it or it is damaged.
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
    // An empty machine means unknown and is let through rather than called Foreign.
    if (!symbols.machine.empty() && symbols.machine != nativeMachine()) {
        file.kind = ModuleFile::Kind::Foreign;
        file.description = describe(symbols) + "; " + here;
        return file;
    }
    // Only an entry listed as not code is refused here; a file that does not export mexFunction at
    // all still comes back as Native.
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
