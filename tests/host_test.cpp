// The substitute host itself: record stepping and creation, loads within the caller's
// capacity, refusals, entry details kept without gaps, the font table and note spacing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "document/notespacing.h"
#include "picture/picture.h"
#include "tests/testhost.h"

namespace {

constexpr std::uint32_t TAG = FXTag('t', 'e', 's', 't');

// The fixture keeps a pointer to the host's current document, so a test can store records directly
// and read them through the FX_ calls, or the other way round.
class SubstituteHost : public HostTest {
protected:
    SubstituteHost() { document = &UseDocument(2); }
    // Each record is four bytes of one fill value, which lets a test tell from the first byte
    // which record it got.
    void Put(std::uint16_t item, std::int16_t inci, std::uint8_t fill = 0) {
        document->Store(TAG, fxhost::RecordKey::Of(item, inci), fxhost::RecordBytes(4, fill));
    }
    fxhost::Document* document;
};

TEST_F(SubstituteHost, StepsByUnsignedItemThenIncidence) {
    // The records go in out of order, so the expected order can come only from the keys. Items
    // compare unsigned, which puts 0x8000 after 0x7FFF, and incidences compare signed, which puts
    // -1 before 1.
    for (auto [item, inci] : std::vector<std::pair<std::uint16_t, std::int16_t>>{
             {0x8000, 0}, {2, 1}, {0x7FFF, 0}, {2, -1}, {1, 0}})
        Put(item, inci);
    fxhost::RecordKey key = fxhost::RecordKey::Of(0, 0);
    std::vector<std::pair<int, int>> order;
    // Each call writes the key it found back into key, so the next pass goes on from there. The
    // null data and size arguments ask for the key alone.
    while (FX_NextEData(TAG, key.bytes.data(), nullptr, nullptr, FrameworkVersion))
        order.push_back({key.Item(), key.Incidence()});
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 0}, {2, -1}, {2, 1}, {0x7FFF, 0}, {0x8000, 0}}));
}

// The host remembers where its last lookup ended; erasing that very record, stepping from a
// key that names no record, or copying the document must not lead a later lookup astray.
TEST_F(SubstituteHost, LookupsStayRightAroundTheRecordLastFound) {
    for (std::uint16_t item = 1; item <= 4; ++item) Put(item, 0, std::uint8_t(item));
    using fxhost::RecordKey;
    // This lookup leaves the remembered position on item 2, the record that the next line erases.
    ASSERT_NE(document->Find(TAG, RecordKey::Of(2)), nullptr);
    EXPECT_TRUE(document->Erase(TAG, RecordKey::Of(2)));
    EXPECT_EQ(document->Find(TAG, RecordKey::Of(2)), nullptr);
    EXPECT_EQ(document->Next(TAG, RecordKey::Of(1))->Item(), 3);
    EXPECT_EQ(document->Next(TAG, RecordKey::Of(2))->Item(), 3);  // a key of no record
    // Incidence -5 sorts before the stored incidence 0, so the next record is item 1 itself and
    // not item 2.
    EXPECT_EQ(document->Next(TAG, RecordKey::Of(1, -5))->Item(), 1);
    EXPECT_FALSE(document->Next(TAG, RecordKey::Of(4)).has_value());

    // The copy is taken after lookups have been made. A later store into the original must not
    // show in the copy, and stepping in the copy must go through its own records: 3 still holds 3
    // there and leads to 4.
    const fxhost::Document copy = *document;
    document->Store(TAG, RecordKey::Of(3), fxhost::RecordBytes(4, 0xEE));
    EXPECT_EQ(copy.Find(TAG, RecordKey::Of(3))->front(), 3);
    EXPECT_EQ(document->Find(TAG, RecordKey::Of(3))->front(), 0xEE);
    EXPECT_EQ(copy.Next(TAG, RecordKey::Of(3))->Item(), 4);
}

TEST_F(SubstituteHost, CreatesUnderTheNextFreeItemOrIncidence) {
    Put(5, 0);
    Put(5, 1);
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    // Item 0xFFFF asks for a new item. The highest in use is 5, so the record is created under 6
    // and the key is rewritten to say so.
    fxhost::RecordKey newItem = fxhost::RecordKey::Of(0xFFFF, 0);
    EXPECT_EQ(FX_CreateEData(TAG, newItem.bytes.data(), bytes, 4, FrameworkVersion), 1);
    EXPECT_EQ(newItem.Item(), 6);
    // Incidence -1 asks for the next incidence of the given item. Item 5 has 0 and 1, so this
    // becomes 2, whatever was created under item 6.
    fxhost::RecordKey newIncidence = fxhost::RecordKey::Of(5, -1);
    EXPECT_EQ(FX_CreateEData(TAG, newIncidence.bytes.data(), bytes, 4, FrameworkVersion), 1);
    EXPECT_EQ(newIncidence.Incidence(), 2);
    EXPECT_EQ(*document->Find(TAG, fxhost::RecordKey::Of(5, 2)), fxhost::RecordBytes(bytes, bytes + 4));
}

TEST_F(SubstituteHost, LoadsNoMoreThanTheCapacity) {
    document->Store(TAG, fxhost::RecordKey::Of(1), fxhost::RecordBytes(10, 7));
    fxhost::RecordKey key = fxhost::RecordKey::Of(1);
    std::int32_t size = 0;
    // With a null buffer the call loads nothing and reports the full record size, here 10.
    EXPECT_EQ(FX_LoadEData(TAG, key.bytes.data(), nullptr, &size, FrameworkVersion), 1);
    EXPECT_EQ(size, 10);
    std::uint8_t buffer[10] = {};
    // The size argument works both ways: it goes in as the capacity and comes back as the bytes
    // copied. With 6 of 10 bytes asked for, buffer[5] is the last one written and buffer[6] keeps
    // its zero.
    size = 6;
    EXPECT_EQ(FX_LoadEData(TAG, key.bytes.data(), buffer, &size, FrameworkVersion), 1);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(buffer[5], 7);
    EXPECT_EQ(buffer[6], 0);
}

TEST_F(SubstituteHost, LoadsAnEmptyRecord) {
    document->Store(TAG, fxhost::RecordKey::Of(1), fxhost::RecordBytes{});
    fxhost::RecordKey key = fxhost::RecordKey::Of(1);
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    std::int32_t size = sizeof buffer;
    // An empty record is still a record: the call succeeds with size 0 and leaves the buffer
    // untouched, whereas a load that fails returns 0.
    EXPECT_EQ(FX_LoadEData(TAG, key.bytes.data(), buffer, &size, FrameworkVersion), 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(buffer[0], 9);
}

TEST_F(SubstituteHost, RefusesChosenLoadsAndSaves) {
    Put(1, 0);
    Put(2, 0);
    // The load refusal names item 2, so item 1 still loads, while the save refusal is given for
    // the whole tag and therefore hits item 1 as well.
    host.RefuseLoads(TAG, 2);
    host.RefuseSaves(TAG);
    std::uint8_t buffer[4];
    std::int32_t size = 4;
    fxhost::RecordKey one = fxhost::RecordKey::Of(1), two = fxhost::RecordKey::Of(2);
    EXPECT_EQ(FX_LoadEData(TAG, one.bytes.data(), buffer, &size, FrameworkVersion), 1);
    EXPECT_EQ(FX_LoadEData(TAG, two.bytes.data(), buffer, &size, FrameworkVersion), 0);
    EXPECT_EQ(FX_SaveEData(TAG, one.bytes.data(), buffer, 4, FrameworkVersion), 0);
}

TEST_F(SubstituteHost, FontNamesAlwaysEndWithinTheBuffer) {
    document->AddFont(3, std::string(300, 'x'));
    char buffer[260];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(FX_FontNumToName(3, buffer, FrameworkVersion), 1);
    // The 300 characters are cut to 255, and the terminator takes index 255. At most 256 bytes are
    // written, so the 'z' at index 256 must survive.
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(buffer[256], 'z');
    EXPECT_EQ(FX_FontNumToName(0, buffer, FrameworkVersion), 1);
    EXPECT_STREQ(buffer, "Times New Roman");
    EXPECT_EQ(FX_FontNumToName(99, buffer, FrameworkVersion), 0);
}

struct FontNumberCase {
    const char* name;
    const char* font;
    std::int32_t number;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const FontNumberCase& row, std::ostream* out) { *out << row.name; }

// A name the font table lacks answers -1: font 0 is a font of its own.
const FontNumberCase fontNumberCases[] = {
    {"Known", "Arial", 1},
    {"TheFirstFont", "Times New Roman", 0},
    {"Unknown", "No Such Font", -1},
    {"NamesAreComparedExactly", "arial", -1},
    {"Empty", "", -1},
    {"NoName", nullptr, -1},
};

// Deriving from SubstituteHost gives each row a current document, whose font table answers the
// lookup.
class FontNumbers : public SubstituteHost, public ::testing::WithParamInterface<FontNumberCase> {};

TEST_P(FontNumbers, AreTheTableNumberOfTheName) {
    EXPECT_EQ(FX_FontNameToNum(GetParam().font, FrameworkVersion), GetParam().number);
    // The call must be recorded even when the name is null or unknown.
    EXPECT_EQ(host.CallsOf("FX_FontNameToNum").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, FontNumbers, ::testing::ValuesIn(fontNumberCases), CaseName());

// The slot a staff is shown in, in an order of staff numbers (1, 2, 3) and in others.
struct StaffSlotCase {
    const char* name;
    std::vector<int> order;
    int staff;
    int slot;  // 0: not in the order
};

void PrintTo(const StaffSlotCase& row, std::ostream* out) { *out << row.name; }

// Slots count from 1. In the order 1, 2, 5, 3 staff 3 is in slot 4, although the first two staves
// sit in the slots of their own numbers; a lookup that trusted such a beginning would answer 3.
const StaffSlotCase staffSlotCases[] = {
    {"InNumberOrder", {1, 2, 3}, 2, 2},
    {"InNumberOrderLast", {1, 2, 3}, 3, 3},
    {"InNumberOrderBeyondTheLast", {1, 2, 3}, 4, 0},
    {"InNumberOrderStaffZero", {1, 2, 3}, 0, 0},
    {"Reordered", {3, 1, 2}, 1, 2},
    {"ReorderedMissing", {3, 1}, 2, 0},
    {"NumberedOnlyAtFirst", {1, 2, 5, 3}, 3, 4},
    {"ShownTwiceTakesTheFirstSlot", {2, 2}, 2, 1},
};

class StaffSlots : public HostTest, public ::testing::WithParamInterface<StaffSlotCase> {};

TEST_P(StaffSlots, AreWhereTheOrderShowsThem) {
    fxhost::Document document;
    // Staves take their slots in the order they are added, so the row's list becomes the order
    // shown.
    for (int staff : GetParam().order) document.AddStaff(staff);
    document.AddMeasure(300);
    // The document is moved into the host, so the local one must not be used after this line.
    host.SetCurrent(host.Open(std::move(document)));
    EXPECT_EQ(std::int32_t(FX_InstToSlot(std::int16_t(GetParam().staff), 0, FrameworkVersion)),
              GetParam().slot);
}

INSTANTIATE_TEST_SUITE_P(Orders, StaffSlots, ::testing::ValuesIn(staffSlotCases), CaseName());

// One staff numbered 7 stands in slot 1, so a mix-up of staff and slot shows at once. Measure 1
// holds two entries of 2048, the first with two notes and the second with none; measure 2 stays
// empty.
class Frames : public HostTest {
protected:
    Frames() {
        fxhost::Document document;
        document.AddStaff(7);
        document.AddMeasure(300);
        document.AddMeasure(300);
        document.AddEntry(7, 1, 0, 0, 2048, {1, 3});
        document.AddEntry(7, 1, 0, 2048, 2048);
        host.SetCurrent(host.Open(std::move(document)));
    }
    // The host returns the frame's address as a number, or zero if there is none. A frame that was
    // lent stays on loan until FX_FreeTGF gets it back.
    EXTGF2005a* Load(int measure, int layer = 0) {
        return reinterpret_cast<EXTGF2005a*>(FX_LoadTGF(0, 1, measure, layer, 1, FrameworkVersion));
    }
    // This reads the document's own entries, by staff number and not by slot, so a change to a
    // lent frame shows here after a save. The place must have an entry list, since the pointer is
    // dereferenced unchecked.
    const std::vector<EXENTRY>& Stored(int measure) { return *host.Current().FindEntries(7, measure, 0); }
};

TEST_F(Frames, LendsTheEntriesOfOnePlaceInTheFrameLayout) {
    EXTGF2005a* frame = Load(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(int(frame->staff), 7);
    EXPECT_EQ(int(frame->slot), 1);
    EXPECT_EQ(int(frame->measure), 1);
    ASSERT_EQ(int(frame->entryCount), 2);
    EXPECT_EQ(int(frame->entries[0].noteCount), 2);
    EXPECT_EQ(int(frame->entries[1].position), 2048);
    EXPECT_EQ(host.OutstandingLoans(), 1u);
    // Two entries of 2048, one after the other, make 4096.
    EXPECT_EQ(FX_GetTGFDuration(frame, FrameworkVersion), 4096u);
    EXPECT_NE(FX_FreeTGF(frame, FrameworkVersion), 0u);
    EXPECT_EQ(host.OutstandingLoans(), 0u);
    EXPECT_EQ(host.UnknownFrameCalls(), 0);
}

// A measure that exists but has no entries still yields a frame, which counts zero entries and
// must be freed like any other; a null frame means that the place could not be loaded.
TEST_F(Frames, EmptyMeasureLendsAFrameWithoutEntries) {
    EXTGF2005a* frame = Load(2);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(int(frame->entryCount), 0);
    EXPECT_EQ(FX_GetTGFDuration(frame, FrameworkVersion), 0u);
    FX_FreeTGF(frame, FrameworkVersion);
}

TEST_F(Frames, NoFrameOutsideTheDocument) {
    EXPECT_EQ(Load(3), nullptr);
    EXPECT_EQ(Load(0), nullptr);
    EXPECT_EQ(Load(1, 4), nullptr);
    // Slot 2 does not exist in a document with one staff.
    EXPECT_EQ(reinterpret_cast<EXTGF2005a*>(FX_LoadTGF(0, 2, 1, 0, 1, FrameworkVersion)), nullptr);
    host.RefuseFrameLoads(1);
    EXPECT_EQ(Load(1), nullptr);
    // None of the failed loads may leave a loan behind.
    EXPECT_EQ(host.OutstandingLoans(), 0u);
}

TEST_F(Frames, SavingNumbersNewEntriesInTheDocumentOnly) {
    EXTGF2005a* frame = Load(1);
    // Two blank entries go in at index 1, which makes four and moves the old second entry to index
    // 3. The new ones carry entry number 0 until the frame is saved.
    ASSERT_NE(FX_InsertEXENTRY(frame, 1, 2, FrameworkVersion), 0);
    ASSERT_EQ(int(frame->entryCount), 4);
    EXPECT_EQ(int(frame->entries[1].entryNumber), 0);
    EXPECT_EQ(int(frame->entries[3].position), 2048);  // the old second entry moved up
    frame->entries[1].position = 1024;
    EXPECT_NE(FX_SaveTGF(frame, FrameworkVersion), 0);
    EXPECT_EQ(int(frame->entries[1].entryNumber), 0);  // the lent frame is left as it was
    const auto& stored = Stored(1);
    ASSERT_EQ(stored.size(), 4u);
    // The save numbers the new entries 3 and 4 in the stored copy, while the frame still shows 0
    // for them. Code that needs the numbers must read them from the document.
    EXPECT_EQ(int(stored[1].entryNumber), 3);
    EXPECT_EQ(int(stored[2].entryNumber), 4);
    EXPECT_EQ(int(stored[1].position), 1024);
    FX_FreeTGF(frame, FrameworkVersion);
}

TEST_F(Frames, DeletingReshapesTheFrame) {
    EXTGF2005a* frame = Load(1);
    // Five entries are asked for and two exist, so the delete stops at the end of the frame and
    // still succeeds. The entry pointer becomes null along with the zero count.
    EXPECT_NE(FX_DeleteEXENTRY(frame, 0, 5, FrameworkVersion), 0);  // more than there are
    EXPECT_EQ(int(frame->entryCount), 0);
    EXPECT_TRUE(frame->entries == nullptr);
    FX_SaveTGF(frame, FrameworkVersion);
    EXPECT_TRUE(Stored(1).empty());
    FX_FreeTGF(frame, FrameworkVersion);
}

TEST_F(Frames, TupletsOfTheEntriesComeWithTheFrame) {
    // Tuplets are stored as details under the entry's number, but the frame refers to the entry by
    // its index, here 1.
    const std::int32_t second = Stored(1)[1].entryNumber;
    host.Current().Store(tuplet_detail::Tag, fxhost::EntryDetailKey(second, 0), fxhost::RecordBytes(30, 5));
    host.Current().Store(tuplet_detail::Tag, fxhost::EntryDetailKey(second, 1), fxhost::RecordBytes(30, 6));
    EXTGF2005a* frame = Load(1);
    ASSERT_EQ(int(frame->tupletCount), 2);
    EXPECT_EQ(int(frame->tuplets[0].entryIndex), 1);
    EXPECT_EQ(int(frame->tuplets[1].tupletNumber), 1);
    // Byte 29 is the last of the 30 stored, so this shows that the data was copied to its end and
    // that the second tuplet did not get the first one's bytes.
    EXPECT_EQ(frame->tuplets[1].tupletData[29], 6);
    FX_FreeTGF(frame, FrameworkVersion);
}

TEST_F(Frames, FramesItNeverLentAreCounted) {
    EXTGF2005a stranger{};
    EXPECT_EQ(FX_SaveTGF(&stranger, FrameworkVersion), 0);
    EXPECT_EQ(FX_FreeTGF(&stranger, FrameworkVersion), 0u);
    EXTGF2005a* frame = Load(1);
    FX_FreeTGF(frame, FrameworkVersion);
    // The pointer is used only as an address here. Together with the save and the free of the
    // stranger this makes the three unknown calls counted below.
    EXPECT_EQ(FX_FreeTGF(frame, FrameworkVersion), 0u);  // freed twice
    EXPECT_EQ(host.UnknownFrameCalls(), 3);
}

TEST_F(Frames, CurrentStaffSpecIsTheStaffRecordUnlessOneIsStored) {
    fxhost::RecordBytes staff(staff_record::Size, 0);
    // A single marked byte is enough to recognise the staff record when it comes back under the
    // other tag, for which this test stores nothing.
    staff[20] = 0x42;
    host.Current().SetStaffRecord(7, staff);
    fxhost::RecordKey key = fxhost::RecordKey::Of(7, 1);
    std::uint8_t record[114] = {};
    std::int32_t size = sizeof record;
    EXPECT_EQ(FX_LoadEData(CurrentStaffSpecTag, key.bytes.data(), record, &size, FrameworkVersion), 1);
    EXPECT_EQ(record[20], 0x42);
}

TEST(Pictures, DrawBarlinesAtTheMeasureWidths) {
    fxhost::Document document;
    document.AddStaff(1);
    document.AddStaff(2);
    for (int width : {300, 500, 200}) document.AddMeasure(std::int16_t(width));
    document.AddEntry(1, 2, 0, 0, 1024, {0, 2});
    document.AddEntry(2, 3, 0, 0, 4096);
    const std::string svg =
        fxhost::DrawScore({{"loaded", "Score", &document}}, fxhost::PictureScope::WholeScore);
    // Counts each place where the text starts in the picture, moving on one character after a
    // match.
    auto occurrences = [&](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) ++count;
        return count;
    };
    // One system of three measures: a barline ending each measure on each of the two staves,
    // as far apart as the measures are wide, at half a pixel per EVPU.
    EXPECT_EQ(occurrences("class=\"barline\""), 6u);
    // The pattern ends right where the number begins, so stod can read the x position and stops at
    // the closing quote.
    const std::string barline = "<line class=\"barline\" x1=\"";
    std::vector<double> barlines;
    for (std::size_t at = svg.find(barline); at != std::string::npos; at = svg.find(barline, at + 1))
        barlines.push_back(std::stod(svg.substr(at + barline.size())));
    ASSERT_EQ(barlines.size(), 6u);
    // The gap between the first two barlines is the width of measure 2, 500 / 2 = 250, and the
    // next gap is that of measure 3, 200 / 2 = 100. This relies on the three barlines of one staff
    // being written one after another.
    EXPECT_DOUBLE_EQ(barlines[1] - barlines[0], 250);
    EXPECT_DOUBLE_EQ(barlines[2] - barlines[1], 100);
    // The entry with notes 0 and 2 draws two noteheads, and the entry without notes draws a rest.
    EXPECT_EQ(occurrences("class=\"notehead\""), 2u);
    EXPECT_EQ(occurrences("class=\"rest\""), 1u);
    EXPECT_EQ(occurrences("class=\"measure-number\""), 1u);
    // No coordinate may be written with a positive exponent, as in 1e+06.
    EXPECT_EQ(svg.find("e+"), std::string::npos);
}

TEST(Pictures, UnwritablePathLeavesNothingBehind) {
    const fxhost::Document document = fxhost::GenerateDocument(2);
    // The message must name the path and end with the system's own reason for the failure.
    EXPECT_EQ(fxhost::WritePicture("/no-such-directory/picture.svg", {{"loaded", "Score", &document}},
                                   fxhost::PictureScope::WholeScore)
                  .message,
              "cannot write /no-such-directory/picture.svg: No such file or directory");
}

TEST(NoteSpacing, SlicesGrowByTheGoldenRatioPerDoubling) {
    // A duration of 1024 is the base, at 72. Twice that gives 72 * 1.618 = 116.496 and half gives
    // about 44.5, while a duration of zero has no width at all.
    EXPECT_DOUBLE_EQ(fxhost::SliceWidth(1024), 72.0);
    EXPECT_NEAR(fxhost::SliceWidth(2048), 72.0 * 1.618, 1e-9);
    EXPECT_NEAR(fxhost::SliceWidth(512), 72.0 / 1.618, 1e-9);
    EXPECT_EQ(fxhost::SliceWidth(0), 0.0);
}

TEST(NoteSpacing, GivesEachSelectedMeasureItsNaturalWidthAndBeatChart) {
    fxhost::Document document = fxhost::GenerateDocument(6, 2);
    std::vector<std::int16_t> before;
    for (int m = 1; m <= 6; ++m) {
        before.push_back(document.MeasureWidth(m));
        // The generated widths must differ from the natural ones, or the check after spacing would
        // pass even if nothing had been changed.
        EXPECT_NE(document.MeasureWidth(m), fxhost::NaturalWidth(document, m)) << "generated measure " << m;
    }
    // Both ends of the selection count, so measures 2, 3 and 4 are spaced and 1, 5 and 6 must keep
    // their old widths.
    document.Select(2, 4);
    fxhost::ApplyNoteSpacing(document);
    for (int m = 1; m <= 6; ++m) {
        const bool selected = m >= 2 && m <= 4;
        EXPECT_EQ(document.MeasureWidth(m), selected ? fxhost::NaturalWidth(document, m) : before[m - 1])
            << m;
        const auto* chart = document.FindBeatChart(m);
        // A beat chart must exist for the spaced measures and for no others; the line after this
        // skips the rest of the checks where there is none.
        ASSERT_EQ(chart != nullptr, selected) << m;
        if (!chart) continue;
        EXPECT_EQ(chart->positions.front(), 0);
        EXPECT_TRUE(std::is_sorted(chart->offsets.begin(), chart->offsets.end()));
        EXPECT_EQ(chart->naturalWidth, document.MeasureWidth(m));
    }
}

TEST(GeneratedDocuments, AreTheSameEveryTime) {
    const fxhost::Document a = fxhost::GenerateDocument(20, 3), b = fxhost::GenerateDocument(20, 3);
    // Comparing all records catches any generated value that varies between runs, which would make
    // tests built on these documents unsteady.
    EXPECT_EQ(a.AllRecords(), b.AllRecords());
    EXPECT_EQ(a.MeasureCount(), 20);
    EXPECT_EQ(a.SlotCount(), 3);
}

// Entry details: the entry number fills key bytes 0-3, so no part of it reads as an open item
// number, and bytes 4-5 hold the incidence.
TEST_F(SubstituteHost, CreatesAnEntryDetailUnderTheNextIncidenceOfItsEntry) {
    constexpr std::uint32_t articulations = articulation_detail::Tag;
    for (std::int16_t inci : std::initializer_list<std::int16_t>{0, 1})
        document->Store(articulations, fxhost::EntryDetailKey(70000, inci), {1});
    document->Store(articulations, fxhost::EntryDetailKey(70001, 0), {2});
    std::uint8_t bytes[10] = {9};
    // All rows work on the same document, so their order matters: 70000 starts with incidences 0
    // and 1, gets 2 in the first row and 3 in the last. Entry number 0xFFFF is an ordinary number
    // here, not a request for a new item, and gets its first incidence, 0.
    for (auto [entryNumber, expected] : std::vector<std::pair<std::int32_t, std::int16_t>>{
             {70000, 2}, {70001, 1}, {0xFFFF, 0}, {70000, 3}}) {
        fxhost::RecordKey key = fxhost::EntryDetailKey(entryNumber, -1);
        EXPECT_EQ(FX_CreateEData(articulations, key.bytes.data(), bytes, 10, FrameworkVersion), 1);
        EXPECT_EQ(key, fxhost::EntryDetailKey(entryNumber, expected));
        EXPECT_NE(document->Find(articulations, fxhost::EntryDetailKey(entryNumber, expected)), nullptr);
    }
}

TEST_F(SubstituteHost, DeletingAnEntryDetailClosesTheGapOfItsEntryOnly) {
    constexpr std::uint32_t notes = note_detail::Tag;
    for (std::uint8_t inci = 0; inci < 4; ++inci)
        document->Store(notes, fxhost::EntryDetailKey(7, inci), {std::uint8_t(10 + inci)});
    for (std::uint8_t inci = 0; inci < 2; ++inci)
        document->Store(notes, fxhost::EntryDetailKey(8, inci), {std::uint8_t(20 + inci)});

    fxhost::RecordKey key = fxhost::EntryDetailKey(7, 1);
    // Removing incidence 1 of entry 7 moves 2 down to 1 and 3 down to 2. Incidence 3 is then gone,
    // which is why the second delete returns 0.
    EXPECT_EQ(FX_DeleteEData(notes, key.bytes.data(), FrameworkVersion), 1);
    fxhost::RecordKey missing = fxhost::EntryDetailKey(7, 3);
    EXPECT_EQ(FX_DeleteEData(notes, missing.bytes.data(), FrameworkVersion), 0);

    std::vector<std::pair<std::int32_t, int>> left;
    // Entry number and incidence are folded into one number: entry 7, incidence 1 becomes 701. It
    // now holds 12, the byte first stored under incidence 2, and entry 8 keeps both of its
    // records.
    for (const auto& [recordKey, bytes] : document->AllRecords().at(notes))
        left.push_back(
            {fxhost::EntryDetailNumber(recordKey) * 100 + fxhost::EntryDetailIncidence(recordKey), bytes[0]});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::pair<std::int32_t, int>>{
                        {700, 10}, {701, 12}, {702, 13}, {800, 20}, {801, 21}}));
}

TEST_F(SubstituteHost, DeletingOtherRecordsLeavesTheirIncidences) {
    for (std::int16_t inci : std::initializer_list<std::int16_t>{0, 1, 2}) Put(1, inci);
    fxhost::RecordKey key = fxhost::RecordKey::Of(1, 0);
    EXPECT_EQ(FX_DeleteEData(TAG, key.bytes.data(), FrameworkVersion), 1);
    // Ordinary records do not close up: incidence 0 stays empty instead of being filled by 1, and
    // 2 is still found under its own key.
    EXPECT_EQ(document->Find(TAG, fxhost::RecordKey::Of(1, 0)), nullptr);
    EXPECT_NE(document->Find(TAG, fxhost::RecordKey::Of(1, 2)), nullptr);
}

}  // namespace
