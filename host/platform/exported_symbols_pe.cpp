// Exported symbols of a PE (Windows) file: the entries of its export directory,
// read from the file's bytes without loading it. Every offset, size and count
// in the file is checked before it is followed, so a damaged file gives a
// reason and never a read outside the bytes.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/exported_symbols.h"
#include "platform/file_names.h"

namespace {

// Thrown by the checks below at whatever depth they fail, and caught in parsePeExports, which
// turns `problem` into a Damaged result. The helpers therefore return plain values and need no
// error codes.
struct Malformed {
    std::string problem;
};

// Offsets of the fields this reader needs, from the PE/COFF layout.
constexpr std::uint64_t dosHeaderSize = 0x40;
constexpr std::uint64_t peHeaderOffsetField = 0x3c;
constexpr std::uint64_t coffHeaderSize = 20;
constexpr std::uint16_t pe32Magic = 0x10b;
constexpr std::uint16_t pe32PlusMagic = 0x20b;
constexpr std::uint64_t sectionHeaderSize = 40;
constexpr std::uint64_t exportDirectorySize = 40;

// A section's place in memory and in the file. Only the bytes the file holds
// for it are mapped here: the rest is zero-filled at load and holds no table.
struct Section {
    // Relative to the image's load address, like the addresses in the export tables; `fileOffset`
    // is where the same bytes start in the file.
    std::uint32_t address = 0;
    std::uint32_t extent = 0;
    std::uint32_t fileOffset = 0;
    bool code = false; // its pages may be executed
};

constexpr std::uint32_t sectionHoldsCode = 0x00000020;
constexpr std::uint32_t sectionExecutable = 0x20000000;

// A bounds-checked view of the file. It does not own the bytes, which must outlive it and the
// views that name() returns. Until readSections has run, the section list is empty: fileOffset
// refuses each address and isCode answers false.
class PeImage {
  public:
    explicit PeImage(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Assembles the value byte by byte, low byte first, so neither the host's byte order nor the
    // alignment of `offset` matters: the bytes 4c 01 give 0x14c.
    std::uint16_t u16(std::uint64_t offset, std::string_view what) const {
        require(offset, 2, what);
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }

    std::uint32_t u32(std::uint64_t offset, std::string_view what) const {
        require(offset, 4, what);
        // Each byte is widened to unsigned before its shift; as a plain int, a high byte of 0x80
        // or more would be shifted into the sign bit.
        return static_cast<std::uint32_t>(bytes_[offset]) |
               static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
    }

    void require(std::uint64_t offset, std::uint64_t length, std::string_view what) const {
        // Written as a subtraction because `offset + length` could wrap. The first test keeps the
        // subtraction from going below zero. With 100 bytes, offset 98 and length 4, 4 exceeds the
        // 2 bytes left and the read is refused.
        if (offset > bytes_.size() || length > bytes_.size() - offset) {
            throw Malformed{"truncated: the file ends inside " + std::string(what)};
        }
    }

    void readSections(std::uint64_t tableOffset, std::uint16_t count) {
        // Comes before the reserve, so a count the file has no room for is refused before memory
        // is set aside for it.
        require(tableOffset, count * sectionHeaderSize, "the section table");
        sections_.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t header = tableOffset + i * sectionHeaderSize;
            const std::uint32_t virtualSize = u32(header + 8, "the section table");
            const std::uint32_t rawSize = u32(header + 16, "the section table");
            Section section;
            section.address = u32(header + 12, "the section table");
            // The smaller of the two sizes, except that a virtual size of zero means the raw size.
            // Virtual 0x1234 with raw 0x1400 gives 0x1234; virtual 0x3000 with raw 0x200 gives
            // 0x200, the rest being zero-fill.
            section.extent = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
            section.fileOffset = u32(header + 20, "the section table");
            const std::uint32_t characteristics = u32(header + 36, "the section table");
            section.code = (characteristics & (sectionHoldsCode | sectionExecutable)) != 0;
            // The loader reads every section's bytes from the file.
            if (rawSize != 0 && (section.fileOffset > bytes_.size() ||
                                 rawSize > bytes_.size() - section.fileOffset)) {
                // The whole raw size is tested, not the possibly smaller extent. A section without
                // raw bytes passes whatever its file offset says, since nothing is read from
                // there.
                throw Malformed{"cut short: section " + std::to_string(i) +
                                " lies outside the file"};
            }
            sections_.push_back(section);
        }
    }

    // The file offset of `length` bytes at `rva`, which must lie in one
    // section's bytes; returns that section's end in the file through `end`.
    std::uint64_t fileOffset(std::uint32_t rva, std::uint64_t length, std::string_view what,
                             std::uint64_t* end = nullptr) const {
        for (const Section& section : sections_) {
            // The lower bound is tested first so that the unsigned subtraction cannot wrap. A
            // section with an extent of zero matches nothing, and where sections overlap the first
            // in the table wins.
            if (rva < section.address || rva - section.address >= section.extent) {
                continue;
            }
            const std::uint64_t into = rva - section.address;
            // `into` is below the extent here, so the difference is at least 1. A range may not
            // continue into the next section, even if that one follows directly in the file.
            if (length > section.extent - into) {
                throw Malformed{std::string(what) + " runs past the end of its section"};
            }
            const std::uint64_t offset = std::uint64_t{section.fileOffset} + into;
            require(offset, length, what);
            if (end != nullptr) {
                *end = std::uint64_t{section.fileOffset} + section.extent;
            }
            return offset;
        }
        throw Malformed{std::string(what) + " lies outside every section"};
    }

    // A NUL-terminated name at `rva`, which must end within its section.
    std::string_view name(std::uint32_t rva, std::string_view what) const {
        std::uint64_t end = 0;
        // One byte is enough to place the start, as the length is not known yet; `end` then limits
        // the search for the terminator.
        const std::uint64_t start = fileOffset(rva, 1, what, &end);
        const std::uint64_t stop = std::min<std::uint64_t>(end, bytes_.size());
        const auto* first = reinterpret_cast<const char*>(bytes_.data() + start);
        const std::string_view rest(first, stop - start);
        const std::size_t length = rest.find('\0');
        if (length == std::string_view::npos) {
            throw Malformed{std::string(what) + (stop < end ? " runs past the end of the file"
                                                            : " has no end within its section")};
        }
        // A view into the file's bytes, not a copy. A terminator right at `rva` gives an empty
        // name, which is accepted.
        return rest.substr(0, length);
    }

    std::size_t size() const { return bytes_.size(); }

    // Whether `rva` lies in a section whose pages may be executed.
    bool isCode(std::uint32_t rva) const {
        // Uses the same first match as fileOffset. An address in a section's zero-filled tail lies
        // beyond its extent and so counts as no code, even in an executable section.
        for (const Section& section : sections_) {
            if (rva >= section.address && rva - section.address < section.extent) {
                return section.code;
            }
        }
        return false;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::vector<Section> sections_;
};

// The export directory's address, or 0 when the file has none.
std::uint32_t exportDirectoryAddress(const PeImage& image, std::uint64_t optionalHeader,
                                     std::uint16_t optionalHeaderSize) {
    const std::uint16_t magic = image.u16(optionalHeader, "the optional header");
    std::uint64_t countField = 0;
    if (magic == pe32Magic) {
        // The directory count sits 16 bytes later in PE32+: five fields grow from 4 to 8 bytes
        // (+20) and one 4-byte field is gone (-4).
        countField = 92;
    } else if (magic == pe32PlusMagic) {
        countField = 108;
    } else {
        throw Malformed{"the optional header is neither PE32 nor PE32+"};
    }
    // The directory entries follow the 4-byte count, 8 bytes each, with the export entry first. In
    // PE32 it starts at 96, so the header needs 104 bytes to hold it; in PE32+ it starts at 112
    // and needs 120.
    const std::uint64_t firstDirectory = countField + 4;
    if (optionalHeaderSize < firstDirectory) {
        throw Malformed{"the optional header is too short for its data directories"};
    }
    const std::uint32_t directories = image.u32(optionalHeader + countField, "the optional header");
    // Without entries, the bytes after the count are no directory and must not be read as one.
    // Returning here also accepts a header that ends right after its count.
    if (directories == 0) {
        return 0;
    }
    if (optionalHeaderSize < firstDirectory + 8) {
        throw Malformed{"the optional header is too short for the export directory entry"};
    }
    // Only the entry's address is used, not the size beside it; exportedNames asks for the
    // directory's fixed 40 bytes itself.
    return image.u32(optionalHeader + firstDirectory, "the optional header");
}

// Joins three tables. Entry i of the name table belongs to entry i of the ordinal table, whose
// value is an index into the address table, without the ordinal base added. Names come first in
// the result, then the functions no name refers to. Names whose address is not code are also added
// to `notCode`.
std::vector<std::string> exportedNames(const PeImage& image, std::uint32_t directoryAddress,
                                       std::vector<std::string>& notCode) {
    const std::uint64_t directory =
        image.fileOffset(directoryAddress, exportDirectorySize, "the export directory");
    const std::uint32_t ordinalBase = image.u32(directory + 16, "the export directory");
    const std::uint32_t functions = image.u32(directory + 20, "the export directory");
    const std::uint32_t names = image.u32(directory + 24, "the export directory");
    const std::uint32_t functionTable = image.u32(directory + 28, "the export directory");
    const std::uint32_t nameTable = image.u32(directory + 32, "the export directory");
    const std::uint32_t ordinalTable = image.u32(directory + 36, "the export directory");

    // Each table must fit in the file before any count is trusted.
    std::uint64_t addresses = 0;
    // A table with no entries may carry any address, so it is not looked up. The counts are
    // widened before they are multiplied, since 4 times a 32-bit count can overflow 32 bits.
    if (functions > 0) {
        addresses = image.fileOffset(functionTable, std::uint64_t{functions} * 4,
                                     "the export address table");
    }
    std::uint64_t namePointers = 0;
    std::uint64_t ordinals = 0;
    if (names > 0) {
        namePointers =
            image.fileOffset(nameTable, std::uint64_t{names} * 4, "the export name table");
        ordinals =
            image.fileOffset(ordinalTable, std::uint64_t{names} * 2, "the export ordinal table");
    }

    std::vector<std::string> exported;
    // The address table was just found to fit in its section, so `functions` is at most a quarter
    // of the file's size and this allocation stays in proportion to it.
    std::vector<bool> named(functions, false);
    // Well-formed names are distinct strings of the file; names that overlap
    // could otherwise take far more memory than the file has bytes.
    std::uint64_t nameBytes = 0;
    for (std::uint64_t i = 0; i < names; ++i) {
        const std::uint16_t ordinal = image.u16(ordinals + i * 2, "the export ordinal table");
        // Guards both the index into `named` and the address read below: with 3 functions, the
        // valid values are 0 to 2.
        if (ordinal >= functions) {
            throw Malformed{"export name " + std::to_string(i) + " refers to function " +
                            std::to_string(ordinal) + " of " + std::to_string(functions)};
        }
        named[ordinal] = true;
        const std::string_view name =
            image.name(image.u32(namePointers + i * 4, "the export name table"),
                       "export name " + std::to_string(i));
        // The extra 1 counts the terminator, so empty names add up as well. In a file of 1000
        // bytes, two entries pointing at the same 600-byte name reach 601 and then 1202, and the
        // second is refused before it is copied.
        nameBytes += name.size() + 1;
        if (nameBytes > image.size()) {
            throw Malformed{"the export names take more bytes than the file holds"};
        }
        exported.emplace_back(name);
        // An export forwarded to another library holds the address of a text instead of a
        // function, so it is listed here too unless that text lies in an executable section.
        if (!image.isCode(
                image.u32(addresses + std::uint64_t{ordinal} * 4, "the export address table"))) {
            notCode.emplace_back(name);
        }
    }
    // Entries exported by ordinal alone are exports as well; a zero address
    // is an unused slot.
    for (std::uint64_t i = 0; i < functions; ++i) {
        if (!named[i] && image.u32(addresses + i * 4, "the export address table") != 0) {
            // The slot number counts from the ordinal base: base 5 and slot 2 give "ordinal 7".
            // The sum is made in 64 bits, as a large base could wrap. These entries are not
            // checked for being code.
            exported.push_back("ordinal " + std::to_string(std::uint64_t{ordinalBase} + i));
        }
    }
    return exported;
}

ExportedSymbols damaged(std::string problem) {
    return ExportedSymbols::damaged(BinaryFormat::Pe, std::move(problem));
}

// examineModuleFile compares this text with nativeMachine(), so the spellings must agree. A
// machine not listed keeps its decimal number: 0x1c0 becomes "machine 448".
std::string machineName(std::uint16_t machine) {
    switch (machine) {
    case 0x14c:
        return "i386";
    case 0x8664:
        return "x86-64";
    case 0xaa64:
        return "AArch64";
    default:
        return "machine " + std::to_string(machine);
    }
}

} // namespace

// Follows the headers in file order, each one giving the place of the next. Sections must be read
// before the export directory, whose addresses mean nothing without them. On a Malformed the
// partly filled result is dropped; other exceptions, such as running out of memory, reach the
// caller.
ExportedSymbols parsePeExports(std::span<const std::uint8_t> bytes) {
    try {
        PeImage image(bytes);
        // The direct indexing of `bytes` below has no check of its own and relies on this call, as
        // the signature test relies on the next one.
        image.require(0, dosHeaderSize, "the DOS header");
        if (bytes[0] != 'M' || bytes[1] != 'Z') {
            throw Malformed{"no DOS header"};
        }
        // Held in 64 bits so that the sums built on this 32-bit value from the file cannot wrap.
        const std::uint64_t peHeader = image.u32(peHeaderOffsetField, "the DOS header");
        image.require(peHeader, 4 + coffHeaderSize, "the PE header");
        if (bytes[peHeader] != 'P' || bytes[peHeader + 1] != 'E' || bytes[peHeader + 2] != 0 ||
            bytes[peHeader + 3] != 0) {
            throw Malformed{"no PE signature where the DOS header points"};
        }
        const std::uint64_t coffHeader = peHeader + 4;
        const std::uint16_t machine = image.u16(coffHeader, "the PE header");
        const std::uint16_t sectionCount = image.u16(coffHeader + 2, "the PE header");
        const std::uint16_t optionalHeaderSize = image.u16(coffHeader + 16, "the PE header");
        const std::uint64_t optionalHeader = coffHeader + coffHeaderSize;
        image.require(optionalHeader, optionalHeaderSize, "the optional header");
        // The section table starts where the optional header ends by its stated size, not at a
        // fixed distance.
        image.readSections(optionalHeader + optionalHeaderSize, sectionCount);

        ExportedSymbols symbols;
        symbols.format = BinaryFormat::Pe;
        symbols.status = ExportedSymbols::Status::Read;
        symbols.machine = machineName(machine);
        const std::uint32_t directory =
            exportDirectoryAddress(image, optionalHeader, optionalHeaderSize);
        // A file without an export directory is still Read, with no names: that is a valid file
        // and not a damaged one.
        if (directory != 0) {
            symbols.names = exportedNames(image, directory, symbols.notCode);
        }
        return symbols;
    } catch (const Malformed& e) {
        return damaged(e.problem);
    }
}

ExportedSymbols readPeExports(const std::string& path) {
    std::ifstream file(filePath(path), std::ios::binary);
    if (!file) {
        return damaged("cannot open the file");
    }
    // Stream-buffer iterators take every byte, whitespace included. The extra parentheses keep the
    // line from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    if (file.bad()) {
        return damaged("cannot read the file");
    }
    return parsePeExports(bytes);
}
