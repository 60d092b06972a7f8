// The symbols a module file exports, read from the file on disk without loading
// it: a module should export its entry and nothing else.
#pragma once

#include <string>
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
    std::vector<std::string> names; // defined symbols other objects can bind to
    std::string problem;
};

const char* binaryFormatName(BinaryFormat format);

// Tells the format from the file's first bytes.
BinaryFormat detectBinaryFormat(const std::string& path);

ExportedSymbols readExportedSymbols(const std::string& path);

// Readers by format; each is built only where its library is available.
ExportedSymbols readElfExports(const std::string& path);
