// Reading a module file's exported symbols from disk, as the conformance
// battery does for its first check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/exported_symbols.h"

namespace {

// A directory of this test process's own: ctest runs the tests in parallel.
std::filesystem::path scratch() {
    const auto dir = std::filesystem::path(testing::TempDir()) /
                     ("exported_symbols_" + std::to_string(getpid()));
    // Succeeds when the directory already exists, so several fixtures can share it.
    std::filesystem::create_directories(dir);
    return dir;
}

std::string fixture(const std::string& name, const std::string& content) {
    const auto path = scratch() / name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is handed on.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

TEST(ExportedSymbols, TheModuleExportsItsEntryAlone) {
    const ExportedSymbols symbols = readExportedSymbols(MODULE_PATH);
    EXPECT_EQ(symbols.format, BinaryFormat::Elf);
    ASSERT_EQ(symbols.status, ExportedSymbols::Status::Read) << symbols.problem;
    // Compares the whole list, so an extra exported name fails the test just as a missing one
    // does.
    EXPECT_EQ(symbols.names, std::vector<std::string>{"mexFunction"});
}

TEST(ExportedSymbols, AnotherLibraryShowsWhatItExports) {
    const ExportedSymbols symbols = readExportedSymbols(NO_ENTRY_LIBRARY_PATH);
    ASSERT_EQ(symbols.status, ExportedSymbols::Status::Read);
    // Searches instead of comparing the list, since this library may export other names too.
    EXPECT_NE(std::find(symbols.names.begin(), symbols.names.end(), "notABlockEntry"),
              symbols.names.end());
}

TEST(ExportedSymbols, FilesThatCannotBeRead) {
    struct Case {
        std::string path;
        BinaryFormat format;
        ExportedSymbols::Status status;
    };
    // The format follows the leading bytes, not the extension: the bare ELF magic gives Elf and MZ
    // gives Pe, though both files are too short to read. The ELF literal is split because E would
    // otherwise count as a hex digit of \x7f; the explicit length 4 keeps the final zero byte.
    const Case cases[] = {
        {fixture("text.mexa64", "not a library"), BinaryFormat::Unknown,
         ExportedSymbols::Status::Damaged},
        {fixture("short.mexa64", "\x7f"
                                 "ELF"),
         BinaryFormat::Elf, ExportedSymbols::Status::Damaged},
        {fixture("short.mexw32", std::string("MZ\x90\0", 4)), BinaryFormat::Pe,
         ExportedSymbols::Status::Damaged},
        {(scratch() / "missing.mexa64").string(), BinaryFormat::Unknown,
         ExportedSymbols::Status::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ExportedSymbols symbols = readExportedSymbols(c.path);
        EXPECT_EQ(symbols.format, c.format);
        EXPECT_EQ(symbols.status, c.status);
        // A failed read must give a reason and no partial list of names.
        EXPECT_FALSE(symbols.problem.empty());
        EXPECT_TRUE(symbols.names.empty());
    }
}

} // namespace
