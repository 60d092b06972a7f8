// Exported symbols of an ELF file: the defined entries of its dynamic symbol
// table that other objects can bind to, read with libelf.
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <memory>

#include "platform/exported_symbols.h"

namespace {

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};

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

} // namespace

ExportedSymbols readElfExports(const std::string& path) {
    if (elf_version(EV_CURRENT) == EV_NONE) {
        return damaged("libelf is unusable");
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return damaged("cannot open the file");
    }
    ExportedSymbols symbols = damaged("no dynamic symbol table");
    {
        std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd, ELF_C_READ, nullptr));
        if (elf == nullptr || elf_kind(elf.get()) != ELF_K_ELF) {
            close(fd);
            return damaged(elf_errmsg(-1));
        }
        Elf_Scn* section = nullptr;
        while ((section = elf_nextscn(elf.get(), section)) != nullptr) {
            GElf_Shdr header{};
            if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_DYNSYM) {
                continue;
            }
            Elf_Data* data = elf_getdata(section, nullptr);
            if (data == nullptr || header.sh_entsize == 0) {
                symbols = damaged("unreadable dynamic symbol table");
                break;
            }
            symbols.status = ExportedSymbols::Status::Read;
            symbols.problem.clear();
            const std::size_t count = header.sh_size / header.sh_entsize;
            for (std::size_t i = 0; i < count; ++i) {
                GElf_Sym symbol{};
                if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr ||
                    !isExported(symbol)) {
                    continue;
                }
                const char* name = elf_strptr(elf.get(), header.sh_link, symbol.st_name);
                symbols.names.emplace_back(name != nullptr ? name : "");
            }
            break;
        }
    }
    close(fd);
    return symbols;
}
