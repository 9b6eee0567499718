// Measure record accessors as saved to the host, the measure's key signature, clones, and
// measure collections for the document or a region.
#include <functional>
#include <memory>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/recordconstants.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;
namespace layout = measure_record;

void PutWord(RecordBytes& bytes, std::size_t offset, std::uint16_t word) {
    bytes[offset] = std::uint8_t(word);
    bytes[offset + 1] = std::uint8_t(word >> 8);
}

// Unlike the builder's width and key, the word is returned unsigned, so that flag words compare
// directly with the hexadecimal values in the tables.
std::uint16_t WordAt(const RecordBytes& bytes, std::size_t offset) {
    return std::uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

// A measure record whose bytes the framework does not interpret hold a pattern, so that a test
// sees them carried through unchanged.
RecordBytes MeasureBytes(std::uint16_t aux, std::uint16_t me, std::uint16_t newFlags,
                         std::int16_t keySignature = 0, std::int16_t width = 300) {
    RecordBytes bytes(layout::Size);
    // The pattern goes in first and the five known words are written over it; the other order
    // would destroy them.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(0xA0 + i);
    PutWord(bytes, layout::Width, std::uint16_t(width));
    PutWord(bytes, layout::KeySignature, std::uint16_t(keySignature));
    PutWord(bytes, layout::AuxFlags, aux);
    PutWord(bytes, layout::MeFlags, me);
    PutWord(bytes, layout::NewFlags, newFlags);
    return bytes;
}

class Measures : public HostTest {
protected:
    Measures() : document(UseDocument(4)) {}

    void StoreMeasure(std::uint16_t item, RecordBytes bytes) {
        document.Store(MeasureTag, RecordKey::Of(item), std::move(bytes));
    }
    // The lookup is dereferenced at once, so the item must be in the document. The reference shows
    // the record as it stands after a save.
    const RecordBytes& Stored(std::uint16_t item) { return *document.Find(MeasureTag, RecordKey::Of(item)); }
    static std::vector<int> Items(const FCMeasures& measures) {
        std::vector<int> items;
        for (int i = 0; i < measures.count; ++i)
            items.push_back(static_cast<FCMeasure*>(measures.GetItemAt(i))->GetItemNo());
        return items;
    }
    // Lists the items the host was asked for since the log was last cleared. A load that failed is
    // listed too, which is how a test sees a request for a measure that does not exist.
    std::vector<int> LoadedItems() const {
        std::vector<int> items;
        for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadEData")) items.push_back(call.item);
        return items;
    }

    fxhost::Document& document;
};

// ---------------------------------------------------------------------------------------------

using Change = std::function<void(FCMeasure&)>;

struct SetterCase {
    const char* name;
    // The three flag words before the change; the `After` words are what the saved record must
    // hold. A row where both sets agree shows a setter that ignores a value out of range.
    std::uint16_t aux, me, newFlags;
    Change change;
    std::uint16_t auxAfter, meAfter, newAfter;
};

// Barline styles sit in bits 4 to 7, so style 3 turns 0x0A5F into 0x0A3F; the left barline uses
// the same bits of the new flags. The key display uses 0x0020 in aux and 0x0800 in me, the time
// display 0x0010 and 0x0400. State 1 sets only the me bit, state 2 only the aux bit, and state 0
// clears both. Positioning modes 0, 1 and 2 are codes 4, 0 and 6 in the low three bits of aux.
const SetterCase setterCases[] = {
    {"BarlineReplacesTheStyleField", 0, 0x0A5F, 0,
     [](FCMeasure& m) { m.SetBarline(FCMeasure::BARLINESTYLE_3); }, 0, 0x0A3F, 0},
    {"BarlineSevenChangesNothing", 0, 0x0A3F, 0,
     [](FCMeasure& m) { m.SetBarline(static_cast<FCMeasure::BARLINE_STYLES>(7)); }, 0, 0x0A3F, 0},
    {"NegativeBarlineChangesNothing", 0, 0x0A3F, 0,
     [](FCMeasure& m) { m.SetBarline(static_cast<FCMeasure::BARLINE_STYLES>(-1)); }, 0, 0x0A3F, 0},
    {"LeftBarlineUsesTheNewFlags", 0, 0x0050, 0xFF0F,
     [](FCMeasure& m) { m.SetLeftBarline(FCMeasure::BARLINESTYLE_6); }, 0, 0x0050, 0xFF6F},
    {"KeySignatureDisplayOne", 0x0021, 0x0001, 0,
     [](FCMeasure& m) { m.SetKeySignatureDisplay(FCMeasure::DISPLAYSTATE_1); }, 0x0001, 0x0801, 0},
    {"KeySignatureDisplayTwo", 0x0000, 0x0800, 0,
     [](FCMeasure& m) { m.SetKeySignatureDisplay(FCMeasure::DISPLAYSTATE_2); }, 0x0020, 0x0000, 0},
    {"KeySignatureDisplayZero", 0x0030, 0x0C00, 0,
     [](FCMeasure& m) { m.SetKeySignatureDisplay(FCMeasure::DISPLAYSTATE_0); }, 0x0010, 0x0400, 0},
    {"KeySignatureDisplayThreeChangesNothing", 0x0020, 0x0800, 0,
     [](FCMeasure& m) { m.SetKeySignatureDisplay(static_cast<FCMeasure::DISPLAY_STATES>(3)); }, 0x0020,
     0x0800, 0},
    {"TimeSignatureDisplayOne", 0x0030, 0x0000, 0,
     [](FCMeasure& m) { m.SetTimeSignatureDisplay(FCMeasure::DISPLAYSTATE_1); }, 0x0020, 0x0400, 0},
    {"TimeSignatureDisplayTwo", 0x0000, 0x0C00, 0,
     [](FCMeasure& m) { m.SetTimeSignatureDisplay(FCMeasure::DISPLAYSTATE_2); }, 0x0010, 0x0800, 0},
    {"PositioningModeZeroIsCodeFour", 0x0803, 0, 0,
     [](FCMeasure& m) { m.SetPositioningNotesMode(FCMeasure::POSITIONINGMODE_0); }, 0x0804, 0, 0},
    {"PositioningModeOneIsCodeZero", 0x0807, 0, 0,
     [](FCMeasure& m) { m.SetPositioningNotesMode(FCMeasure::POSITIONINGMODE_1); }, 0x0800, 0, 0},
    {"PositioningModeTwoIsCodeSix", 0x0801, 0, 0,
     [](FCMeasure& m) { m.SetPositioningNotesMode(FCMeasure::POSITIONINGMODE_2); }, 0x0806, 0, 0},
    {"PositioningModeThreeChangesNothing", 0x0803, 0, 0,
     [](FCMeasure& m) { m.SetPositioningNotesMode(static_cast<FCMeasure::POSITIONING_MODES>(3)); }, 0x0803, 0,
     0},
    {"AuxFlagHelper", 0x0001, 0x0003, 0x0001, [](FCMeasure& m) { m._SetAuxFlag(0x0100, true); }, 0x0101,
     0x0003, 0x0001},
    {"MeFlagHelper", 0x0001, 0x0003, 0x0001, [](FCMeasure& m) { m._SetMeFlag(0x0001, false); }, 0x0001,
     0x0002, 0x0001},
    {"NewFlagHelper", 0x0001, 0x0003, 0x0001, [](FCMeasure& m) { m._SetNewFlag(0x8000, true); }, 0x0001,
     0x0003, 0x8001},
};

class Setters : public Measures, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(Setters, SaveChangesOnlyTheirBits) {
    const SetterCase& c = GetParam();
    // The width and key differ from the builder's defaults, so a setter that disturbs either word
    // is noticed.
    StoreMeasure(2, MeasureBytes(c.aux, c.me, c.newFlags, -3, 250));
    FCMeasure measure(FrameworkVersion);
    ASSERT_TRUE(measure.Load(2));

    c.change(measure);
    ASSERT_TRUE(measure.Save());
    // The expected record comes from the same builder, so the comparison covers the whole record,
    // pattern bytes included, and not just the three flag words.
    EXPECT_EQ(Stored(2), MeasureBytes(c.auxAfter, c.meAfter, c.newAfter, -3, 250));
}

INSTANTIATE_TEST_SUITE_P(Accessors, Setters, ::testing::ValuesIn(setterCases), CaseName());

using Read = std::function<int(FCMeasure&)>;

struct GetterCase {
    const char* name;
    std::uint16_t aux, me, newFlags;
    Read read;
    int expected;
};

// The cast to int lets getters with different enum results share one table. These objects have to
// stand above the table, which copies them while it is initialized; within one source file that
// happens in order of definition.
const Read barline = [](FCMeasure& m) { return int(m.GetBarline()); };
const Read leftBarline = [](FCMeasure& m) { return int(m.GetLeftBarline()); };
const Read keyDisplay = [](FCMeasure& m) { return int(m.GetKeySignatureDisplay()); };
const Read timeDisplay = [](FCMeasure& m) { return int(m.GetTimeSignatureDisplay()); };
const Read positioning = [](FCMeasure& m) { return int(m.GetPositioningNotesMode()); };

// Reading accepts codes the setters never write. Barline codes 9 and 15 read as style 0. With both
// display bits set, the aux bit wins and the state is 2. Positioning code 4 reads as mode 0 and
// code 0 as mode 1, while 1, 5 and 6 all read as mode 2.
const GetterCase getterCases[] = {
    {"BarlineSix", 0, 0x0A6F, 0, barline, 6},
    {"BarlineNineReadsZero", 0, 0x0090, 0, barline, 0},
    {"BarlineFifteenReadsZero", 0, 0x00F0, 0, barline, 0},
    {"LeftBarlineFromNewFlags", 0, 0x0050, 0x0035, leftBarline, 3},
    {"KeySignatureBothBitsReadTwo", 0x0020, 0x0800, 0, keyDisplay, 2},
    {"KeySignatureMeBitReadsOne", 0, 0x0800, 0, keyDisplay, 1},
    {"KeySignatureIgnoresTimeBits", 0x0010, 0x0400, 0, keyDisplay, 0},
    {"TimeSignatureAuxBitReadsTwo", 0x0010, 0, 0, timeDisplay, 2},
    {"TimeSignatureMeBitReadsOne", 0, 0x0400, 0, timeDisplay, 1},
    {"PositioningCodeFour", 0x0804, 0, 0, positioning, 0},
    {"PositioningCodeZero", 0x0800, 0, 0, positioning, 1},
    {"PositioningCodeSix", 0x0006, 0, 0, positioning, 2},
    {"PositioningCodeFiveReadsTwo", 0x0005, 0, 0, positioning, 2},
    {"PositioningCodeOneReadsTwo", 0x0001, 0, 0, positioning, 2},
};

class Getters : public Measures, public ::testing::WithParamInterface<GetterCase> {};

TEST_P(Getters, ReadTheLoadedRecord) {
    const GetterCase& c = GetParam();
    StoreMeasure(2, MeasureBytes(c.aux, c.me, c.newFlags));
    FCMeasure measure(FrameworkVersion);
    ASSERT_TRUE(measure.Load(2));
    EXPECT_EQ(c.read(measure), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Accessors, Getters, ::testing::ValuesIn(getterCases), CaseName());

// The code is the plain style number, 6 for style 6, and is not shifted to bits 4 to 7 where
// `SetBarline` places it.
struct BarlineMaskCase {
    const char* name;
    int style;
    bool valid;
    std::uint16_t code;
};

const BarlineMaskCase barlineMaskCases[] = {
    {"Zero", 0, true, 0},
    {"Six", 6, true, 6},
    {"Seven", 7, false, 0},
    {"Negative", -1, false, 0},
};

class BarlineMask : public ::testing::TestWithParam<BarlineMaskCase> {};

TEST_P(BarlineMask, WritesTheCodeOrZero) {
    FCMeasure measure(FrameworkVersion);
    // No row expects 99, so a call that writes nothing fails the test. A refused style has to
    // return false and still write 0.
    std::uint16_t code = 99;
    EXPECT_EQ(measure._GetBarlineMask(static_cast<FCMeasure::BARLINE_STYLES>(GetParam().style), &code),
              GetParam().valid);
    EXPECT_EQ(code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Styles, BarlineMask, ::testing::ValuesIn(barlineMaskCases), CaseName());

// ---------------------------------------------------------------------------------------------

struct FullNamesCase {
    const char* name;
    // The version of the running host decides, not the version given to the measure. The bit
    // 0x0800 of the aux word counts from 0x10000000 on; 0x0FFFFFFF is the last value without it.
    std::uint32_t hostVersion;
    std::uint16_t auxBefore;
    bool on;
    // On an older host this equals `auxBefore`: the setter leaves the word alone, and the getter
    // answers false even when the record already has the bit.
    std::uint16_t auxAfter;
    bool reads;
};

const FullNamesCase fullNamesCases[] = {
    {"OlderHostCannotSet", 0x0F000200, 0x0000, true, 0x0000, false},
    {"OlderHostCannotClearAndReadsFalse", 0x0F000200, 0x0800, false, 0x0800, false},
    {"LastOlderVersion", 0x0FFFFFFF, 0x0000, true, 0x0000, false},
    {"NewerHostSets", 0x10000000, 0x0003, true, 0x0803, true},
    {"NewerHostClears", 0x10000000, 0x0803, false, 0x0003, false},
};

class ShowFullNames : public Measures, public ::testing::WithParamInterface<FullNamesCase> {};

TEST_P(ShowFullNames, BitIsUsedOnlyByNewerHosts) {
    const FullNamesCase& c = GetParam();
    RunningFinaleVersion = c.hostVersion;
    StoreMeasure(2, MeasureBytes(c.auxBefore, 0, 0));
    FCMeasure measure(FrameworkVersion);
    ASSERT_TRUE(measure.Load(2));

    measure.SetShowFullNames(c.on);
    EXPECT_EQ(measure.GetShowFullNames(), c.reads);
    // The save has to succeed on older hosts too, where the setter changed nothing.
    ASSERT_TRUE(measure.Save());
    EXPECT_EQ(WordAt(Stored(2), layout::AuxFlags), c.auxAfter);
}

INSTANTIATE_TEST_SUITE_P(HostVersions, ShowFullNames, ::testing::ValuesIn(fullNamesCases), CaseName());

// ---------------------------------------------------------------------------------------------

TEST_F(Measures, WidthTravelsAsASigned16BitWord) {
    StoreMeasure(2, MeasureBytes(0, 0, 0, 0, -32768));
    FCMeasure measure(FrameworkVersion);
    ASSERT_TRUE(measure.Load(2));
    EXPECT_EQ(measure.GetWidth(), -32768);

    measure.SetWidth(417);
    ASSERT_TRUE(measure.Save());
    EXPECT_EQ(Stored(2), MeasureBytes(0, 0, 0, 0, 417));
}

// No key object is handed out while there is no record to take it from, neither for a new measure
// nor after a load the host refused.
TEST_F(Measures, KeySignatureNeedsALoadedRecord) {
    FCMeasure fresh(FrameworkVersion);
    EXPECT_EQ(fresh.GetKeySignature(), nullptr);

    host.RefuseLoads(MeasureTag, 2);
    FCMeasure refused(FrameworkVersion);
    EXPECT_FALSE(refused.Load(2));
    EXPECT_EQ(refused.GetKeySignature(), nullptr);
    EXPECT_EQ(refused.ownedRecord, nullptr);
}

// A pointer from `GetKeySignature` stays the same across loads of its measure. The new value is
// checked after the second call, so the test promises a refresh by then and not already at `Load`.
// 0x0103 is minor with three sharps, whose root is letter 5.
TEST_F(Measures, KeySignatureIsOneObjectRefreshedFromTheRecord) {
    StoreMeasure(2, MeasureBytes(0, 0, 0, -3));
    FCMeasure measure(FrameworkVersion);
    ASSERT_TRUE(measure.Load(2));
    FCKeySignature* key = measure.GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->keyValue, -3);

    StoreMeasure(2, MeasureBytes(0, 0, 0, 0x0103));
    ASSERT_TRUE(measure.Load(2));
    EXPECT_EQ(measure.GetKeySignature(), key);
    EXPECT_EQ(key->keyValue, 0x0103);
    EXPECT_EQ(key->CalcScaleRootIndex(), 5);
    // Handing out the key object must not write anything back to the host.
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());
}

TEST_F(Measures, CloneHoldsItsOwnCopyAndNoKeySignatureOfTheSource) {
    StoreMeasure(2, MeasureBytes(0x0804, 0x0A5F, 0x0030, 2, 333));
    FCMeasure measure(FrameworkVersion);
    ASSERT_TRUE(measure.Load(2));
    FCKeySignature* key = measure.GetKeySignature();

    // The caller owns what `CreateClone` returns.
    std::unique_ptr<FCMeasure> clone(static_cast<FCMeasure*>(measure.CreateClone()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->loadedSize, 26);
    // This has to be read before `GetKeySignature` is called on the clone, as that call may give
    // it a key object of its own.
    EXPECT_EQ(clone->ownedRecord, nullptr);
    EXPECT_NE(clone->GetKeySignature(), key);

    // Changing the source afterwards does not reach the clone's record.
    measure.SetWidth(1);
    ASSERT_TRUE(clone->SaveAs(3));
    // The saved width is 333 and not the 1 set on the source, so the clone holds a copy of the
    // bytes and does not share them.
    EXPECT_EQ(Stored(3), MeasureBytes(0x0804, 0x0A5F, 0x0030, 2, 333));
}

// Cloning sets the loaded size to the 26 bytes of a whole record even when the source holds
// nothing from the host. A loaded size on a clone therefore does not prove that a load took place.
TEST_F(Measures, CloneOfANeverLoadedMeasureCountsAsLoaded) {
    FCMeasure empty(FrameworkVersion);
    std::unique_ptr<__FCBaseData> clone(empty.CreateClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->loadedSize, 26);
}

TEST_F(Measures, BeatChartIsNotMade) {
    FCMeasure measure(FrameworkVersion);
    EXPECT_EQ(measure.CreateBeatChart(true), nullptr);
}

// ---------------------------------------------------------------------------------------------

TEST_F(Measures, LoadAllHoldsEveryMeasureInOrder) {
    FCMeasures measures;
    measures.LoadAll(FrameworkVersion);
    EXPECT_EQ(Items(measures), (std::vector<int>{1, 2, 3, 4}));
    // Each measure is asked for exactly once, with no further load after the last one.
    EXPECT_EQ(LoadedItems(), (std::vector<int>{1, 2, 3, 4}));
    // Index 0 of the collection holds measure 1, hence the `i + 1` for the document.
    for (int i = 0; i < measures.count; ++i)
        EXPECT_EQ(static_cast<FCMeasure*>(measures.GetItemAt(i))->GetWidth(), document.MeasureWidth(i + 1));
}

TEST_F(Measures, LoadRegionLoadsTheRegionsMeasuresByNumber) {
    EREGION record{};
    record.startMeasure = 3;
    // The region ends one measure past the document. Measure 5 is still asked for, does not load
    // and is left out, so the log shows 3, 4, 5 and the collection only 3 and 4.
    record.endMeasure = 5;
    FCMusicRegion region(&record);
    // Cleared after the region is built, so that only the calls of `LoadRegion` are counted.
    host.ClearCalls();

    FCMeasures measures;
    measures.LoadRegion(&region, FrameworkVersion);
    EXPECT_EQ(Items(measures), (std::vector<int>{3, 4}));
    EXPECT_EQ(LoadedItems(), (std::vector<int>{3, 4, 5}));
    // The measures are loaded straight by number; the host's walk from record to record is not
    // used.
    EXPECT_TRUE(host.CallsOf("FX_NextEData").empty());
}

TEST_F(Measures, LoadRegionSkipsAMeasureThatDoesNotLoadAndReplacesTheContents) {
    FCMeasures measures;
    // Fills the collection with measures 1 to 4 first, so anything left over would show up in the
    // result.
    measures.LoadAll(FrameworkVersion);
    host.RefuseLoads(MeasureTag, 3);
    EREGION record{};
    record.startMeasure = 2;
    record.endMeasure = 4;
    FCMusicRegion region(&record);

    measures.LoadRegion(&region, FrameworkVersion);
    // Measure 4 follows although 3 was refused: a failed load leaves a gap in the numbers and does
    // not end the loop.
    EXPECT_EQ(Items(measures), (std::vector<int>{2, 4}));
}

}  // namespace
