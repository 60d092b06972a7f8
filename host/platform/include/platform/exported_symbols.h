// The symbols a module file exports, read from the file on disk without loading
// it: a module should export its entry and nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

enum class BinaryFormat { Elf, Pe, Unknown };

struct ExportedSymbols {
    enum class Status {
        Read,     // `names` holds every exported symbol
        NoReader, // this build has no reader for the file's format
        Damaged,  // the file claims a format but cannot be read as one; see `problem`
    };
    BinaryFormat format = BinaryFormat::Unknown;
    Status status = Status::NoReader;
    // Defined symbols other objects can bind to; a PE entry exported by
    // ordinal alone appears as "ordinal N".
    std::vector<std::string> names;
    // Exported names that are not code (data, or an entry pointing outside
    // every executable section); a module's entry must not be one.
    std::vector<std::string> notCode;
    std::string machine; // "x86-64", "i386", ...; empty when unknown
    std::string problem;

    // A file of `format` that cannot be read as one, and why.
    static ExportedSymbols damaged(BinaryFormat format, std::string problem) {
        ExportedSymbols symbols;
        symbols.format = format;
        symbols.status = Status::Damaged;
        symbols.problem = std::move(problem);
        return symbols;
    }
};

const char* binaryFormatName(BinaryFormat format);

// Tells the format from the file's first bytes.
BinaryFormat detectBinaryFormat(const std::string& path);

ExportedSymbols readExportedSymbols(const std::string& path);

// The machine a host built for this platform loads modules of.
const char* nativeMachine();
BinaryFormat nativeFormat();

// Readers by format. The ELF reader is built only where libelf is available;
// PE files are read as plain bytes, so every build, Windows's too, reads them.
ExportedSymbols readElfExports(const std::string& path);
ExportedSymbols readPeExports(const std::string& path);
ExportedSymbols parsePeExports(std::span<const std::uint8_t> bytes);
