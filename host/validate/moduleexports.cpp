// The exports of a module file: ELF dynamic symbols, or a PE export directory.
#include "validate/moduleexports.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <elf.h>
#endif

namespace fxhost::validation {
#ifndef _WIN32
// The names the shared object exports: the defined global and weak symbols of its dynamic symbol
// table with default or protected visibility. Empty `error` on success.
namespace {

// Lists the names a module exports, with one ModuleExports for ELF systems and another for
// Windows. The ELF one reads the whole file into memory and lets its identification bytes choose
// the 64-bit or 32-bit structures for this template, which goes from the file header to the
// section headers, the dynamic symbols and their string table. The Windows one has the system load
// the module and walks the export directory in the mapped image. Both leave `error` alone on
// success, so the caller passes it in empty; when they set it, the list is empty.
template <class Header, class Section, class Symbol>
std::vector<std::string> ElfExportsOf(const std::vector<std::uint8_t>& file, std::string& error) {
    std::vector<std::string> names;
    // A failure answers a fresh empty list, so names gathered before the bad record are dropped.
    const auto fail = [&](const char* why) {
        error = why;
        return std::vector<std::string>{};
    };
    const auto read = [&](std::size_t offset, auto& value) {
        // The first test keeps the unsigned subtraction from wrapping: in a file of 100 bytes,
        // offset 120 stops there, while offset 90 leaves 10 bytes to compare. The bytes are copied
        // because an offset in the file need not be aligned for the type.
        if (offset > file.size() || file.size() - offset < sizeof value) return false;
        std::memcpy(&value, file.data() + offset, sizeof value);
        return true;
    };
    Header header;
    if (!read(0, header)) return fail("the file is too short for an ELF header");
    if (header.e_shoff == 0 || header.e_shnum == 0) return fail("the file has no section headers");
    // Entries may be larger than the structure known here, as the steps below use the size the
    // file gives.
    if (header.e_shentsize < sizeof(Section)) return fail("the section headers are too small");
    const auto section = [&](std::size_t index, Section& out) {
        return index < header.e_shnum && read(std::size_t(header.e_shoff) + index * header.e_shentsize, out);
    };
    for (std::size_t index = 0; index < header.e_shnum; ++index) {
        Section symbols;
        if (!section(index, symbols)) return fail("a section header lies outside the file");
        if (symbols.sh_type != SHT_DYNSYM) continue;
        Section strings;
        // A symbol table's sh_link is the index of the section holding its names.
        if (!section(symbols.sh_link, strings) || strings.sh_offset > file.size() ||
            file.size() - strings.sh_offset < strings.sh_size)
            return fail("the dynamic symbol names lie outside the file");
        if (symbols.sh_entsize < sizeof(Symbol)) return fail("the dynamic symbols are too small");
        // A table of 72 bytes with entries of 24 gives 3; the loop reads 1 and 2, as ELF reserves
        // entry 0. The size test above also rules out a division by zero.
        const std::size_t count = std::size_t(symbols.sh_size / symbols.sh_entsize);
        for (std::size_t i = 1; i < count; ++i) {
            Symbol symbol;
            if (!read(std::size_t(symbols.sh_offset) + i * symbols.sh_entsize, symbol))
                return fail("a dynamic symbol lies outside the file");
            // One byte holds two values: 0x12 splits into binding 1 (global) and type 2
            // (function).
            const int binding = symbol.st_info >> 4, type = symbol.st_info & 0xF,
                      visibility = symbol.st_other & 3;
            // An undefined symbol is one the module imports.
            if (symbol.st_shndx == SHN_UNDEF ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) ||
                (visibility != STV_DEFAULT && visibility != STV_PROTECTED) || type == STT_SECTION ||
                type == STT_FILE)
                continue;
            if (symbol.st_name >= strings.sh_size) return fail("a symbol name lies outside its table");
            const char* name =
                reinterpret_cast<const char*>(file.data() + strings.sh_offset + symbol.st_name);
            // The length is capped at the rest of the string table, so a last name without a
            // terminator ends with the table.
            names.emplace_back(name, strnlen(name, std::size_t(strings.sh_size - symbol.st_name)));
        }
        return names;
    }
    return fail("the file has no dynamic symbol table");
}

}  // namespace

std::vector<std::string> ModuleExports(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so tellg is the size; a failed tellg gives -1, which
    // counts as 0. A file that cannot be opened thus ends up empty and is reported as no ELF
    // object.
    std::vector<std::uint8_t> file(in ? std::size_t(std::max<std::streamoff>(in.tellg(), 0)) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()));
    if (!in) file.clear();
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        error = "the file is not an ELF object";
        return {};
    }
    // The structures are copied without swapping bytes, so the other byte order is turned away.
    if (file[EI_DATA] != ELFDATA2LSB) {
        error = "the file is not little-endian";
        return {};
    }
    if (file[EI_CLASS] == ELFCLASS64) return ElfExportsOf<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, error);
    if (file[EI_CLASS] == ELFCLASS32) return ElfExportsOf<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, error);
    error = "the file's ELF class is unknown";
    return {};
}
#else
// The names the loaded module exports, from its export directory; an export without a name
// appears as "#ordinal".
std::vector<std::string> ModuleExports(const std::string& path, std::string& error) {
    std::vector<std::string> names;
    // Loading also resolves the module's own imports and runs its entry point, so a missing
    // dependency fails here too.
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "cannot load " + path;
        return names;
    }
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE) {
        error = "the module has no PE headers";
    } else {
        const IMAGE_DATA_DIRECTORY& directory =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (directory.VirtualAddress != 0) {
            // Addresses in the directory are offsets from the load address, hence the base added
            // to each.
            const auto* exports =
                reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
            const auto* nameAddresses = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
            const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
            const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
            std::vector<bool> named(exports->NumberOfFunctions, false);
            // The two name arrays run in parallel; an entry of nameOrdinals is an index into
            // functions, without Base added.
            for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
                names.emplace_back(reinterpret_cast<const char*>(base + nameAddresses[i]));
                if (nameOrdinals[i] < named.size()) named[nameOrdinals[i]] = true;
            }
            // A zero address is a gap in the ordinals, not an export. With Base 5, an unnamed
            // function at index 2 is listed as "#7".
            for (DWORD i = 0; i < exports->NumberOfFunctions; ++i)
                if (functions[i] != 0 && !named[i]) names.push_back("#" + std::to_string(exports->Base + i));
        }
    }
    FreeLibrary(module);
    return names;
}
#endif

}  // namespace fxhost::validation
