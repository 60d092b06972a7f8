// Fuzzes the PE export-table reader. The input bytes are the file.
//
// Every input must give the exported names or a damaged file with a reason,
// nothing else, and never a read outside the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/exported_symbols.h"

namespace {

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "pe exports: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ExportedSymbols symbols = parsePeExports(std::span<const std::uint8_t>(data, size));
    if (symbols.format != BinaryFormat::Pe) {
        violated("a format other than PE");
    }
    switch (symbols.status) {
    case ExportedSymbols::Status::Read:
        if (!symbols.problem.empty()) {
            violated("a problem with a table that was read");
        }
        break;
    case ExportedSymbols::Status::Damaged:
        if (symbols.problem.empty() || !symbols.names.empty()) {
            violated("damage without a reason, or with names");
        }
        break;
    case ExportedSymbols::Status::NoReader:
        violated("no reader");
    }
    return 0;
}
