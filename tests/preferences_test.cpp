// Preference records assembled from the host's 'ot' records: structures field by field,
// arrays record by record, and the conversions both ways.
#include <cstring>

#include "fxpreferences.h"
#include "testhost.h"

namespace {

constexpr std::uint32_t Ot(char a, char b) { return FXTag('o', 't', a, b); }
constexpr std::uint32_t PFPF = FXTag('p', 'f', 'P', 'F');

class Preferences : public HostTest {
protected:
    Preferences() { document = &UseDocument(1); }
    // An 'ot' record of six words under item -2.
    void PutOt(std::uint32_t tag, std::int16_t inci, std::vector<std::int16_t> words,
               std::int16_t item = -2) {
        words.resize(6);
        fxhost::RecordBytes bytes(12);
        std::memcpy(bytes.data(), words.data(), 12);
        document->Store(tag, fxhost::RecordKey::Of(std::uint16_t(item), inci), bytes);
    }
    std::vector<std::int16_t> OtWords(std::uint32_t tag, std::int16_t inci = 0, std::int16_t item = -2) {
        const fxhost::RecordBytes* bytes =
            document->Find(tag, fxhost::RecordKey::Of(std::uint16_t(item), inci));
        std::vector<std::int16_t> words(6);
        if (bytes) std::memcpy(words.data(), bytes->data(), 12);
        return words;
    }
    std::int32_t Load(std::uint32_t tag, std::int16_t keyNumber, void* buffer, std::int32_t* size) {
        fxhost::RecordKey key = fxhost::RecordKey::Of(std::uint16_t(keyNumber));
        return FX_LoadEData(tag, key.bytes.data(), buffer, size, FrameworkVersion);
    }
    std::int32_t Save(std::uint32_t tag, std::int16_t keyNumber, void* buffer, std::int32_t size) {
        fxhost::RecordKey key = fxhost::RecordKey::Of(std::uint16_t(keyNumber));
        return FX_SaveEData(tag, key.bytes.data(), buffer, size, FrameworkVersion);
    }
    std::vector<std::string> Trace(const char* service) {
        std::vector<std::string> lines;
        for (const auto& call : host.CallsOf(service)) lines.push_back(call.text);
        return lines;
    }
    static std::int16_t Word(const std::uint8_t* buffer, int offset) {
        std::int16_t value;
        std::memcpy(&value, buffer + offset, 2);
        return value;
    }
    static std::int32_t Long(const std::uint8_t* buffer, int offset) {
        std::int32_t value;
        std::memcpy(&value, buffer + offset, 4);
        return value;
    }
    fxhost::Document* document;
};

TEST_F(Preferences, PageFormatWithKeyZeroIsTheMappedStructure) {
    PutOt(Ot('1', '4'), 0, {0x0001, -0x8000});
    PutOt(Ot('3', '9'), 0, {0, 0, 77});
    std::uint8_t buffer[48];
    std::memset(buffer, 0xEE, sizeof buffer);
    std::int32_t size = sizeof buffer;
    EXPECT_EQ(Load(PFPF, 0, buffer, &size), 1);
    EXPECT_EQ(size, 48);
    EXPECT_EQ(Long(buffer, 0), 0x00018000);  // two words, the first one high
    EXPECT_EQ(Word(buffer, 8), 77);
    EXPECT_EQ(Word(buffer, 46), 0);  // a source record the host lacks maps to zeros
    const auto loads = Trace("FX_LoadEData");
    for (const std::string& line : loads) EXPECT_EQ(line.find("'pfPF'"), std::string::npos) << line;
    // Fields that share a source record are filled from one load.
    EXPECT_EQ(std::count(loads.begin(), loads.end(), "FX_LoadEData 'ot16' 65534 0"), 1);
}

TEST_F(Preferences, PageFormatWithKeyOneIsAnArrayOfFourRecords) {
    for (std::int16_t inci = 0; inci < 4; ++inci) PutOt(Ot('7', '7'), inci, {std::int16_t(10 + inci)});
    std::uint8_t buffer[48] = {};
    std::int32_t size = sizeof buffer;
    EXPECT_EQ(Load(PFPF, 1, buffer, &size), 1);
    EXPECT_EQ(size, 48);
    for (int inci = 0; inci < 4; ++inci) EXPECT_EQ(Word(buffer, 12 * inci), 10 + inci);
    EXPECT_EQ(Trace("FX_LoadEData").back(), "FX_LoadEData 'ot77' 65534 3");
}

TEST_F(Preferences, UnmappedKeyNumbersGoToTheHost) {
    std::uint8_t buffer[48];
    std::int32_t size = sizeof buffer;
    Load(PFPF, 2, buffer, &size);
    Load(FXTag('p', 'f', 'G', 'b'), 5, buffer, &size);
    EXPECT_EQ(Trace("FX_LoadEData"),
              (std::vector<std::string>{"FX_LoadEData 'pfPF' 2 0", "FX_LoadEData 'pfGb' 5 0"}));
}

TEST_F(Preferences, KeyNumberPicksTheIncidenceOfSomeArrays) {
    PutOt(Ot('9', '8'), 2, {42});
    std::uint8_t buffer[12] = {};
    std::int32_t size = sizeof buffer;
    EXPECT_EQ(Load(FXTag('p', 'f', 'G', 'b'), 3, buffer, &size), 1);
    EXPECT_EQ(Word(buffer, 0), 42);
    EXPECT_EQ(Trace("FX_LoadEData"), std::vector<std::string>{"FX_LoadEData 'ot98' 65534 2"});
}

TEST_F(Preferences, LoadsWithoutABufferReportTheSize) {
    std::int32_t size = 0;
    EXPECT_EQ(Load(FXTag('p', 'f', 'M', 'S'), 0, nullptr, &size), 1);
    EXPECT_EQ(size, 104);
    EXPECT_EQ(Load(FXTag('p', 'f', 'G', 'G'), 0, nullptr, &size), 1);
    EXPECT_EQ(size, 132);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Preferences, TooSmallACapacityIsRefusedUntouched) {
    std::uint8_t buffer[104];
    std::memset(buffer, 0xEE, sizeof buffer);
    std::int32_t size = 11;
    EXPECT_EQ(Load(FXTag('p', 'f', 'N', 'D'), 0, buffer, &size), 0);  // one 12-byte record
    size = 103;
    EXPECT_EQ(Load(FXTag('p', 'f', 'M', 'S'), 0, buffer, &size), 0);  // the 104-byte structure
    EXPECT_EQ(size, 103);
    EXPECT_TRUE(std::all_of(buffer, buffer + sizeof buffer, [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Preferences, StructureSaveNeedsTheWholeStructure) {
    std::uint8_t buffer[44] = {1, 2, 3, 4};
    // Playback: seven fields of 14 bytes.
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'L'), 0, buffer, 13), 0);
    // Piano braces: eleven 4-byte fields; 30 bytes hold twice the field count but not all 44.
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'B'), 0, buffer, 30), 0);
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(document->RecordCount(), fxhost::GenerateDocument(1).RecordCount());
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'L'), 0, buffer, 14), 1);
}

TEST_F(Preferences, UnchangedStructureWritesNoSourceRecord) {
    PutOt(Ot('1', '3'), 0, {0, 5});
    std::uint8_t buffer[14] = {};
    std::int32_t size = sizeof buffer;
    ASSERT_EQ(Load(FXTag('p', 'f', 'P', 'L'), 0, buffer, &size), 1);
    host.ClearCalls();
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'L'), 0, buffer, 14), 1);
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());

    const std::int16_t changed = 9;
    std::memcpy(buffer, &changed, 2);  // offset 0: ot13 w1
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'L'), 0, buffer, 14), 1);
    EXPECT_EQ(Trace("FX_SaveEData"), std::vector<std::string>{"FX_SaveEData 'ot13' 65534 0"});
    EXPECT_EQ(OtWords(Ot('1', '3')), (std::vector<std::int16_t>{0, 9, 0, 0, 0, 0}));
}

TEST_F(Preferences, NotFieldsInvertBothWays) {
    PutOt(Ot('3', '6'), 0, {0, 0});  // MiscDoc offset 12: ot36 w1, inverted
    std::uint8_t buffer[104] = {};
    std::int32_t size = sizeof buffer;
    ASSERT_EQ(Load(FXTag('p', 'f', 'M', 'S'), 0, buffer, &size), 1);
    EXPECT_EQ(Word(buffer, 12), 1);
    const std::int16_t off = 0;
    std::memcpy(buffer + 12, &off, 2);
    ASSERT_EQ(Save(FXTag('p', 'f', 'M', 'S'), 0, buffer, 104), 1);
    EXPECT_EQ(OtWords(Ot('3', '6'))[1], 1);
}

TEST_F(Preferences, LowByteFieldsWidenAndNarrow) {
    PutOt(Ot('1', '2'), 0, {0, 0, 0, 0, 0, -56});  // SmartShape offset 28: ot12 w5, low byte
    std::uint8_t buffer[96] = {};
    std::int32_t size = sizeof buffer;
    ASSERT_EQ(Load(FXTag('p', 'f', 'S', 'S'), 0, buffer, &size), 1);
    EXPECT_EQ(Word(buffer, 28), 200);
    PutOt(Ot('1', '2'), 0, {});
    ASSERT_EQ(Save(FXTag('p', 'f', 'S', 'S'), 0, buffer, 96), 1);
    EXPECT_EQ(OtWords(Ot('1', '2'))[5], -56);
}

TEST_F(Preferences, ArraysSaveRecordByRecord) {
    std::uint8_t buffer[24];
    for (int i = 0; i < 24; ++i) buffer[i] = std::uint8_t(i);
    EXPECT_EQ(Save(FXTag('p', 'f', 'M', 'M'), 0, buffer, 23), 0);
    EXPECT_EQ(Save(FXTag('p', 'f', 'M', 'M'), 0, buffer, 24), 1);
    EXPECT_EQ(Trace("FX_SaveEData"),
              (std::vector<std::string>{"FX_SaveEData 'ot25' 65534 0", "FX_SaveEData 'ot25' 65534 1"}));
    EXPECT_EQ(OtWords(Ot('2', '5'), 1)[0], 0x0D0C);
}

TEST(PreferenceMaps, FieldsCoverEachStructureExactlyOnce) {
    const std::pair<std::uint32_t, int> structures[] = {
        {PFPF, 48},       {0x70664558, 50},  {0x7066504C, 14}, {0x70665353, 96}, {0x70665042, 44},
        {0x70665250, 40}, {0x70664D53, 104}, {0x70665349, 54}, {0x70664450, 76},
    };
    for (auto [tag, bytes] : structures) {
        PREFERENCE_LOCATION_MAPRECORD* table = nullptr;
        std::int16_t count = 0;
        ASSERT_TRUE(mapPrefStruct(tag, 0, &table, &count)) << QuotedTag(tag);
        std::vector<int> covered(std::size_t(bytes), 0);
        for (int i = 0; i < count; ++i) {
            ASSERT_LE(table[i].prefOffset + table[i].fieldSize, bytes) << QuotedTag(tag) << " field " << i;
            for (int b = 0; b < table[i].fieldSize; ++b) ++covered[std::size_t(table[i].prefOffset + b)];
        }
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }))
            << QuotedTag(tag);
    }
}

TEST(PreferenceMaps, LookupsAnswerAsDocumented) {
    PREFERENCE_LOCATION_MAPRECORD* table = reinterpret_cast<PREFERENCE_LOCATION_MAPRECORD*>(1);
    std::int16_t count = 7;
    EXPECT_FALSE(mapPrefStruct(PFPF, 1, &table, &count));
    EXPECT_EQ(count, 7);  // left as it was
    EXPECT_FALSE(mapPrefStruct(FXTag('S', 'O', 'M', 'S'), 0, &table, &count));
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0);

    fxulong source = 1;
    std::int16_t records = 9, first = 9;
    mapPrefTag(FXTag('p', 'f', 'S', 'N'), 128, &source, &records, &first);
    EXPECT_EQ(source, Ot('4', '0'));
    EXPECT_EQ(first, 127);
    mapPrefTag(FXTag('p', 'f', 'S', 'N'), 129, &source, &records, &first);
    EXPECT_EQ(source, 0u);
    EXPECT_EQ(records, 0);
}

TEST(PreferenceMaps, ConversionsJoinAndSplitWords) {
    EXPECT_EQ(makePrefsFourbyte(1, -1, MAP_HIGH_FIRST), 0x0001FFFF);
    EXPECT_EQ(makePrefsFourbyte(1, -1, MAP_LOW_FIRST), std::int32_t(0xFFFF0001));
    EXPECT_EQ(makePrefsFourbyte(1, 2, MAP_COPY), 0);
    std::int16_t a = 5, b = 5;
    makePrefsTwobytes(std::int32_t(0xFFFE0003), &a, &b, MAP_HIGH_FIRST);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 3);
    makePrefsTwobytes(std::int32_t(0xFFFE0003), &a, &b, MAP_LOW_FIRST);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, -2);
    makePrefsTwobytes(7, &a, &b, MAP_NOT);
    EXPECT_EQ(a, 3);
}

}  // namespace
