// Staff records (transposition, full name through text block and raw text) and clef
// definitions, as loaded from and saved to the host.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/recordconstants.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;

// Writes the low byte first, whatever the byte order of the machine running the tests. Nothing
// checks the range, so offset + 1 must lie inside the record.
void PutWord(RecordBytes& bytes, std::size_t offset, std::uint16_t word) {
    bytes[offset] = std::uint8_t(word);
    bytes[offset + 1] = std::uint8_t(word >> 8);
}

// A record whose bytes the framework does not read hold a pattern.
RecordBytes Patterned(std::size_t size) {
    // Neighbouring bytes differ and none is zero: the 114 bytes of a staff run from 0x40 to 0xB1
    // without a repeat, so a shifted, cleared or cut copy fails a comparison.
    RecordBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(0x40 + i);
    return bytes;
}

// Only the two words the tests read are set: the transposition at byte 20 and the text block
// number of the full name at byte 30. The rest keeps the pattern.
RecordBytes StaffBytes(std::uint16_t transposition, std::uint16_t fullNameTextBlock) {
    RecordBytes bytes = Patterned(114);
    PutWord(bytes, 20, transposition);
    PutWord(bytes, 30, fullNameTextBlock);
    return bytes;
}

class Staves : public HostTest {
protected:
    Staves() : document(UseDocument(1)) {}

    void Store(std::uint32_t tag, std::uint16_t item, RecordBytes bytes) {
        document.Store(tag, RecordKey::Of(item), std::move(bytes));
    }
    const RecordBytes* Stored(std::uint32_t tag, std::uint16_t item) const {
        return document.Find(tag, RecordKey::Of(item));
    }
    // Tag and item of each load that handed the host a buffer (size queries left out).
    std::vector<std::pair<std::uint32_t, int>> Reads() const {
        std::vector<std::pair<std::uint32_t, int>> reads;
        for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadEData"))
            if (call.arguments[2] != 0) reads.emplace_back(call.tag, call.item);
        return reads;
    }

    fxhost::Document& document;
};

// ---- Transposition ----

struct TranspositionCase {
    const char* name;
    std::uint16_t word;
    int interval, alteration;
};

// With bit 13 clear, the low six bits are the alteration and the next six the interval, both
// signed: 0x0042 gives interval 1 and alteration 2, and 0x0FFF gives -1 for both. With bit 13 set,
// the low byte is the interval and bits 8 to 11 the alteration: 0x2F01 gives 1 and -1. In 0xD07F
// bits 12, 14 and 15 are set but bit 13 is clear, so it still reads as six-bit fields, 1 and -1.
const TranspositionCase transpositionCases[] = {
    {"Zero", 0x0000, 0, 0},
    {"SixBitFields", 0x0042, 1, 2},
    {"SixBitFieldsNegative", 0x0FFF, -1, -1},
    {"WidePackingNegativeAlteration", 0x2F01, 1, -1},
    {"WidePackingNegativeInterval", 0x20FE, -2, 0},
    {"WidePackingZero", 0x2000, 0, 0},
    {"BitTwelveTakesNoPart", 0x1000, 0, 0},
    {"HighBitsTakeNoPart", 0xD07F, 1, -1},
};

class Transposition : public Staves, public ::testing::WithParamInterface<TranspositionCase> {};

TEST_P(Transposition, ReadsIntervalAndAlteration) {
    const TranspositionCase& c = GetParam();
    Store(StaffTag, 2, StaffBytes(c.word, 0));
    FCStaff staff(FrameworkVersion);
    ASSERT_TRUE(staff.Load(2));
    EXPECT_EQ(staff.GetTransposeInterval(), c.interval);
    EXPECT_EQ(staff.GetTransposeAlteration(), c.alteration);
}

INSTANTIATE_TEST_SUITE_P(Staff, Transposition, ::testing::ValuesIn(transpositionCases), CaseName());

// ---- Full name ----

TEST_F(Staves, FullNameIsReadThroughTextBlockAndRawText) {
    Store(StaffTag, 2, StaffBytes(0, 6));
    // The filler makes a read from anywhere but the first word yield 0xEEEE, a number with no raw
    // text behind it.
    RecordBytes block(26, 0xEE);
    PutWord(block, 0, 11);
    Store(TextBlockTag, 6, block);
    const std::string name = "^fontTxt(Times,0)^size(12)Flute";
    RecordBytes raw(name.begin(), name.end());
    raw.push_back(0);
    Store(RawTextTag, 11, raw);

    FCStaff staff(FrameworkVersion);
    ASSERT_TRUE(staff.Load(2));
    std::unique_ptr<FCString> fullName(staff.CreateFullNameString());
    EXPECT_STREQ(fullName->GetCString(), name.c_str());
    // The order proves the chain: staff 2 names block 6, whose first word names raw text 11. Each
    // record is read once.
    EXPECT_EQ(Reads(), (std::vector<std::pair<std::uint32_t, int>>{
                           {StaffTag, 2}, {TextBlockTag, 6}, {RawTextTag, 11}}));
    // This loop takes in the size queries too, which Reads() leaves out.
    for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadEData"))
        EXPECT_EQ(call.Version(), FrameworkVersion) << call.text;
}

struct MissingNameCase {
    const char* name;
    // False breaks the chain at the staff's block number, true one step later, at the raw text
    // number inside the block.
    bool textBlock;
};

const MissingNameCase missingNameCases[] = {
    {"NoTextBlock", false},
    {"NoRawText", true},
};

class MissingFullName : public Staves, public ::testing::WithParamInterface<MissingNameCase> {};

TEST_P(MissingFullName, GivesAnEmptyString) {
    // Number 900 is stored only in the second case, and 950 in neither.
    Store(StaffTag, 2, StaffBytes(0, 900));
    if (GetParam().textBlock) {
        RecordBytes block(26, 0);
        PutWord(block, 0, 950);
        Store(TextBlockTag, 900, block);
    }
    FCStaff staff(FrameworkVersion);
    ASSERT_TRUE(staff.Load(2));
    std::unique_ptr<FCString> fullName(staff.CreateFullNameString());
    EXPECT_STREQ(fullName->GetCString(), "");
}

INSTANTIATE_TEST_SUITE_P(Staff, MissingFullName, ::testing::ValuesIn(missingNameCases), CaseName());

// ---- Blocks: new, cloned ----

TEST_F(Staves, NewRecordsHoldAllZeroBlocks) {
    FCStaff staff(FrameworkVersion);
    FCClefDef clef(FrameworkVersion);
    EXPECT_EQ(staff.GetTransposeInterval(), 0);
    EXPECT_EQ(staff.GetTransposeAlteration(), 0);
    EXPECT_EQ(clef.GetClefOffset(), 0);

    // A clone of a record never loaded carries its whole block to the host.
    std::unique_ptr<__FCBaseData> staffClone(staff.CreateClone());
    std::unique_ptr<__FCBaseData> clefClone(clef.CreateClone());
    ASSERT_TRUE(static_cast<FCStaff*>(staffClone.get())->SaveAs(7));
    // The record was never loaded, so its item number has to be set by hand before Save().
    clefClone->key[0] = 9;
    ASSERT_TRUE(clefClone->Save());
    EXPECT_EQ(*Stored(StaffTag, 7), RecordBytes(114, 0));
    EXPECT_EQ(*Stored(ClefTag, 9), RecordBytes(18, 0));
}

struct CloneCase {
    const char* name;
    std::uint32_t tag;
    std::size_t size;
    // Hands over ownership of a new record; the test puts it in a unique_ptr at once.
    std::function<__FCBaseData*()> make;
    // Load belongs to the concrete classes, so each row casts the base pointer back to the type
    // its own make created.
    std::function<bool(__FCBaseData*)> load;
};

const CloneCase cloneCases[] = {
    {"Staff", StaffTag, 114, [] { return new FCStaff(FrameworkVersion); },
     [](__FCBaseData* record) { return static_cast<FCStaff*>(record)->Load(3); }},
    {"ClefDef", ClefTag, 18, [] { return new FCClefDef(FrameworkVersion); },
     [](__FCBaseData* record) { return static_cast<FCClefDef*>(record)->Load(3); }},
};

class Clones : public Staves, public ::testing::WithParamInterface<CloneCase> {};

TEST_P(Clones, CopyTheWholeRecordIntoTheirOwnBlock) {
    const CloneCase& c = GetParam();
    const RecordBytes bytes = Patterned(c.size);
    Store(c.tag, 3, bytes);
    std::unique_ptr<__FCBaseData> record(c.make());
    ASSERT_TRUE(c.load(record.get()));
    std::unique_ptr<__FCBaseData> clone(record->CreateClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->ClassName(), record->ClassName());
    // The source goes before the clone is saved, so a clone that shared its block would be caught
    // here.
    record.reset();
    host.ClearCalls();
    // Saving under a new number matters: item 3 already holds these bytes, so a save there would
    // prove nothing.
    clone->key[0] = 5;
    ASSERT_TRUE(clone->Save());
    const auto saves = host.CallsOf("FX_SaveEData");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].arguments[3], static_cast<fxword>(c.size));
    EXPECT_EQ(*Stored(c.tag, 5), bytes);
}

INSTANTIATE_TEST_SUITE_P(Records, Clones, ::testing::ValuesIn(cloneCases), CaseName());

// ---- Clef definitions ----

TEST_F(Staves, ClefDefReadsTheOffsetOfItsIndex) {
    RecordBytes bytes = Patterned(18);
    // As a word, -7 is 0xFFF9, stored as F9 FF, so the offset must be read as signed.
    PutWord(bytes, 0, std::uint16_t(-7));
    Store(ClefTag, 2, bytes);
    FCClefDef clef(FrameworkVersion);
    ASSERT_TRUE(clef.Load(2));
    EXPECT_EQ(clef.GetClefOffset(), -7);
    EXPECT_EQ(Reads(), (std::vector<std::pair<std::uint32_t, int>>{{ClefTag, 2}}));
}

TEST_F(Staves, ClefDefThatFailsToLoadReadsAsOffsetZero) {
    FCClefDef clef(FrameworkVersion);
    // Nothing is stored under 40, so the load fails and the block has no offset to give.
    EXPECT_FALSE(clef.Load(40));
    EXPECT_EQ(clef.GetClefOffset(), 0);
}

}  // namespace
