// The plug-in's entry points, on the built plug-in binary loaded as a host loads it, and what
// the binary imports.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <elf.h>
#endif

#include "pluginmodule.h"
#include "testhost.h"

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

#ifndef _WIN32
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
