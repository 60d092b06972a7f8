// Reading the export table of a PE file from its bytes: small images built
// here, whole and then cut short or corrupted one field at a time. A damaged
// image must give a reason; the bytes are copied to a buffer of exactly their
// size, so that the sanitizers catch any read past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/exported_symbols.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits in little-endian order, as PE files store them, and drops the rest; put32
// relies on that for its lower half. Both bytes must already exist, since nothing here grows the
// buffer.
void put16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    put16(bytes, offset, value);
    put16(bytes, offset + 2, value >> 16);
}

// Where the builder put each field, so that a case can corrupt it.
struct Layout {
    // File offsets. The fixed ones follow from the signature at 0x40: the section count is 6 bytes
    // on, the optional header's size 20 and the optional header itself 24. Those set to zero
    // depend on the format and the names, and peImage fills them in.
    std::size_t peHeaderField = 0x3c;
    std::size_t signature = 0x40;
    std::size_t sectionCount = 0x46;
    std::size_t optionalHeaderSize = 0x54;
    std::size_t magic = 0x58;
    std::size_t directoryCount = 0;
    std::size_t exportDirectoryEntry = 0;
    std::size_t section = 0; // its header in the section table
    std::size_t exports = 0; // the export directory
    std::size_t namePointers = 0;
    std::size_t ordinals = 0;
    std::uint32_t sectionAddress = 0x1000;
    std::uint32_t sectionSize = 0;
};

// Layout holds offsets and not pointers, so an Image can be copied and each copy corrupted on its
// own.
struct Image {
    Bytes bytes;
    Layout at;
};

// A DLL image with one section holding the export directory and its tables,
// packed so that the file ends with the last name's terminating NUL: cutting
// any byte off the end damages it. `unnamed` entries are exported by ordinal
// alone, after the named ones.
Image peImage(const std::vector<std::string>& names, std::uint32_t unnamed = 0,
              bool pe32Plus = false) {
    Image image;
    Layout& at = image.at;
    const std::size_t optionalHeader = 0x58;
    // The directory count lies at 92 in a PE32 optional header and at 108 in PE32+. With the
    // 4-byte count and 16 entries of 8 bytes the header takes 224 or 240 bytes.
    const std::size_t countField = pe32Plus ? 108 : 92;
    const std::size_t optionalHeaderSize = countField + 4 + 16 * 8;
    at.directoryCount = optionalHeader + countField;
    at.exportDirectoryEntry = at.directoryCount + 4;
    at.section = optionalHeader + optionalHeaderSize;
    // Leaves room for all headers: the single 40-byte section header ends at 0x160, or at 0x170
    // for PE32+.
    const std::size_t raw = 0x200;

    // Offsets from here on count from the start of the section. For mexErrMsgTxt, mexFunction and
    // one unnamed entry there are 3 functions: their table starts at 40, the name table at 52, the
    // ordinal table at 60 and the strings at 64. The names take 13 and 12 bytes with their NULs,
    // so end is 89 and the file has 601 bytes.
    const auto functions = static_cast<std::uint32_t>(names.size() + unnamed);
    const std::uint32_t functionTable = 40;
    const std::uint32_t nameTable = functionTable + 4 * functions;
    const std::uint32_t ordinalTable = nameTable + 4 * static_cast<std::uint32_t>(names.size());
    std::uint32_t strings = ordinalTable + 2 * static_cast<std::uint32_t>(names.size());
    std::uint32_t end = strings;
    for (const std::string& name : names) {
        end += static_cast<std::uint32_t>(name.size() + 1);
    }
    at.sectionSize = end;
    Bytes& b = image.bytes;
    // The zero fill also supplies the NUL after each name and the two zero bytes that complete the
    // PE signature, so neither is written below.
    b.assign(raw + end, 0);

    b[0] = 'M';
    b[1] = 'Z';
    put32(b, at.peHeaderField, static_cast<std::uint32_t>(at.signature));
    b[at.signature] = 'P';
    b[at.signature + 1] = 'E';
    put16(b, at.signature + 4, 0x14c);
    put16(b, at.sectionCount, 1);
    put16(b, at.optionalHeaderSize, static_cast<std::uint32_t>(optionalHeaderSize));
    put16(b, at.signature + 22, 0x2102); // executable, 32-bit, DLL
    put16(b, at.magic, pe32Plus ? 0x20b : 0x10b);
    put32(b, at.directoryCount, 16);
    // The export directory is the first of the 16 entries: its address, then its size.
    put32(b, at.exportDirectoryEntry, at.sectionAddress);
    put32(b, at.exportDirectoryEntry + 4, end);

    b[at.section] = '.';
    b[at.section + 1] = 'e';
    // The size in memory and the size in the file are both end, so the section stops exactly where
    // the file does.
    put32(b, at.section + 8, end);
    put32(b, at.section + 12, at.sectionAddress);
    put32(b, at.section + 16, end);
    put32(b, at.section + 20, static_cast<std::uint32_t>(raw));

    // The directory opens the section, so byte n of the section is at raw + n in the file and at
    // sectionAddress + n in memory. Offsets in Layout use the first form, addresses stored in the
    // image the second.
    at.exports = raw;
    at.namePointers = raw + nameTable;
    at.ordinals = raw + ordinalTable;
    // With base 1, the function at index 2 is reported as "ordinal 3".
    put32(b, at.exports + 16, 1); // ordinal base
    put32(b, at.exports + 20, functions);
    put32(b, at.exports + 24, static_cast<std::uint32_t>(names.size()));
    put32(b, at.exports + 28, at.sectionAddress + functionTable);
    put32(b, at.exports + 32, at.sectionAddress + nameTable);
    put32(b, at.exports + 36, at.sectionAddress + ordinalTable);
    for (std::uint32_t i = 0; i < functions; ++i) {
        // The addresses must not be zero, which marks an unused slot, and they lie beyond the
        // export directory, because an address inside it would denote a forwarder.
        put32(b, raw + functionTable + 4 * i, 0x2000 + 0x10 * i);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        put32(b, at.namePointers + 4 * i, at.sectionAddress + strings);
        // The ordinal table holds indexes into the function table, without the base added.
        put16(b, at.ordinals + 2 * i, static_cast<std::uint32_t>(i));
        std::copy(names[i].begin(), names[i].end(), b.begin() + raw + strings);
        strings += static_cast<std::uint32_t>(names[i].size() + 1);
    }
    return image;
}

ExportedSymbols parse(const Bytes& bytes) {
    const Bytes exact(bytes); // a buffer of exactly the bytes' size
    return parsePeExports(exact);
}

TEST(PeExports, WellFormedImages) {
    struct Case {
        const char* what;
        Image image;
        std::vector<std::string> expected;
    };
    Image noDirectory = peImage({"mexFunction"});
    // A zero address means that the image exports nothing. That is a valid state and must be told
    // apart from damage.
    put32(noDirectory.bytes, noDirectory.at.exportDirectoryEntry, 0);
    Image noDirectories = peImage({"mexFunction"});
    put32(noDirectories.bytes, noDirectories.at.directoryCount, 0);
    Image unusedSlot = peImage({"mexFunction"}, 1);
    // The function table follows the 40-byte directory, so this clears its second entry. Otherwise
    // the list would also contain "ordinal 2".
    put32(unusedSlot.bytes, unusedSlot.at.exports + 40 + 4, 0);
    const Case cases[] = {
        {"the entry alone", peImage({"mexFunction"}), {"mexFunction"}},
        {"PE32+", peImage({"mexFunction"}, 0, true), {"mexFunction"}},
        {"more names and an entry by ordinal alone",
         peImage({"mexErrMsgTxt", "mexFunction"}, 1),
         {"mexErrMsgTxt", "mexFunction", "ordinal 3"}},
        {"an unused ordinal slot", unusedSlot, {"mexFunction"}},
        {"no export directory", noDirectory, {}},
        {"no data directories", noDirectories, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExportedSymbols symbols = parse(c.image.bytes);
        EXPECT_EQ(symbols.format, BinaryFormat::Pe);
        ASSERT_EQ(symbols.status, ExportedSymbols::Status::Read) << symbols.problem;
        EXPECT_EQ(symbols.names, c.expected);
    }
}

TEST(PeExports, EveryTruncationIsDamage) {
    const Bytes whole = peImage({"mexErrMsgTxt", "mexFunction"}, 1).bytes;
    // Runs from the empty file to one that lacks just the last name's NUL. It holds only because
    // peImage leaves no padding at the end; a spare byte there could be cut off without damage.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const ExportedSymbols symbols = parse(Bytes(whole.begin(), whole.begin() + size));
        EXPECT_EQ(symbols.status, ExportedSymbols::Status::Damaged);
        EXPECT_FALSE(symbols.problem.empty());
        // Names read before the damage was found must not be handed out as a partial list.
        EXPECT_TRUE(symbols.names.empty());
    }
}

TEST(PeExports, CorruptedFieldsAreDamage) {
    // The problem is a fragment that must occur in the reported reason, so the wording around it
    // may vary.
    struct Case {
        const char* what;
        std::function<void(Bytes&, const Layout&)> corrupt;
        const char* problem;
    };
    // All cases start from the image with two names and three functions, which explains their
    // numbers. Function index 3 is the first one out of range. An optional header of 24 bytes ends
    // before the directory count at 92, and one of 96 holds the count but no entry. A name count
    // of 0x40000000 times 4 bytes is 2^32, which would wrap to 0 in 32-bit arithmetic and pass for
    // an empty table.
    const Case cases[] = {
        {"no MZ", [](Bytes& b, const Layout&) { b[1] = 'X'; }, "no DOS header"},
        {"PE header past the end",
         [](Bytes& b, const Layout& at) {
             // The header begins inside the file, but only 8 bytes are left for it.
             put32(b, at.peHeaderField, static_cast<std::uint32_t>(b.size()) - 8);
         },
         "truncated: the file ends inside the PE header"},
        {"PE header offset at the top of the range",
         [](Bytes& b, const Layout& at) { put32(b, at.peHeaderField, 0xffffffff); },
         "truncated: the file ends inside the PE header"},
        {"no PE signature", [](Bytes& b, const Layout& at) { b[at.signature + 1] = 'X'; },
         "no PE signature"},
        {"unknown optional header", [](Bytes& b, const Layout& at) { put16(b, at.magic, 0x107); },
         "neither PE32 nor PE32+"},
        {"optional header past the end",
         [](Bytes& b, const Layout& at) { put16(b, at.optionalHeaderSize, 0xffff); },
         "truncated: the file ends inside the optional header"},
        {"optional header without directories",
         [](Bytes& b, const Layout& at) { put16(b, at.optionalHeaderSize, 24); },
         "too short for its data directories"},
        {"optional header without the export entry",
         [](Bytes& b, const Layout& at) { put16(b, at.optionalHeaderSize, 96); },
         "too short for the export directory entry"},
        {"huge section count",
         [](Bytes& b, const Layout& at) { put16(b, at.sectionCount, 0xffff); },
         "truncated: the file ends inside the section table"},
        {"no sections", [](Bytes& b, const Layout& at) { put16(b, at.sectionCount, 0); },
         "the export directory lies outside every section"},
        {"export directory outside the sections",
         [](Bytes& b, const Layout& at) { put32(b, at.exportDirectoryEntry, 0x800); },
         "the export directory lies outside every section"},
        {"export directory across its section's end",
         [](Bytes& b, const Layout& at) {
             // The directory begins inside the section with 8 of its 40 bytes left, so checking
             // its start alone would not be enough.
             put32(b, at.exportDirectoryEntry, at.sectionAddress + at.sectionSize - 8);
         },
         "the export directory runs past the end of its section"},
        {"section data past the end of the file",
         [](Bytes& b, const Layout& at) { put32(b, at.section + 20, 0x7fffffff); },
         "cut short: section 0 lies outside the file"},
        {"section at the top of the address space",
         [](Bytes& b, const Layout& at) {
             // The section now covers 0xffffff00 to 0xffffff59 and the directory starts at
             // 0xffffff51, again 8 bytes before the end. The addresses close to the 32-bit limit
             // must still give the ordinary answer.
             put32(b, at.section + 12, 0xffffff00);
             put32(b, at.exportDirectoryEntry, 0xffffff00 + at.sectionSize - 8);
         },
         "the export directory runs past the end of its section"},
        {"huge function count",
         [](Bytes& b, const Layout& at) { put32(b, at.exports + 20, 0xffffffff); },
         "the export address table runs past the end of its section"},
        {"huge name count",
         [](Bytes& b, const Layout& at) { put32(b, at.exports + 24, 0x40000000); },
         "the export name table runs past the end of its section"},
        {"ordinal table outside the sections",
         [](Bytes& b, const Layout& at) { put32(b, at.exports + 36, 0); },
         "the export ordinal table lies outside every section"},
        {"name outside the sections",
         [](Bytes& b, const Layout& at) { put32(b, at.namePointers + 4, 0x10); },
         "export name 1 lies outside every section"},
        {"name without its NUL", [](Bytes& b, const Layout&) { b.back() = 'x'; },
         "export name 1 has no end within its section"},
        {"name ordinal past the functions",
         [](Bytes& b, const Layout& at) { put16(b, at.ordinals, 3); },
         "export name 0 refers to function 3 of 3"},
        {"no functions for the names",
         [](Bytes& b, const Layout& at) { put32(b, at.exports + 20, 0); },
         "export name 0 refers to function 0 of 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh image for each case, so that one corruption does not carry over into the next.
        Image image = peImage({"mexErrMsgTxt", "mexFunction"}, 1);
        c.corrupt(image.bytes, image.at);
        const ExportedSymbols symbols = parse(image.bytes);
        EXPECT_EQ(symbols.format, BinaryFormat::Pe);
        ASSERT_EQ(symbols.status, ExportedSymbols::Status::Damaged);
        EXPECT_NE(symbols.problem.find(c.problem), std::string::npos) << symbols.problem;
        EXPECT_TRUE(symbols.names.empty());
    }
}

// Names that all point at one long string would take memory out of all
// proportion to the file; a well-formed table's names are distinct strings.
TEST(PeExports, NamesSharingOneLongStringAreRefused) {
    const std::vector<std::string> names = {std::string(1000, 'a'), "b", "c", "d", "e", "f"};
    const Image image = peImage(names);
    // The untouched image is accepted, so the refusal below comes from the sharing and not from
    // the long name.
    EXPECT_EQ(parse(image.bytes).status, ExportedSymbols::Status::Read);
    Bytes shared = image.bytes;
    for (std::size_t i = 1; i < names.size(); ++i) {
        // Overwrites the address of name i with that of name 0. Each address stays valid and the
        // file keeps its 1623 bytes, but the six names now add up to 6000 characters; only their
        // total gives the image away.
        std::copy_n(shared.begin() + static_cast<std::ptrdiff_t>(image.at.namePointers), 4,
                    shared.begin() + static_cast<std::ptrdiff_t>(image.at.namePointers + 4 * i));
    }
    const ExportedSymbols symbols = parse(shared);
    ASSERT_EQ(symbols.status, ExportedSymbols::Status::Damaged);
    EXPECT_EQ(symbols.problem, "the export names take more bytes than the file holds");
}

} // namespace
