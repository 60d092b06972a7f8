// Exported symbols of an ELF file: the defined entries of its dynamic symbol
// table that other objects can bind to, read with libelf.
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/exported_symbols.h"

namespace {

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};

// Undefined entries are this file's own imports, so they are dropped, as are local bindings and
// hidden or internal visibility, which other objects cannot bind to. Section and file entries name
// no function or object.
bool isExported(const GElf_Sym& symbol) {
    const int binding = GELF_ST_BIND(symbol.st_info);
    const int type = GELF_ST_TYPE(symbol.st_info);
    const int visibility = GELF_ST_VISIBILITY(symbol.st_other);
    const bool bindable = binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE;
    const bool visible = visibility == STV_DEFAULT || visibility == STV_PROTECTED;
    return symbol.st_shndx != SHN_UNDEF && bindable && visible && type != STT_SECTION &&
           type != STT_FILE;
}

ExportedSymbols damaged(std::string problem) {
    return ExportedSymbols::damaged(BinaryFormat::Elf, std::move(problem));
}

std::string machineName(GElf_Half machine) {
    switch (machine) {
    case EM_X86_64:
        return "x86-64";
    case EM_386:
        return "i386";
    case EM_AARCH64:
        return "AArch64";
    case EM_ARM:
        return "ARM";
    default:
        return "machine " + std::to_string(machine);
    }
}

// Compares by subtraction because offset + size could wrap around for a corrupt header; the first
// test keeps fileSize - offset from going below zero. With a file of 100 bytes, offset 90 and size
// 20 is beyond, since 20 > 10, while offset 100 and size 0 is not.
bool beyond(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    return offset > fileSize || size > fileSize - offset;
}

// What a loader would map or read from outside the file, if anything: the
// program and section header tables, each segment's file bytes and each
// section's.
std::string outsideTheFile(Elf* elf, const GElf_Ehdr& header, std::uint64_t fileSize) {
    // Three entries of 56 bytes at offset 64 need a file of at least 232 bytes.
    if (beyond(header.e_phoff, std::uint64_t{header.e_phnum} * header.e_phentsize, fileSize)) {
        return "cut short: the program header table lies outside the file";
    }
    if (beyond(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, fileSize)) {
        return "cut short: the section header table lies outside the file";
    }
    std::size_t segments = 0;
    if (elf_getphdrnum(elf, &segments) != 0) {
        return std::string("unreadable program headers: ") + elf_errmsg(-1);
    }
    for (std::size_t i = 0; i < segments; ++i) {
        GElf_Phdr segment{};
        if (gelf_getphdr(elf, static_cast<int>(i), &segment) == nullptr) {
            return std::string("unreadable program header: ") + elf_errmsg(-1);
        }
        if (beyond(segment.p_offset, segment.p_filesz, fileSize)) {
            return "segment " + std::to_string(i) + " lies outside the file (bytes " +
                   std::to_string(segment.p_offset) + " to " +
                   std::to_string(segment.p_offset + segment.p_filesz) + " of " +
                   std::to_string(fileSize) + ")";
        }
    }
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(elf, section)) != nullptr) {
        GElf_Shdr sectionHeader{};
        if (gelf_getshdr(section, &sectionHeader) == nullptr) {
            return std::string("unreadable section header: ") + elf_errmsg(-1);
        }
        // A NOBITS section such as .bss takes no bytes in the file, so its size may run past the
        // end without anything being cut short.
        if (sectionHeader.sh_type != SHT_NOBITS &&
            beyond(sectionHeader.sh_offset, sectionHeader.sh_size, fileSize)) {
            return "section " + std::to_string(elf_ndxscn(section)) + " lies outside the file";
        }
    }
    return {};
}

} // namespace

// Checks that the file is whole before looking for symbols, then reads the first dynamic symbol
// table it meets. Every return after the open has to close fd itself.
ExportedSymbols readElfExports(const std::string& path) {
    // libelf needs this call before any other, to agree on the ELF version.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        return damaged("libelf is unusable");
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return damaged("cannot open the file");
    }
    // Stays the answer if the loop below meets no dynamic symbol table; finding a readable one
    // turns it into Read.
    ExportedSymbols symbols = damaged("no dynamic symbol table");
    {
        struct stat status {};
        std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd, ELF_C_READ, nullptr));
        GElf_Ehdr fileHeader{};
        if (elf == nullptr || elf_kind(elf.get()) != ELF_K_ELF ||
            gelf_getehdr(elf.get(), &fileHeader) == nullptr || fstat(fd, &status) != 0) {
            close(fd);
            return damaged(std::string("cut short or unreadable: ") + elf_errmsg(-1));
        }
        // Has to come before the symbol loop, so that a truncated file is reported as damaged even
        // when its symbol table is intact.
        const std::string outside =
            outsideTheFile(elf.get(), fileHeader, static_cast<std::uint64_t>(status.st_size));
        if (!outside.empty()) {
            close(fd);
            return damaged(outside);
        }
        symbols.machine = machineName(fileHeader.e_machine);
        Elf_Scn* section = nullptr;
        while ((section = elf_nextscn(elf.get(), section)) != nullptr) {
            GElf_Shdr header{};
            if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_DYNSYM) {
                continue;
            }
            Elf_Data* data = elf_getdata(section, nullptr);
            // The entry size is the divisor for the count below, so zero is refused here. The
            // assignment replaces the whole result, including the machine set above.
            if (data == nullptr || header.sh_entsize == 0) {
                symbols = damaged("unreadable dynamic symbol table");
                break;
            }
            // Set before any entry is looked at, so a table that exports nothing still counts as
            // Read, with an empty list of names.
            symbols.status = ExportedSymbols::Status::Read;
            symbols.problem.clear();
            symbols.format = BinaryFormat::Elf;
            // A table of 240 bytes with 24-byte entries gives 10. Entry 0 is the reserved
            // undefined symbol, which isExported drops.
            const std::size_t count = header.sh_size / header.sh_entsize;
            for (std::size_t i = 0; i < count; ++i) {
                GElf_Sym symbol{};
                if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr ||
                    !isExported(symbol)) {
                    continue;
                }
                // sh_link of a symbol table is the index of the string table that holds its names.
                const char* name = elf_strptr(elf.get(), header.sh_link, symbol.st_name);
                symbols.names.emplace_back(name != nullptr ? name : "");
                const int type = GELF_ST_TYPE(symbol.st_info);
                // Anything but a function or an indirect function, such as a variable or an
                // untyped symbol, is listed in notCode as well as in names.
                if (type != STT_FUNC && type != STT_GNU_IFUNC) {
                    symbols.notCode.push_back(symbols.names.back());
                }
            }
            break;
        }
    }
    close(fd);
    return symbols;
}
