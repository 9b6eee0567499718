// Preference records assembled from the host's 'ot' records: structures field by field,
// arrays record by record, and the conversions both ways.
#include <cstddef>
#include <cstring>
#include <vector>

#include "pdk/fxpreferences.h"
#include "tests/testhost.h"

namespace {

// Drives preference loads and saves through FX_LoadEData and FX_SaveEData and checks how each 'pf'
// tag is built from six-word 'ot' records under item -2. The fixture plants source records with
// PutOt, calls Load or Save with a key number, then reads the results from a byte buffer, from
// OtWords or from the host's call trace. Golden cases swap the host's load for one that computes
// its words, so that each expected byte can be traced to one source word. The last tests call the
// mapping and conversion functions directly, without the fixture.
constexpr std::uint32_t Ot(char a, char b) { return FXTag('o', 't', a, b); }
constexpr std::uint32_t PFPF = FXTag('p', 'f', 'P', 'F');

class Preferences : public HostTest {
protected:
    // The document belongs to the host fixture. The pointer kept here lets helpers plant and
    // inspect records without going through the services under test, so they leave no entries in
    // the call trace.
    Preferences() { document = &UseDocument(1); }
    // An 'ot' record of six words under item -2.
    void PutOt(std::uint32_t tag, std::int16_t inci, std::vector<std::int16_t> words,
               std::int16_t item = -2) {
        // A short list is filled up with zeros and a longer one is cut, so the 12-byte copy below
        // stays inside the vector: {0, 5} becomes 0, 5, 0, 0, 0, 0.
        words.resize(6);
        fxhost::RecordBytes bytes(12);
        std::memcpy(bytes.data(), words.data(), 12);
        // The cast turns item -2 into 65534, which is the number the call traces show for these
        // records.
        document->Store(tag, fxhost::RecordKey::Of(std::uint16_t(item), inci), bytes);
    }
    // Reads the stored record directly from the document. A missing record gives six zeros, just
    // as a record of zeros does, so this helper alone can't prove that a record exists.
    std::vector<std::int16_t> OtWords(std::uint32_t tag, std::int16_t inci = 0, std::int16_t item = -2) {
        const fxhost::RecordBytes* bytes =
            document->Find(tag, fxhost::RecordKey::Of(std::uint16_t(item), inci));
        std::vector<std::int16_t> words(6);
        if (bytes) std::memcpy(words.data(), bytes->data(), 12);
        return words;
    }
    // The key number travels as the key's item. `size` works both ways: it holds the buffer's
    // capacity on entry and, after a successful load in these tests, the size of the preference.
    std::int32_t Load(std::uint32_t tag, std::int16_t keyNumber, void* buffer, std::int32_t* size) {
        fxhost::RecordKey key = fxhost::RecordKey::Of(std::uint16_t(keyNumber));
        return FX_LoadEData(tag, key.bytes.data(), buffer, size, FrameworkVersion);
    }
    // Unlike Load, this takes the size by value, so a save has only its return value, the host's
    // trace and the stored records to judge it by.
    std::int32_t Save(std::uint32_t tag, std::int16_t keyNumber, void* buffer, std::int32_t size) {
        fxhost::RecordKey key = fxhost::RecordKey::Of(std::uint16_t(keyNumber));
        return FX_SaveEData(tag, key.bytes.data(), buffer, size, FrameworkVersion);
    }
    // Keeps the order of the calls, which is what lets tests check record sequences and the last
    // record loaded. Each line reads as service, quoted tag, item and incidence.
    std::vector<std::string> Trace(const char* service) {
        std::vector<std::string> lines;
        for (const auto& call : host.CallsOf(service)) lines.push_back(call.text);
        return lines;
    }
    // Copies the bytes because a field may stand at an offset that is not aligned for its type.
    // The result is signed, so a field of 0xFFFE reads as -2.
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

// Key number 0 selects the structure, whose fields come from several 'ot' records, and key number
// 1 selects an array under the same tag.
TEST_F(Preferences, PageFormatWithKeyZeroIsTheMappedStructure) {
    PutOt(Ot('1', '4'), 0, {0x0001, -0x8000});
    PutOt(Ot('3', '9'), 0, {0, 0, 77});
    std::uint8_t buffer[48];
    // The fill makes written zeros visible: the word at offset 46 can read 0 only if the load
    // stored it there.
    std::memset(buffer, 0xEE, sizeof buffer);
    std::int32_t size = sizeof buffer;
    EXPECT_EQ(Load(PFPF, 0, buffer, &size), 1);
    EXPECT_EQ(size, 48);
    // The second word, -0x8000, has its top bit set. Joined without sign extension, 0x0001 and
    // 0x8000 give 0x00018000; an extended low word would spoil the upper half.
    EXPECT_EQ(Long(buffer, 0), 0x00018000);  // two words, the first one high
    EXPECT_EQ(Word(buffer, 8), 77);
    EXPECT_EQ(Word(buffer, 46), 0);  // a source record the host lacks maps to zeros
    const auto loads = Trace("FX_LoadEData");
    // The host must not be asked for the 'pf' tag itself once the map has answered for it.
    for (const std::string& line : loads) EXPECT_EQ(line.find("'pfPF'"), std::string::npos) << line;
    // Fields that share a source record are filled from one load.
    EXPECT_EQ(std::count(loads.begin(), loads.end(), "FX_LoadEData 'ot16' 65534 0"), 1);
}

// An array is its source records end to end, with none of the field conversions. Incidence n fills
// the 12 bytes from 12 * n, so the first words 10, 11, 12 and 13 land at offsets 0, 12, 24 and 36.
TEST_F(Preferences, PageFormatWithKeyOneIsAnArrayOfFourRecords) {
    for (std::int16_t inci = 0; inci < 4; ++inci) PutOt(Ot('7', '7'), inci, {std::int16_t(10 + inci)});
    std::uint8_t buffer[48] = {};
    std::int32_t size = sizeof buffer;
    EXPECT_EQ(Load(PFPF, 1, buffer, &size), 1);
    EXPECT_EQ(size, 48);
    for (int inci = 0; inci < 4; ++inci) EXPECT_EQ(Word(buffer, 12 * inci), 10 + inci);
    // The last load names incidence 3, so the array stops after its fourth record.
    EXPECT_EQ(Trace("FX_LoadEData").back(), "FX_LoadEData 'ot77' 65534 3");
}

// A key number outside the map is no error: the request reaches the host with its own tag and key
// number, and no 'ot' record is loaded. 'pfPF' is mapped for 0 and 1, 'pfGb' for 1 to 4.
TEST_F(Preferences, UnmappedKeyNumbersGoToTheHost) {
    std::uint8_t buffer[48];
    std::int32_t size = sizeof buffer;
    Load(PFPF, 2, buffer, &size);
    Load(FXTag('p', 'f', 'G', 'b'), 5, buffer, &size);
    EXPECT_EQ(Trace("FX_LoadEData"),
              (std::vector<std::string>{"FX_LoadEData 'pfPF' 2 0", "FX_LoadEData 'pfGb' 5 0"}));
}

// Here the key number is counted from one and the incidence from zero, so key 3 loads incidence 2.
// The result is that single 12-byte record, not the records before it.
TEST_F(Preferences, KeyNumberPicksTheIncidenceOfSomeArrays) {
    PutOt(Ot('9', '8'), 2, {42});
    std::uint8_t buffer[12] = {};
    std::int32_t size = sizeof buffer;
    EXPECT_EQ(Load(FXTag('p', 'f', 'G', 'b'), 3, buffer, &size), 1);
    EXPECT_EQ(Word(buffer, 0), 42);
    EXPECT_EQ(Trace("FX_LoadEData"), std::vector<std::string>{"FX_LoadEData 'ot98' 65534 2"});
}

// With a null buffer the size comes from the maps alone, so the host sees no call. 'pfGG' shows
// the sum for an array: 11 records of 12 bytes are 132. The capacity of 0 passed in does not cause
// a refusal.
TEST_F(Preferences, LoadsWithoutABufferReportTheSize) {
    std::int32_t size = 0;
    EXPECT_EQ(Load(FXTag('p', 'f', 'M', 'S'), 0, nullptr, &size), 1);
    EXPECT_EQ(size, 104);
    EXPECT_EQ(Load(FXTag('p', 'f', 'G', 'G'), 0, nullptr, &size), 1);
    EXPECT_EQ(size, 132);
    EXPECT_TRUE(host.Calls().empty());
}

// The capacity is checked before anything else happens: one byte short gives 0, with the buffer,
// the caller's size and the host all left alone. Both kinds are tried, an array of one record and
// a structure.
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

// A save that is too short must be refused as a whole, before the host is called, since writing
// some of the fields would leave the source records half changed.
TEST_F(Preferences, StructureSaveNeedsTheWholeStructure) {
    std::uint8_t buffer[44] = {1, 2, 3, 4};
    // Playback: seven fields of 14 bytes.
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'L'), 0, buffer, 13), 0);
    // Piano braces: eleven 4-byte fields; 30 bytes hold twice the field count but not all 44.
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'B'), 0, buffer, 30), 0);
    EXPECT_TRUE(host.Calls().empty());
    // A freshly generated document with the same argument serves as the reference, so a record
    // added by a refused save would show in the count.
    EXPECT_EQ(document->RecordCount(), fxhost::GenerateDocument(1).RecordCount());
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'L'), 0, buffer, 14), 1);
}

// A save compares by source record: a record whose words stay the same is not written, and one
// changed field writes just the record it lives in.
TEST_F(Preferences, UnchangedStructureWritesNoSourceRecord) {
    PutOt(Ot('1', '3'), 0, {0, 5});
    std::uint8_t buffer[14] = {};
    std::int32_t size = sizeof buffer;
    ASSERT_EQ(Load(FXTag('p', 'f', 'P', 'L'), 0, buffer, &size), 1);
    // The load above made calls too, so the log is emptied to leave just what the save does.
    host.ClearCalls();
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'L'), 0, buffer, 14), 1);
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());

    const std::int16_t changed = 9;
    std::memcpy(buffer, &changed, 2);  // offset 0: ot13 w1
    EXPECT_EQ(Save(FXTag('p', 'f', 'P', 'L'), 0, buffer, 14), 1);
    EXPECT_EQ(Trace("FX_SaveEData"), std::vector<std::string>{"FX_SaveEData 'ot13' 65534 0"});
    // Word 1 goes from 5 to 9 and the other five words keep their values, so the save merges the
    // field into the existing record.
    EXPECT_EQ(OtWords(Ot('1', '3')), (std::vector<std::int16_t>{0, 9, 0, 0, 0, 0}));
}

// A negated field swaps 0 and 1 in each direction: the stored 0 loads as 1, and saving 0 stores 1.
// Loading the whole structure first gives the save real values for the fields it is not meant to
// change.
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

// Loading takes the low byte as unsigned, saving stores it as signed. The word -56 is 0xFFC8, its
// low byte 0xC8 loads as 200, and 200 is saved as -56 again.
TEST_F(Preferences, LowByteFieldsWidenAndNarrow) {
    PutOt(Ot('1', '2'), 0, {0, 0, 0, 0, 0, -56});  // SmartShape offset 28: ot12 w5, low byte
    std::uint8_t buffer[96] = {};
    std::int32_t size = sizeof buffer;
    ASSERT_EQ(Load(FXTag('p', 'f', 'S', 'S'), 0, buffer, &size), 1);
    EXPECT_EQ(Word(buffer, 28), 200);
    // Clearing the record first means the -56 found below must come from the save and can't be
    // left over from the setup.
    PutOt(Ot('1', '2'), 0, {});
    ASSERT_EQ(Save(FXTag('p', 'f', 'S', 'S'), 0, buffer, 96), 1);
    EXPECT_EQ(OtWords(Ot('1', '2'))[5], -56);
}

// Two records of 12 bytes need 24, so 23 is refused outright. The trace proves that the refused
// save did not write even the first record, which would have fitted.
TEST_F(Preferences, ArraysSaveRecordByRecord) {
    std::uint8_t buffer[24];
    for (int i = 0; i < 24; ++i) buffer[i] = std::uint8_t(i);
    EXPECT_EQ(Save(FXTag('p', 'f', 'M', 'M'), 0, buffer, 23), 0);
    EXPECT_EQ(Save(FXTag('p', 'f', 'M', 'M'), 0, buffer, 24), 1);
    EXPECT_EQ(Trace("FX_SaveEData"),
              (std::vector<std::string>{"FX_SaveEData 'ot25' 65534 0", "FX_SaveEData 'ot25' 65534 1"}));
    // The second record starts at byte 12 of the buffer, so its first word is made of the bytes
    // 0x0C and 0x0D, low byte first.
    EXPECT_EQ(OtWords(Ot('2', '5'), 1)[0], 0x0D0C);
}

// ---- Golden structures ----

// Word w of the 'ot' record whose tag ends in the characters c3 and c4, under that item and
// incidence. Every word a structure reads is distinct, and so is the low byte of every word a
// field takes only the low byte of. The one word a field negates, 'ot36' word 1, is 0, so that
// this field reads 1 where any other word would read 0.
std::uint16_t SourceWord(int c3, int c4, int item, int inci, int w) {
    if (c3 == '3' && c4 == '6' && item == -2 && inci == 0 && w == 1) return 0;
    // For 'ot39' word 2 under item -2 and incidence 0 this sums to 663 + 1767 + 82 + 0 - 6 = 2506,
    // whose low byte is 0xCA. Masking also brings sums with a negative item into the range of a
    // byte.
    const int low = (c3 * 13 + c4 * 31 + w * 41 + inci * 17 + item * 3) & 0xFF;
    // For the same word the sum is 1581 + 741 + 6 + 0 - 34 + 64 = 2358, giving 0x36. The word is
    // then 0x36CA, which stands as 0xCA, 0x36 at offset 8 of the PageFormat bytes.
    const int high = (c3 * 31 + c4 * 13 + w * 3 + inci * 41 + item * 17 + 0x40) & 0xFF;
    return std::uint16_t(low | high << 8);
}

// A host that holds every 'ot' record, under any key, with the words above, and nothing else.
fxword FXCALL LoadSourceWords(fxword tag, fxword key, fxword buffer, fxword size, fxword) {
    // The upper half of the tag must spell 'ot'. Refusing other tags makes a golden case fail if
    // its load falls through to the host with the 'pf' tag.
    if ((tag >> 16) != 0x6F74 || !key || !buffer) return 0;
    std::int16_t item, inci;
    // A key starts with the item and then the incidence, two bytes each. Both are read as signed,
    // so that item 65534 becomes the -2 that SourceWord tests for.
    std::memcpy(&item, reinterpret_cast<const void*>(key), 2);
    std::memcpy(&inci, reinterpret_cast<const std::uint8_t*>(key) + 2, 2);
    std::uint16_t words[6];
    // The last two characters of the tag are its two low bytes, with the third character in the
    // higher one.
    for (int w = 0; w < 6; ++w) words[w] = SourceWord(int((tag >> 8) & 0xFF), int(tag & 0xFF), item, inci, w);
    std::memcpy(reinterpret_cast<void*>(buffer), words, sizeof words);
    *reinterpret_cast<std::int32_t*>(size) = sizeof words;
    return 1;
}

struct GoldenCase {
    const char* name;
    std::uint32_t tag;
    // Its length is also the size the load has to report.
    std::vector<std::uint8_t> bytes;
};

// Each structure as its fields lay out the source words: 2-byte fields little-endian, 4-byte
// fields with the first word high, negated and low-byte fields converted.
const GoldenCase goldenCases[] = {
    {"PageFormat",
     FXTag('p', 'f', 'P', 'F'),
     {
         0xEC, 0xB4, 0xC3, 0xB1, 0x5D, 0xC7, 0x34, 0xC4, 0xCA, 0x36, 0x01, 0xCB, 0x2A, 0xCE, 0x53, 0xD1,
         0x7C, 0xD4, 0x78, 0x78, 0xA1, 0x7B, 0xCA, 0x7E, 0xF3, 0x81, 0x20, 0xD8, 0x49, 0xDB, 0x9B, 0xE1,
         0x72, 0xDE, 0xFD, 0x77, 0x1C, 0x84, 0x71, 0xB3, 0x48, 0xB0, 0x45, 0x87, 0x97, 0x85, 0xC0, 0x88,
     }},
    {"Extract",
     FXTag('p', 'f', 'E', 'X'),
     {
         0xDB, 0x39, 0x04, 0x3C, 0x2D, 0x3F, 0x56, 0x42, 0x7F, 0x45, 0xC3, 0x5F, 0xEC, 0x62, 0x15, 0x65, 0x3E,
         0x68, 0x67, 0x6B, 0x90, 0x6E, 0xD4, 0x88, 0xFD, 0x8B, 0x26, 0x8E, 0x4F, 0x91, 0x78, 0x94, 0xA1, 0x97,
         0xE5, 0xB1, 0x0E, 0xB4, 0x37, 0xB7, 0x60, 0xBA, 0xF6, 0xDA, 0x1F, 0xDD, 0x89, 0xBD, 0xB2, 0xC0,
     }},
    {"Playback",
     FXTag('p', 'f', 'P', 'L'),
     {
         0xCD,
         0xA7,
         0xF3,
         0x39,
         0x1B,
         0x09,
         0xE8,
         0x18,
         0x3A,
         0x16,
         0x63,
         0x19,
         0x8C,
         0x1C,
     }},
    {"SmartShape",
     FXTag('p', 'f', 'S', 'S'),
     {
         0xED, 0x8F, 0x16, 0x92, 0x3F, 0x95, 0x68, 0x98, 0x86, 0x2A, 0xAF, 0x2D, 0x2D, 0x47, 0x2A, 0x36,
         0xB2, 0x3E, 0x89, 0x3B, 0x04, 0x44, 0xDB, 0x41, 0xD8, 0x30, 0x53, 0x39, 0x52, 0x00, 0x33, 0x00,
         0x43, 0x00, 0x6C, 0x00, 0xF1, 0x00, 0x1A, 0x00, 0x67, 0x15, 0xA5, 0x2F, 0x3E, 0x12, 0x7C, 0x2C,
         0x1F, 0x05, 0xE9, 0x49, 0x12, 0x4C, 0x3B, 0x4F, 0x64, 0x52, 0xC3, 0x09, 0x9A, 0x06, 0x15, 0x0F,
         0xEC, 0x0C, 0x2A, 0x26, 0xD8, 0x20, 0x01, 0x23, 0x35, 0x9F, 0x0C, 0x9C, 0x53, 0x29, 0x48, 0x08,
         0x7B, 0xF9, 0xA4, 0xFC, 0xCD, 0xFF, 0xF6, 0x02, 0x99, 0xF9, 0xC2, 0xFC, 0xEB, 0xFF, 0x14, 0x02,
     }},
    {"PianoBrace",
     FXTag('p', 'f', 'P', 'B'),
     {
         0x9E, 0x62, 0x75, 0x5F, 0x03, 0x21, 0xDA, 0x1E, 0xF0, 0x68, 0xC7, 0x65, 0x55, 0x27, 0x2C,
         0x24, 0xD0, 0x28, 0xA7, 0x25, 0x22, 0x2E, 0xF9, 0x2B, 0x74, 0x34, 0x4B, 0x31, 0xB1, 0x1B,
         0x88, 0x18, 0x7F, 0x55, 0x56, 0x52, 0x84, 0x24, 0x5B, 0x21, 0xD6, 0x2A, 0xAD, 0x27,
     }},
    {"Repeat",
     FXTag('p', 'f', 'R', 'P'),
     {
         0x95, 0x37, 0xBE, 0x3A, 0xE7, 0x3D, 0x10, 0x40, 0x39, 0x43, 0x62, 0x46, 0xB4, 0x44,
         0xDD, 0x47, 0x06, 0x4A, 0x2F, 0x4D, 0x58, 0x50, 0x81, 0x53, 0x50, 0xA8, 0xD3, 0x51,
         0xA1, 0x8B, 0xFC, 0x54, 0x25, 0x57, 0x4E, 0x5A, 0x77, 0x5D, 0xA0, 0x60,
     }},
    {"MiscDoc",
     FXTag('p', 'f', 'M', 'S'),
     {
         0xBF, 0x15, 0x3B, 0x91, 0x64, 0x94, 0x1E, 0xE2, 0x6D, 0x0F, 0x96, 0x12, 0x01, 0x00, 0x8D,
         0xE7, 0xB6, 0xEA, 0x54, 0x9C, 0x56, 0xFA, 0x59, 0x6B, 0xF6, 0xAA, 0x86, 0xCA, 0x2D, 0xF7,
         0xD1, 0x03, 0x8E, 0x1A, 0x7F, 0xFD, 0xD7, 0x9D, 0x00, 0xA0, 0xAE, 0x9A, 0xD8, 0x3C, 0xDA,
         0xC6, 0xB0, 0xF8, 0xD9, 0xFB, 0x4D, 0xD7, 0x02, 0x00, 0x2B, 0x00, 0x65, 0x17, 0x79, 0xAB,
         0xA2, 0xAE, 0xA4, 0xA4, 0x5A, 0xF6, 0x29, 0xA3, 0x82, 0x6E, 0xB0, 0xA8, 0xF3, 0x91, 0x5E,
         0xA2, 0xCA, 0x8E, 0xED, 0xE7, 0x55, 0xCF, 0xCE, 0xDA, 0xEF, 0x35, 0xC6, 0x32, 0x41, 0x3B,
         0x18, 0x38, 0xAF, 0x39, 0xDF, 0xED, 0x42, 0x1C, 0x19, 0x19, 0x1C, 0x94, 0xD5, 0x1F,
     }},
    {"Size",
     FXTag('p', 'f', 'S', 'I'),
     {
         0xB3, 0x79, 0x17, 0x6D, 0xFB, 0x89, 0xD2, 0x86, 0x93, 0x41, 0x6A, 0x3E, 0x12, 0x8E,
         0xB1, 0xC3, 0x15, 0xB7, 0x2D, 0x4F, 0xA8, 0x00, 0x40, 0x70, 0x92, 0x6E, 0xBB, 0x71,
         0xAB, 0x71, 0xE4, 0x74, 0xD4, 0x74, 0xB1, 0xD3, 0x88, 0xD0, 0xF8, 0xA8, 0x21, 0xAB,
         0xE9, 0x8B, 0xC5, 0xAF, 0xD1, 0x5B, 0x03, 0xD9, 0xDA, 0xD6, 0x9F, 0x8D,
     }},
    {"Distance",
     FXTag('p', 'f', 'D', 'P'),
     {
         0xEE, 0xB2, 0x40, 0xB8, 0x0D, 0x77, 0x36, 0x7A, 0xBB, 0xB9, 0xE4, 0xBC, 0x0D, 0xBF, 0xDC, 0x7C,
         0x05, 0x7F, 0x4D, 0x8F, 0x24, 0x8C, 0x7D, 0x9F, 0xA6, 0xA2, 0x1F, 0xAD, 0x5E, 0xF2, 0x87, 0xF5,
         0x80, 0x80, 0x9C, 0xAC, 0xA9, 0x83, 0x73, 0xA9, 0xFA, 0x06, 0x3F, 0xE5, 0x91, 0xEB, 0x68, 0xE8,
         0x17, 0xB5, 0x78, 0x30, 0xA1, 0x33, 0x4C, 0x5C, 0x23, 0x59, 0x8A, 0x76, 0x0C, 0xF4, 0x61, 0x73,
         0xBA, 0xEE, 0xE3, 0xF1, 0x67, 0xBD, 0x90, 0xC0, 0xB2, 0x36, 0x26, 0x7A,
     }},
};

class GoldenStructures : public Preferences, public ::testing::WithParamInterface<GoldenCase> {};

// Checks the complete layout of a structure at once. A wrong source word, offset, word order or
// conversion changes at least one byte, because the source words are distinct.
TEST_P(GoldenStructures, LayOutTheirSourceWords) {
    host.Implement("FX_LoadEData", AsProc(&LoadSourceWords));
    const std::vector<std::uint8_t>& expected = GetParam().bytes;
    // The buffer is four bytes larger than the structure, so the load must report the structure's
    // own size instead of echoing the capacity, and the byte just past the end must keep its 0xEE.
    std::vector<std::uint8_t> buffer(expected.size() + 4, 0xEE);
    std::int32_t size = std::int32_t(buffer.size());
    EXPECT_EQ(Load(GetParam().tag, 0, buffer.data(), &size), 1);
    EXPECT_EQ(size, std::int32_t(expected.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + std::ptrdiff_t(expected.size())),
              expected);
    EXPECT_EQ(buffer[expected.size()], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(PreferenceMaps, GoldenStructures, ::testing::ValuesIn(goldenCases), CaseName());

// ---- Arrays ----

struct ArrayCase {
    const char* name;
    std::uint32_t tag;
    std::int16_t keyNumber;
    // Where this is 0, the other two expected values are 0 as well.
    std::uint32_t sourceTag;  // 0: no array
    std::int16_t records;
    // Where the key number picks the record, this is the key number less one, as in 4 giving 3 for
    // the last 'Gb' key. Elsewhere it is 0.
    std::int16_t firstIncidence;
};

constexpr std::uint32_t Pf(char a, char b) { return FXTag('p', 'f', a, b); }

// Rows pair the edges of each key range with the first key outside it. Odd key numbers such as -7,
// 9 and 32767 show arrays that ignore the key. Case matters in the tags: 'Sl' is an array while
// 'SL' is not, and 'GD' and 'Gd' read different records.
const ArrayCase arrayCases[] = {
    {"PageFormatKeyOne", Pf('P', 'F'), 1, Ot('7', '7'), 4, 0},
    {"PageFormatKeyZero", Pf('P', 'F'), 0, 0, 0, 0},
    {"PageFormatKeyTwo", Pf('P', 'F'), 2, 0, 0, 0},
    {"Gd", Pf('G', 'd'), -7, Ot('8', '0'), 1, 0},
    {"GG", Pf('G', 'G'), 3, Ot('8', '8'), 11, 0},
    {"GbFirstKey", Pf('G', 'b'), 1, Ot('9', '8'), 1, 0},
    {"GbLastKey", Pf('G', 'b'), 4, Ot('9', '8'), 1, 3},
    {"GbBelowTheKeys", Pf('G', 'b'), 0, 0, 0, 0},
    {"GbAboveTheKeys", Pf('G', 'b'), 5, 0, 0, 0},
    {"TC", Pf('T', 'C'), 0, Ot('8', '6'), 5, 0},
    {"SNFirstKey", Pf('S', 'N'), 1, Ot('4', '0'), 1, 0},
    {"SNBelowTheKeys", Pf('S', 'N'), 0, 0, 0, 0},
    {"SP", Pf('S', 'P'), 9, Ot('9', '4'), 3, 0},
    {"SlFirstKey", Pf('S', 'l'), 1, Ot('2', '6'), 1, 0},
    {"SlLastKey", Pf('S', 'l'), 15, Ot('2', '6'), 1, 14},
    {"SlAboveTheKeys", Pf('S', 'l'), 16, 0, 0, 0},
    {"SLIsNoArray", Pf('S', 'L'), 1, 0, 0, 0},
    {"MM", Pf('M', 'M'), -1, Ot('2', '5'), 2, 0},
    {"GsKeyOne", Pf('G', 's'), 1, Ot('9', '1'), 1, 0},
    {"GsKeyTwo", Pf('G', 's'), 2, 0, 0, 0},
    {"TX", Pf('T', 'X'), 2, Ot('7', '8'), 8, 0},
    {"Tp", Pf('T', 'p'), 0, Ot('8', '5'), 4, 0},
    {"TsLastKey", Pf('T', 's'), 9, Ot('9', '0'), 1, 8},
    {"TsAboveTheKeys", Pf('T', 's'), 10, 0, 0, 0},
    {"SC", Pf('S', 'C'), 4, Ot('5', '2'), 2, 0},
    {"TI", Pf('T', 'I'), 0, Ot('8', '4'), 4, 0},
    {"ND", Pf('N', 'D'), 1, Ot('0', '4'), 1, 0},
    {"Nd", Pf('N', 'd'), 1, Ot('6', '6'), 1, 0},
    {"GD", Pf('G', 'D'), 32767, Ot('7', '9'), 1, 0},
};

class PreferenceArrays : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(PreferenceArrays, NameTheirSourceRecords) {
    const ArrayCase& c = GetParam();
    fxulong source = 1;
    // Starting values that no row expects show that all three results are written, even when the
    // answer is that there is no array.
    std::int16_t records = 9, first = 9;
    mapPrefTag(c.tag, c.keyNumber, &source, &records, &first);
    EXPECT_EQ(source, c.sourceTag);
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(first, c.firstIncidence);
}

INSTANTIATE_TEST_SUITE_P(PreferenceMaps, PreferenceArrays, ::testing::ValuesIn(arrayCases), CaseName());

// Counts how many fields claim each byte. A count of 0 would be a gap that a load never fills, and
// 2 an overlap where one field overwrites another.
TEST(PreferenceMaps, FieldsCoverEachStructureExactlyOnce) {
    const std::pair<std::uint32_t, int> structures[] = {
        {PFPF, 48},       {0x70664558, 50},  {0x7066504C, 14}, {0x70665353, 96}, {0x70665042, 44},
        {0x70665250, 40}, {0x70664D53, 104}, {0x70665349, 54}, {0x70664450, 76},
    };
    for (auto [tag, bytes] : structures) {
        PREFERENCE_LOCATION_MAPRECORD* table = nullptr;
        std::int16_t count = 0;
        // The test stops here if the lookup fails, since the loop below would otherwise read
        // through a table that was never set.
        ASSERT_TRUE(mapPrefStruct(tag, 0, &table, &count)) << QuotedTag(tag);
        std::vector<int> covered(std::size_t(bytes), 0);
        for (int i = 0; i < count; ++i) {
            // Must come before the counting, which would index past the end of `covered` for a
            // field that sticks out of its structure.
            ASSERT_LE(table[i].prefOffset + table[i].fieldSize, bytes) << QuotedTag(tag) << " field " << i;
            for (int b = 0; b < table[i].fieldSize; ++b) ++covered[std::size_t(table[i].prefOffset + b)];
        }
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }))
            << QuotedTag(tag);
    }
}

// The structure lookup says no in two ways: a known tag with a key number that is not a structure
// leaves the count alone, while an unknown tag clears both results. Callers can't rely on the
// results being reset after every false answer.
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
    // 'SN' takes key numbers 1 to 128. The upper edge gives incidence 127, and 129 gives no source
    // and no records.
    mapPrefTag(FXTag('p', 'f', 'S', 'N'), 128, &source, &records, &first);
    EXPECT_EQ(source, Ot('4', '0'));
    EXPECT_EQ(first, 127);
    mapPrefTag(FXTag('p', 'f', 'S', 'N'), 129, &source, &records, &first);
    EXPECT_EQ(source, 0u);
    EXPECT_EQ(records, 0);
}

TEST(PreferenceMaps, ConversionsJoinAndSplitWords) {
    // The -1 contributes just its 16 bits, 0xFFFF, so the 1 in the upper half survives.
    EXPECT_EQ(makePrefsFourbyte(1, -1, MAP_HIGH_FIRST), 0x0001FFFF);
    EXPECT_EQ(makePrefsFourbyte(1, -1, MAP_LOW_FIRST), std::int32_t(0xFFFF0001));
    // A mode that names no word order gives 0 instead of joining the words in some default order.
    EXPECT_EQ(makePrefsFourbyte(1, 2, MAP_COPY), 0);
    std::int16_t a = 5, b = 5;
    makePrefsTwobytes(std::int32_t(0xFFFE0003), &a, &b, MAP_HIGH_FIRST);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 3);
    makePrefsTwobytes(std::int32_t(0xFFFE0003), &a, &b, MAP_LOW_FIRST);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, -2);
    // Splitting with such a mode writes nothing to the first word: it still holds the 3 from the
    // call before.
    makePrefsTwobytes(7, &a, &b, MAP_NOT);
    EXPECT_EQ(a, 3);
}

}  // namespace
