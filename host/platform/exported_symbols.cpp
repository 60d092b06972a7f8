/*
 * Tells ELF and PE files apart by their first bytes and passes the path on to the reader for that
 * format. readExportedSymbols runs the detection first, then either returns the chosen reader's
 * answer unchanged or builds a result itself that says why there are no symbols. The remaining
 * functions turn a format into a word for messages and report, from compile-time checks, the
 * machine and format of this build.
 */
#include "platform/exported_symbols.h"
#include "platform/file_names.h"

#include <array>
#include <fstream>

const char* binaryFormatName(BinaryFormat format) {
    switch (format) {
    case BinaryFormat::Elf:
        return "ELF";
    case BinaryFormat::Pe:
        return "PE";
    case BinaryFormat::Unknown:
        break;
    }
    return "unknown";
}

BinaryFormat detectBinaryFormat(const std::string& path) {
    std::ifstream file(filePath(path), std::ios::binary);
    std::array<char, 4> magic{};
    // A file that cannot be opened, or holds fewer than four bytes, ends here as Unknown.
    if (!file.read(magic.data(), magic.size())) {
        return BinaryFormat::Unknown;
    }
    if (magic[0] == '\x7f' && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
        return BinaryFormat::Elf;
    }
    if (magic[0] == 'M' && magic[1] == 'Z') {
        return BinaryFormat::Pe;
    }
    return BinaryFormat::Unknown;
}

ExportedSymbols readExportedSymbols(const std::string& path) {
    const BinaryFormat format = detectBinaryFormat(path);
    ExportedSymbols symbols;
    switch (format) {
    case BinaryFormat::Elf:
#if defined(BLOCKHOST_HAVE_ELF_READER)
        return readElfExports(path);
#else
        break;
#endif
    case BinaryFormat::Pe:
        return readPeExports(path);
    case BinaryFormat::Unknown:
        return ExportedSymbols::damaged(BinaryFormat::Unknown, "neither an ELF nor a PE file");
    }
    // Reached only for an ELF file when BLOCKHOST_HAVE_ELF_READER is not defined.
    symbols.format = format;
    symbols.status = ExportedSymbols::Status::NoReader;
    symbols.problem = std::string("this build cannot read ") + binaryFormatName(format) + " files";
    return symbols;
}

const char* nativeMachine() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i386";
#elif defined(__aarch64__)
    return "AArch64";
#else
    return "";
#endif
}

BinaryFormat nativeFormat() {
#if defined(_WIN32)
    return BinaryFormat::Pe;
#else
    return BinaryFormat::Elf;
#endif
}
