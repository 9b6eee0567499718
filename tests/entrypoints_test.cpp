// The plug-in's entry points, on the built plug-in binary loaded as a host loads it, and what
// the binary imports.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <elf.h>
#endif

#include "plugins/alertwatcher.h"
#include "plugins/pluginmodule.h"
#include "tests/testhost.h"

namespace {

std::string PluginPath() {
    std::string path = FX_PLUGIN_PATH;
#ifdef _WIN32
    // Under Wine the build tree is reached through the drive that maps the Unix root.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
    return path;
}

class EntryPoints : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin.Loaded()) << plugin.Error(); }
    fxhost::PluginModule plugin{PluginPath()};
};

TEST_F(EntryPoints, ExportsEverySixEntryPoints) {
    EXPECT_NE(plugin.version, nullptr);
    EXPECT_NE(plugin.init, nullptr);
    EXPECT_NE(plugin.enumerate, nullptr);
    EXPECT_NE(plugin.invoke, nullptr);
    EXPECT_NE(plugin.terminate, nullptr);
    EXPECT_NE(plugin.menuStatus, nullptr);
}

TEST_F(EntryPoints, HandshakeAnswersThePluginVersionForAnyHost) {
    for (std::uint32_t hostVersion : {0u, 0x0F000200u, 0x10000000u, 0xFFFFFFFFu})
        EXPECT_EQ(plugin.version(hostVersion), 0x0E000000u);
}

TEST_F(EntryPoints, InitSetsBitZeroAndKeepsTheOthers) {
    std::uint32_t options = 6;
    EXPECT_EQ(plugin.init(0, &options), 1u);
    EXPECT_EQ(options, 7u);
}

TEST_F(EntryPoints, MenuIsAlwaysEnabledAndTerminateReturns) {
    EXPECT_EQ(plugin.menuStatus(0), 1u);
    plugin.terminate(0);
}

struct EnumerateCase {
    const char* name;
    std::uint32_t index;
    bool fills;
};

const EnumerateCase enumerateCases[] = {
    {"IndexZero", 0, true},
    {"NegativeLowWord", 0xFFFF, true},
    {"HighWordIgnored", 0x00010000, true},
    {"IndexOne", 1, false},
    {"IndexOneInHighWordToo", 0x00020001, false},
};

class Enumerate : public EntryPoints, public ::testing::WithParamInterface<EnumerateCase> {};

TEST_P(Enumerate, FillsTheRecordOnlyForItemZero) {
    std::uint8_t bytes[sizeof(FXMenuItemRecord) + 4];
    std::memset(bytes, 0xCC, sizeof bytes);
    auto* record = reinterpret_cast<FXMenuItemRecord*>(bytes);
    const std::uint32_t answer = plugin.enumerate(0, GetParam().index, record);
    if (!GetParam().fills) {
        EXPECT_EQ(answer, 0u);
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof bytes, [](std::uint8_t b) { return b == 0xCC; }));
        return;
    }
    EXPECT_EQ(answer, 1u);
    struct Field {
        std::size_t offset;
        const char* text;
    };
    for (Field field :
         {Field{0, "Velk Measure Spacing"}, Field{64, "Applies note spacing without affecting the barlines."},
          Field{128, "Measure Spacing"}}) {
        const std::size_t length = std::strlen(field.text);
        EXPECT_EQ(std::memcmp(bytes + field.offset, field.text, length), 0) << field.text;
        EXPECT_TRUE(std::all_of(bytes + field.offset + length, bytes + field.offset + 64,
                                [](std::uint8_t b) { return b == 0; }))
            << "padding after " << field.text;
    }
    const std::uint8_t words[] = {0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes + 192, words, 4), 0);
    EXPECT_EQ(bytes[196], 0xCC);  // nothing past the record
}

INSTANTIATE_TEST_SUITE_P(Indexes, Enumerate, ::testing::ValuesIn(enumerateCases), CaseName());

TEST_F(EntryPoints, HostEnumeratesExactlyOneItem) {
    const auto items = plugin.Enumerate();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].displayName, "Velk Measure Spacing");
    EXPECT_EQ(items[0].menuText, "Measure Spacing");
    EXPECT_EQ(items[0].itemWord1, 1);
    EXPECT_EQ(items[0].itemWord2, 0);
}

#ifdef _WIN32
// The libraries the loaded module imports from, by the names its import table gives.
std::vector<std::string> ImportedLibraries(HMODULE module) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> names;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        std::string name = reinterpret_cast<const char*>(base + library->Name);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

// A user drops the one file into the host's plug-in folder: it needs no library but Windows'
// own.
TEST_F(EntryPoints, ModuleImportsOnlyWindowsOwnLibraries) {
    const std::vector<std::string> libraries = ImportedLibraries(GetModuleHandleA("measurespacing.fxt"));
    ASSERT_FALSE(libraries.empty());
    for (const std::string& library : libraries)
        EXPECT_TRUE(library == "kernel32.dll" || library == "user32.dll" || library == "msvcrt.dll")
            << library;
}

// Calls an entry point with 32-bit arguments pushed as the host pushes them, the last one first,
// and answers how many bytes of them the entry point took off the stack: all of them under the
// standard calling convention, none under the C one.
using EntryCode = void (*)();

std::uint32_t BytesTakenOffTheStack(EntryCode entry, const std::vector<std::uint32_t>& arguments) {
    std::uint32_t counter = static_cast<std::uint32_t>(arguments.size());
    EntryCode procedure = entry;
    const std::uint32_t* words = arguments.data();
    asm volatile(
        "movl %%esp, %%edi\n\t"  // the stack as it was
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%edx,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl %%esp, %%esi\n\t"  // the stack at the call
        "call *%%eax\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%esi, %%ecx\n\t"
        "movl %%edi, %%esp\n\t"
        : "+c"(counter), "+a"(procedure), "+d"(words)
        :
        : "esi", "edi", "memory", "cc");
    return counter;
}

// The buffers an entry point is handed: the option word, a menu-item record and a selection of
// whole measures, which the plug-in, finding no host services in this program, refuses with an
// alert.
struct EntryArguments {
    std::uint32_t options = 0;
    FXMenuItemRecord item{};
    EREGION selection{0, 1, 1, 0, 0, 1, 1, 0x7FFFFFFF};
};

std::uint32_t Word(void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

struct StackCase {
    const char* name;
    EntryCode (*entry)(const fxhost::PluginModule& plugin);
    std::vector<std::uint32_t> (*arguments)(EntryArguments& buffers);
};

const StackCase stackCases[] = {
    {"Version", [](const fxhost::PluginModule& p) { return reinterpret_cast<EntryCode>(p.version); },
     [](EntryArguments&) { return std::vector<std::uint32_t>{FrameworkVersion}; }},
    {"Init", [](const fxhost::PluginModule& p) { return reinterpret_cast<EntryCode>(p.init); },
     [](EntryArguments& b) {
         return std::vector<std::uint32_t>{0, Word(&b.options)};
     }},
    {"Enumerate", [](const fxhost::PluginModule& p) { return reinterpret_cast<EntryCode>(p.enumerate); },
     [](EntryArguments& b) {
         return std::vector<std::uint32_t>{0, 0, Word(&b.item)};
     }},
    {"Invoke", [](const fxhost::PluginModule& p) { return reinterpret_cast<EntryCode>(p.invoke); },
     [](EntryArguments& b) {
         return std::vector<std::uint32_t>{0, 0, Word(&b.selection), 0};
     }},
    {"Terminate", [](const fxhost::PluginModule& p) { return reinterpret_cast<EntryCode>(p.terminate); },
     [](EntryArguments&) { return std::vector<std::uint32_t>{0}; }},
    {"GetMenuStatus", [](const fxhost::PluginModule& p) { return reinterpret_cast<EntryCode>(p.menuStatus); },
     [](EntryArguments&) { return std::vector<std::uint32_t>{0}; }},
};

void PrintTo(const StackCase& row, std::ostream* out) { *out << row.name; }

class EntryPointStack : public EntryPoints, public ::testing::WithParamInterface<StackCase> {
protected:
    // Answers the invocation's alert, a real message box on Windows.
    fxhost::Host host;
    fxhost::AlertWatcher watcher{host};
};

TEST_P(EntryPointStack, TakesExactlyItsArgumentsOffTheStack) {
    const EntryCode entry = GetParam().entry(plugin);
    ASSERT_NE(entry, nullptr);
    EntryArguments buffers;
    const std::vector<std::uint32_t> arguments = GetParam().arguments(buffers);
    EXPECT_EQ(BytesTakenOffTheStack(entry, arguments), 4 * arguments.size());
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, EntryPointStack, ::testing::ValuesIn(stackCases), CaseName());
#else
// The names the module leaves for the dynamic linker to find: the undefined symbols of its
// dynamic symbol table.
std::vector<std::string> ImportedNames(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (bytes.size() < sizeof(Elf64_Ehdr)) return {};
    auto read = [&bytes](auto& value, std::size_t offset) {
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    };
    Elf64_Ehdr header;
    read(header, 0);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols, strings;
        read(symbols, header.e_shoff + i * sizeof symbols);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        read(strings, header.e_shoff + symbols.sh_link * sizeof strings);
        for (std::size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym symbol;
            read(symbol, symbols.sh_offset + k * sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF && symbol.st_name != 0)
                names.emplace_back(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

// The host calls the plug-in on its one thread: the module starts no thread, takes no lock and
// never waits.
TEST(PluginImports, NoThreadLockOrWaitService) {
    const std::vector<std::string> names = ImportedNames(PluginPath());
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        for (const char* prefix : {"pthread_", "sem_", "thrd_", "mtx_", "cnd_"})
            EXPECT_NE(name.rfind(prefix, 0), 0u) << name;
        for (const char* wait : {"sched_yield", "nanosleep", "clock_nanosleep", "usleep", "sleep"})
            EXPECT_NE(name, wait);
    }
}
#endif

}  // namespace

// The plug-in's entry points linked into this program, to read the global they set.
extern "C" std::uint32_t FXCALL FinaleExtensionVersion(std::uint32_t hostVersion);

TEST(VersionHandshake, KeepsTheHostsVersion) {
    EXPECT_EQ(RunningFinaleVersion, 0x0F000200u);  // before any handshake
    EXPECT_EQ(FinaleExtensionVersion(0x1A2B3C4D), 0x0E000000u);
    EXPECT_EQ(RunningFinaleVersion, 0x1A2B3C4Du);
    SetFinaleFrameworkVersion(FrameworkVersion);
}
