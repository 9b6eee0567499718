// Measure number regions as the host stores them, in both record layouts, and the printed
// measure numbers a collection of regions works out.
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;

constexpr std::uint32_t RegionTag = 0x534F4D4E;  // 'SOMN'

// Where a layout keeps the fields of a region.
struct Layout {
    const char* name;
    std::uint32_t version;
    // Byte offsets into the record. `endLimit` holds the measure after the last one.
    // `numberOffset` holds what is added to a measure to print it, not the start number itself:
    // start number 10 is stored as 9, and measure 5 then prints as 14.
    std::size_t size, startMeasure, endLimit, numberOffset, prefix, suffix;
};

// The prefix has 24 bytes in both layouts. The suffix runs to the end of the record, which leaves
// it 196 - 166 = 30 bytes here and 88 - 46 = 42 in the short layout, each with its NUL.
const Layout longLayout = {"Long", 0x0F000000, 196, 132, 134, 140, 142, 166};
const Layout shortLayout = {"Short", 0x0E000000, 88, 6, 8, 16, 22, 46};

// Stores the low 16 bits with the low byte first and drops the rest, so -4 becomes FC FF and 32768
// becomes 00 80.
void PutWord(RecordBytes& bytes, std::size_t offset, int value) {
    bytes[offset] = std::uint8_t(value);
    bytes[offset + 1] = std::uint8_t(value >> 8);
}

// The bytes are joined as an int, and the final cast brings the sign back: 00 80 reads as -32768.
std::int16_t WordAt(const RecordBytes& bytes, std::size_t offset) {
    return std::int16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

// A region of measures `first` to `last` in the layout; the host's own bytes hold a pattern,
// the texts end with their NUL.
RecordBytes RegionBytes(const Layout& layout, int first, int last, int startNumber,
                        const std::string& prefix = "", const std::string& suffix = "") {
    RecordBytes bytes(layout.size);
    // The pattern runs from 0x80 to 0xBF and has no zero byte, so a text copied without its NUL
    // would run on visibly instead of ending by luck.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(0x80 + i % 64);
    PutWord(bytes, layout.startMeasure, first);
    PutWord(bytes, layout.endLimit, last + 1);
    PutWord(bytes, layout.numberOffset, startNumber - 1);
    // The extra byte is the NUL. A prefix may have at most 23 characters here, as the suffix field
    // starts 24 bytes further on.
    std::memcpy(&bytes[layout.prefix], prefix.c_str(), prefix.size() + 1);
    std::memcpy(&bytes[layout.suffix], suffix.c_str(), suffix.size() + 1);
    return bytes;
}

// The generated document has four measures and one region, under item 1. Storing a region under
// item 1 replaces that one; storing under another item adds to it, which decides the counts and
// indexes the tests expect.
class Regions : public HostTest {
protected:
    Regions() : document(UseDocument(4)) {}

    void StoreRegion(std::uint16_t item, RecordBytes bytes) {
        document.Store(RegionTag, RecordKey::Of(item), std::move(bytes));
    }
    const RecordBytes* Stored(std::uint16_t item) const {
        return document.Find(RegionTag, RecordKey::Of(item));
    }
    // The result of CalcMeasureNumber and the text in a buffer that starts out as "untouched".
    std::pair<int, std::string> Calc(int measure) {
        char out[128] = "untouched";
        const int index = regions.CalcMeasureNumber(measure, out);
        // Both halves are compared together, so a measure outside the regions must give -1 and
        // also leave the caller's buffer as it was.
        return {index, out};
    }

    fxhost::Document& document;
    FCMeasureNumberRegions regions;
};

// ---- Printed numbers ----

struct NumberCase {
    const char* name;
    int startNumber;
    const char* prefix;
    const char* suffix;
    // The region is chosen by the low 16 bits, while the whole int is printed: 65541 is 65536 + 5,
    // so it falls in measures 5 to 8 but prints as 65541. 65540 has low bits 4 and falls outside.
    int measure;
    const char* text;
    int result;
};

// One region over measures 5 to 8.
const NumberCase numberCases[] = {
    {"StartOne", 1, "", "", 6, "6", 0},
    {"PrefixBeforeTheNumber", 10, "m", "", 5, "m14", 0},
    {"NegativeStartNumber", -3, "", "a", 5, "1a", 0},
    {"PrefixAndSuffix", 1, "(", ")", 8, "(8)", 0},
    {"MeasureAfterTheRegion", 1, "", "", 9, "untouched", -1},
    {"MeasureBeforeTheRegion", 1, "", "", 4, "untouched", -1},
    {"LowBitsDecideFullMeasurePrints", 1, "", "", 65541, "65541", 0},
    {"LowBitsOutsideTheRegion", 1, "", "", 65540, "untouched", -1},
};

class PrintedNumbers : public Regions, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(PrintedNumbers, FollowTheRegion) {
    const NumberCase& c = GetParam();
    StoreRegion(1, RegionBytes(longLayout, 5, 8, c.startNumber, c.prefix, c.suffix));
    regions.LoadAll(FrameworkVersion);

    EXPECT_EQ(Calc(c.measure), std::make_pair(c.result, std::string(c.text)));
}

INSTANTIATE_TEST_SUITE_P(MeasureNumberRegions, PrintedNumbers, ::testing::ValuesIn(numberCases), CaseName());

// Measures 5 to 7 lie in both regions, and the one with the lower index answers. Measure 8 is only
// in the second, where start number 100 gives 8 + 99 = 107.
TEST_F(Regions, EarlierRegionWinsWhereRegionsOverlap) {
    StoreRegion(1, RegionBytes(longLayout, 1, 7, 1, "a"));
    StoreRegion(2, RegionBytes(longLayout, 5, 20, 100, "b"));
    regions.LoadAll(FrameworkVersion);

    EXPECT_EQ(Calc(7), std::make_pair(0, std::string("a7")));
    EXPECT_EQ(Calc(8), std::make_pair(1, std::string("b107")));
}

TEST_F(Regions, GeneratedDocumentNumbersEveryMeasure) {
    regions.LoadAll(FrameworkVersion);

    ASSERT_EQ(regions.count, 1);
    for (int measure = 1; measure <= 4; ++measure)
        EXPECT_EQ(Calc(measure), std::make_pair(0, std::to_string(measure)));
    EXPECT_EQ(Calc(5).first, -1);
}

// The regions are stored as item 3 and then 2, so the order found has to come from the item
// numbers. The generated region under item 1 supplies the first start.
TEST_F(Regions, LoadAllReadsEveryRegionInItemOrder) {
    StoreRegion(3, RegionBytes(longLayout, 30, 39, 1));
    StoreRegion(2, RegionBytes(longLayout, 20, 29, 1));
    host.ClearCalls();
    regions.LoadAll(FrameworkVersion);

    ASSERT_EQ(regions.count, 3);
    std::vector<int> starts;
    for (int i = 0; i < regions.count; ++i)
        starts.push_back(static_cast<FCMeasureNumberRegion*>(regions.GetItemAt(i))->GetStartMeasure());
    EXPECT_EQ(starts, (std::vector<int>{1, 20, 30}));
    ASSERT_FALSE(host.CallsOf("FX_LoadEData").empty());
    // The first load asked of the host must be for item 1; the walk does not probe item 0.
    EXPECT_EQ(host.CallsOf("FX_LoadEData").front().item, 1);
}

// ---- Layouts by version ----

struct LayoutCase {
    const char* name;
    // The rows sit on both sides of 0x0F000000: 0x0EFFFFFF still means the short layout, and the
    // value itself already means the long one.
    std::uint32_t version;
    Layout layout;
};

const LayoutCase layoutCases[] = {
    {"BelowFifteenIsShort", 0x0E000000, shortLayout},
    {"JustBelowFifteenIsShort", 0x0EFFFFFF, shortLayout},
    {"FifteenIsLong", 0x0F000000, longLayout},
    {"FrameworkVersionIsLong", FrameworkVersion, longLayout},
    {"LaterIsLong", 0x10000000, longLayout},
};

class Layouts : public Regions, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // The base class has built the document before the version changes here. The tests on this
    // fixture store under items of their own and leave the generated region alone.
    Layouts() { RunningFinaleVersion = GetParam().version; }
};

TEST_P(Layouts, AccessorsReadTheLayoutInForce) {
    const Layout& layout = GetParam().layout;
    StoreRegion(2, RegionBytes(layout, 5, 8, 10, "pre", "suf"));
    // The object gets the same version in every row, the short ones included, so only
    // `RunningFinaleVersion` can decide which layout is used.
    FCMeasureNumberRegion region(FrameworkVersion);
    ASSERT_TRUE(region.Load(2));

    EXPECT_EQ(region.DataSize(), std::int32_t(layout.size));
    EXPECT_EQ(region.GetStartMeasure(), 5);
    EXPECT_EQ(region.GetEndMeasure(), 8);
    EXPECT_EQ(region.GetStartNumber(), 10);
    EXPECT_STREQ(region.GetPrefix(), "pre");
    EXPECT_STREQ(region.GetSuffix(), "suf");
    EXPECT_FALSE(region.ContainsMeasure(4));
    EXPECT_TRUE(region.ContainsMeasure(5));
    EXPECT_TRUE(region.ContainsMeasure(8));
    // The stored limit for an end of 8 is 9, and 9 must count as outside.
    EXPECT_FALSE(region.ContainsMeasure(9));
}

TEST_P(Layouts, SettersSaveTheLayoutInForce) {
    const Layout& layout = GetParam().layout;
    const RecordBytes original = RegionBytes(layout, 1, 2, 1);
    StoreRegion(2, original);
    FCMeasureNumberRegion region(FrameworkVersion);
    ASSERT_TRUE(region.Load(2));

    region.SetStartMeasure(5);
    region.SetEndMeasure(8);
    region.SetStartNumber(-3);
    ASSERT_TRUE(region.Save());

    // Only three words may differ from the stored record. The pattern bytes and the texts have to
    // come through the load and the save unchanged. The end 8 is written as 9, the start number -3
    // as -4.
    RecordBytes expected = original;
    PutWord(expected, layout.startMeasure, 5);
    PutWord(expected, layout.endLimit, 9);
    PutWord(expected, layout.numberOffset, -4);
    EXPECT_EQ(*Stored(2), expected);
}

TEST_P(Layouts, CloneCarriesTheWholeRecord) {
    StoreRegion(2, RegionBytes(GetParam().layout, 5, 8, 3, "x", "y"));
    FCMeasureNumberRegion region(FrameworkVersion);
    ASSERT_TRUE(region.Load(2));
    std::unique_ptr<__FCBaseData> clone(region.CreateClone());
    ASSERT_NE(clone, nullptr);

    auto& cloned = static_cast<FCMeasureNumberRegion&>(*clone);
    ASSERT_TRUE(cloned.SaveAs(9));
    EXPECT_EQ(*Stored(9), *Stored(2));
}

INSTANTIATE_TEST_SUITE_P(MeasureNumberRegions, Layouts, ::testing::ValuesIn(layoutCases), CaseName());

// One object is loaded in both layouts in turn. Its second load must read the short record at the
// short offsets and not reuse what the long one left behind.
TEST_F(Regions, LoadAfterTheVersionChangedUsesTheNewLayout) {
    StoreRegion(1, RegionBytes(longLayout, 1, 2, 1));
    StoreRegion(2, RegionBytes(shortLayout, 5, 8, 1));
    FCMeasureNumberRegion region(FrameworkVersion);
    ASSERT_TRUE(region.Load(1));

    RunningFinaleVersion = shortLayout.version;
    ASSERT_TRUE(region.Load(2));
    EXPECT_EQ(region.GetStartMeasure(), 5);
    EXPECT_EQ(region.GetEndMeasure(), 8);
}

// A region loaded in one layout and saved after the host's version moved to the other: the
// block of the layout in force was never loaded.
struct StaleLayoutCase {
    const char* name;
    Layout loadedIn;
    Layout savedIn;
    std::function<bool(FCMeasureNumberRegion&)> save;
};

const StaleLayoutCase staleLayoutCases[] = {
    {"SaveAfterTheVersionDropped", longLayout, shortLayout, [](auto& region) { return region.Save(); }},
    {"SaveAfterTheVersionRose", shortLayout, longLayout, [](auto& region) { return region.Save(); }},
    {"SaveAsAfterTheVersionDropped", longLayout, shortLayout, [](auto& region) { return region.SaveAs(3); }},
    {"SaveNewAfterTheVersionDropped", longLayout, shortLayout, [](auto& region) { return region.SaveNew(); }},
};

// googletest finds this overload by argument-dependent lookup and prints the row's name in
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const StaleLayoutCase& row, std::ostream* out) { *out << row.name; }

class StaleLayouts : public Regions, public ::testing::WithParamInterface<StaleLayoutCase> {};

TEST_P(StaleLayouts, AreRefusedWithoutTouchingAnyRecord) {
    const StaleLayoutCase& c = GetParam();
    RunningFinaleVersion = c.loadedIn.version;
    StoreRegion(2, RegionBytes(c.loadedIn, 5, 8, 10, "pre"));
    // Item 3 has two uses: it shows whether the refused `SaveAs(3)` wrote over it, and it is the
    // record loaded afterwards in the layout in force.
    StoreRegion(3, RegionBytes(c.savedIn, 1, 4, 1));
    FCMeasureNumberRegion region(FrameworkVersion);
    ASSERT_TRUE(region.Load(2));
    const fxhost::Document::Records before = document.AllRecords();
    host.ClearCalls();

    RunningFinaleVersion = c.savedIn.version;
    EXPECT_FALSE(c.save(region));
    // The refusal has to come before the host is called at all, not from a host call that fails.
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(document.AllRecords(), before);

    // Loaded again in the layout in force, the region saves as usual.
    ASSERT_TRUE(region.Load(3));
    EXPECT_TRUE(c.save(region));
}

INSTANTIATE_TEST_SUITE_P(MeasureNumberRegions, StaleLayouts, ::testing::ValuesIn(staleLayoutCases),
                         CaseName());

// Both stored words wrap. End 32767 is stored as 32768, which is -32768 in 16 bits, and start
// number -32768 is stored as -32769, which is 32767. The getters undo the same step and wrap back
// to the values set.
TEST_F(Regions, EndMeasureWrapsAtSixteenBits) {
    StoreRegion(2, RegionBytes(longLayout, 1, 2, 1));
    FCMeasureNumberRegion region(FrameworkVersion);
    ASSERT_TRUE(region.Load(2));

    region.SetEndMeasure(32767);
    region.SetStartNumber(-32768);
    ASSERT_TRUE(region.Save());
    EXPECT_EQ(WordAt(*Stored(2), longLayout.endLimit), -32768);
    EXPECT_EQ(WordAt(*Stored(2), longLayout.numberOffset), 32767);
    EXPECT_EQ(region.GetEndMeasure(), 32767);
    EXPECT_EQ(region.GetStartNumber(), -32768);
}

// ---- Texts the host stored without their NUL ----

class UnterminatedTexts : public Regions, public ::testing::WithParamInterface<LayoutCase> {
protected:
    UnterminatedTexts() { RunningFinaleVersion = GetParam().version; }
};

TEST_P(UnterminatedTexts, StayWithinTheRoomOfTheirFields) {
    const Layout& layout = GetParam().layout;
    // Measure 0x80000000 is tested as measure 0 and prints as the longest number there is.
    RecordBytes bytes = RegionBytes(layout, 0, 8, 1);
    // The two fills cover everything from the prefix to the end of the record, so neither text has
    // a NUL to stop at.
    std::memset(&bytes[layout.prefix], 'p', layout.suffix - layout.prefix);
    std::memset(&bytes[layout.suffix], 's', layout.size - layout.suffix);
    StoreRegion(1, bytes);
    regions.LoadAll(FrameworkVersion);

    // One byte of each field is kept for the NUL: 23 characters of the prefix and 29 or 41 of the
    // suffix. With the 11 characters of the number the text has 63 or 75.
    const std::size_t suffixRoom = layout.size - layout.suffix - 1;
    const std::string expected = std::string(23, 'p') + "-2147483648" + std::string(suffixRoom, 's');
    std::vector<char> out(128, '#');
    EXPECT_EQ(regions.CalcMeasureNumber(std::numeric_limits<int>::min(), out.data()), 0);
    EXPECT_EQ(std::string(out.data()), expected);
    // The NUL goes to index `expected.size()`, so the byte after it must still hold the fill.
    EXPECT_EQ(out[expected.size() + 1], '#');
}

const LayoutCase textCases[] = {
    {"Long", 0x0F000000, longLayout},
    {"Short", 0x0E000000, shortLayout},
};

INSTANTIATE_TEST_SUITE_P(MeasureNumberRegions, UnterminatedTexts, ::testing::ValuesIn(textCases), CaseName());

}  // namespace
