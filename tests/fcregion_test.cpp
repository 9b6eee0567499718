// The music region's tests against measures, staves and positions, its document tracking, and
// the cells of a region.
#include <utility>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

// The largest signed 32-bit value. As an end position it means up to the end of the last measure,
// however long that measure is.
constexpr std::int32_t End = 0x7FFFFFFF;

EREGION Selection(std::int16_t firstMeasure, std::int16_t lastMeasure, std::int16_t firstSlot,
                  std::int16_t lastSlot, std::int32_t from = 0, std::int32_t to = End) {
    // Fields not set below stay zero, the slot contexts among them; tests that care about those
    // set them afterwards. With the default positions the selection covers whole measures.
    EREGION record{};
    record.startMeasure = firstMeasure;
    record.endMeasure = lastMeasure;
    record.startSlot = firstSlot;
    record.endSlot = lastSlot;
    record.startPosition = from;
    record.endPosition = to;
    return record;
}

class Regions : public HostTest {
protected:
    // A document whose slots 1, 2, ... show the given staves.
    fxhost::Document& UseStaves(std::vector<int> staves) {
        // Slots follow the order in which staves are added: {5, 2, 7} puts staff 5 in slot 1 and
        // staff 7 in slot 3. The document is moved into the host, so tests must reach it through
        // the host afterwards.
        fxhost::Document document;
        for (int staff : staves) document.AddStaff(staff);
        host.SetCurrent(host.Open(std::move(document)));
        return host.Current();
    }
};

// ---------------------------------------------------------------------------------------------

struct MeasureCase {
    const char* name;
    std::int16_t measure;
    bool included;
};

const MeasureCase measureCases[] = {
    {"BeforeTheFirst", 0, false}, {"First", 1, true},      {"Inside", 2, true}, {"Last", 4, true},
    {"AfterTheLast", 5, false},   {"Negative", -1, false},
};

class MeasureIncluded : public Regions, public ::testing::WithParamInterface<MeasureCase> {};

// Both ends belong to the region: measures 1 and 4 are in, 0 and 5 are out.
TEST_P(MeasureIncluded, RunsFromTheFirstToTheLastMeasure) {
    EREGION record = Selection(1, 4, 1, 1);
    FCMusicRegion region(&record);
    EXPECT_EQ(region.IsMeasureIncluded(GetParam().measure), GetParam().included);
}

INSTANTIATE_TEST_SUITE_P(MeasuresOneToFour, MeasureIncluded, ::testing::ValuesIn(measureCases), CaseName());

// ---------------------------------------------------------------------------------------------

struct StaffCase {
    const char* name;
    std::int16_t staff;
    bool included;
    // How many slots the host is asked to convert. A staff below the first slot's number is turned
    // down after one conversion; the others need the last slot as well.
    std::size_t conversions;
};

// Slots 1 to 3 show staves 5, 2 and 7: the staff numbers of the first and last slot bound the
// test, whatever the slots between show.
const StaffCase staffCases[] = {
    {"FirstSlotsStaff", 5, true, 2},   {"BetweenByNumber", 6, true, 2}, {"LastSlotsStaff", 7, true, 2},
    {"MiddleSlotsStaff", 2, false, 1}, {"BelowFirst", 4, false, 1},     {"AboveLast", 8, false, 2},
};

class StaffIncluded : public Regions, public ::testing::WithParamInterface<StaffCase> {};

// Staff 6 counts as included because 5 <= 6 <= 7, though no slot shows it. Staff 2 is shown by
// slot 2 inside the selection, yet it fails because 2 < 5.
TEST_P(StaffIncluded, ComparesStaffNumbersOfTheFirstAndLastSlot) {
    UseStaves({5, 2, 7});
    EREGION record = Selection(1, 1, 1, 3);
    // Different contexts at the two ends show that each slot is converted with its own.
    record.startSlotContext = 11;
    record.endSlotContext = 22;
    FCMusicRegion region(&record);
    // Drops whatever was asked of the host while the document and region were set up, so that the
    // conversions counted below come from the query.
    host.ClearCalls();

    EXPECT_EQ(region.IsStaffIncluded(GetParam().staff), GetParam().included);
    const auto conversions = host.CallsOf("FX_SlotToInst");
    ASSERT_EQ(conversions.size(), GetParam().conversions);
    EXPECT_EQ(conversions[0].arguments, (std::vector<fxword>{1, 11, FrameworkVersion}));
    // The second conversion is missing in the cases decided by the first slot, so its arguments
    // can be checked only when it was made.
    if (conversions.size() > 1) {
        EXPECT_EQ(conversions[1].arguments, (std::vector<fxword>{3, 22, FrameworkVersion}));
    }
}

INSTANTIATE_TEST_SUITE_P(StavesFiveTwoSeven, StaffIncluded, ::testing::ValuesIn(staffCases), CaseName());

// ---------------------------------------------------------------------------------------------

struct PositionCase {
    const char* name;
    std::int16_t firstMeasure, lastMeasure;
    std::int32_t from, to;
    // The cell asked about; with the single slot showing staff 5, any other staff lies outside.
    std::int32_t cellMeasure, cellStaff;
    std::int32_t position;
    bool within;
};

// The start position counts in the first measure alone and the end position in the last alone.
// With measures 5 to 7 and positions 100 to 500, position 100000 in measure 5 is within, and so is
// 0 in measure 7, but 99 in measure 5 and 501 in measure 7 are not. Within a single measure both
// limits apply, and both are inclusive.
const PositionCase positionCases[] = {
    {"OneMeasureAtStart", 5, 5, 100, 500, 5, 5, 100, true},
    {"OneMeasureAtEnd", 5, 5, 100, 500, 5, 5, 500, true},
    {"OneMeasureBeforeStart", 5, 5, 100, 500, 5, 5, 99, false},
    {"OneMeasureAfterEnd", 5, 5, 100, 500, 5, 5, 501, false},
    {"FirstMeasureBeforeStart", 5, 7, 100, 500, 5, 5, 99, false},
    {"FirstMeasureBeyondEndPosition", 5, 7, 100, 500, 5, 5, 100000, true},
    {"MiddleMeasureAnywhere", 5, 7, 100, 500, 6, 5, 0, true},
    {"MiddleMeasureAtItsEnd", 5, 7, 100, 500, 6, 5, End, true},
    {"LastMeasureBeforeStartPosition", 5, 7, 100, 500, 7, 5, 0, true},
    {"LastMeasureAfterEnd", 5, 7, 100, 500, 7, 5, 501, false},
    {"MeasureOutside", 5, 7, 0, End, 8, 5, 0, false},
    {"StaffOutside", 5, 7, 0, End, 6, 9, 0, false},
};

class CellPosWithin : public Regions, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(CellPosWithin, ChecksPositionsOnlyInTheFirstAndLastMeasure) {
    const PositionCase& c = GetParam();
    UseStaves({5});
    EREGION record = Selection(c.firstMeasure, c.lastMeasure, 1, 1, c.from, c.to);
    FCMusicRegion region(&record);
    FCCell cell(c.cellMeasure, c.cellStaff);
    EXPECT_EQ(region.IsCellPosWithin(&cell, c.position), c.within);
}

INSTANTIATE_TEST_SUITE_P(Positions, CellPosWithin, ::testing::ValuesIn(positionCases), CaseName());

// ---------------------------------------------------------------------------------------------

struct PartialCase {
    const char* name;
    std::int32_t from, to;
    bool partial;
};

// A region is whole only when it starts at 0 and ends at exactly End. One unit less at the end
// already makes it partial, without regard to the length of the measure.
const PartialCase partialCases[] = {
    {"WholeMeasures", 0, End, false},
    {"StartsInside", 1, End, true},
    {"EndsOneBeforeTheEnd", 0, End - 1, true},
    {"EndsAtABeat", 0, 1024, true},
};

class Partial : public Regions, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(Partial, OnlyWholeMeasuresAreNotPartial) {
    EREGION record = Selection(1, 2, 1, 1, GetParam().from, GetParam().to);
    FCMusicRegion region(&record);
    EXPECT_EQ(region.IsPartial(), GetParam().partial);
}

INSTANTIATE_TEST_SUITE_P(Positions, Partial, ::testing::ValuesIn(partialCases), CaseName());

// A null record leaves measures and document number at zero, and the host is not even asked for
// the current document. Such a region counts as partial, so a false answer from IsPartial also
// tells that it was filled.
TEST_F(Regions, RegionFromNullIsEmptyPartialAndAsksNothing) {
    FCMusicRegion region(nullptr);
    EXPECT_TRUE(region.IsPartial());
    EXPECT_EQ(region.startMeasure, 0);
    EXPECT_EQ(region.endMeasure, 0);
    EXPECT_EQ(region.documentID, 0);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Regions, CopiesTheWholeSelectionRecord) {
    // The values differ from field to field, so two fields copied into each other's place would
    // show.
    EREGION record = Selection(3, 9, 2, 4, 256, 3072);
    record.startSlotContext = 0x1234;
    // Above 0x7FFF, so the comparison below fails if the context is held as a signed 16-bit
    // number.
    record.endSlotContext = 0xFEDC;
    FCMusicRegion region(&record);
    EXPECT_EQ(region.startSlotContext, 0x1234);
    EXPECT_EQ(region.startSlot, 2);
    EXPECT_EQ(region.startMeasure, 3);
    EXPECT_EQ(region.startPosition, 256);
    EXPECT_EQ(region.endSlotContext, 0xFEDC);
    EXPECT_EQ(region.endSlot, 4);
    EXPECT_EQ(region.endMeasure, 9);
    EXPECT_EQ(region.endPosition, 3072);
}

TEST_F(Regions, RemembersTheDocumentThatWasCurrent) {
    const int first = host.Open(fxhost::GenerateDocument(2));
    const int second = host.Open(fxhost::GenerateDocument(3));
    host.SetCurrent(second);
    EREGION record = Selection(1, 1, 1, 1);
    FCMusicRegion region(&record);
    EXPECT_EQ(region.documentID, second);
    EXPECT_TRUE(region.IsCurrentDocument());

    // The region keeps the number it took when it was built. Making another document current
    // changes the answer of IsCurrentDocument, not the region.
    host.SetCurrent(first);
    EXPECT_FALSE(region.IsCurrentDocument());
}

TEST_F(Regions, HostWithoutDocumentNumbersGivesDocumentZero) {
    UseDocument(2);
    // A document is open and current, but the host no longer offers the service that numbers it;
    // the region must still be built, with 0 as its document.
    host.Withhold("FX_GetCurrentEnigmaDocument");
    EREGION record = Selection(1, 1, 1, 1);
    FCMusicRegion region(&record);
    EXPECT_EQ(region.documentID, 0);
}

TEST_F(Regions, FullDocumentTakesTheHostsWholeDocumentRegion) {
    fxhost::Document& document = UseDocument(3, 2);
    // A selection smaller than the document, so that a region taken from it would differ from the
    // expected one in its measures, slots and positions.
    document.Select(2, 2, 1, 1, 512, 1024);
    FCMusicRegion region(nullptr);

    region.SetFullDocument();
    EXPECT_EQ(region.startMeasure, 1);
    EXPECT_EQ(region.endMeasure, 3);
    EXPECT_EQ(region.startSlot, 1);
    EXPECT_EQ(region.endSlot, 2);
    EXPECT_FALSE(region.IsPartial());
    // The region was built from null and so had no document; filling it must also record the
    // current one.
    EXPECT_EQ(region.documentID, host.CurrentNumber());
    const auto calls = host.CallsOf("FX_GetCurERegions");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Version(), FrameworkVersion);
}

// ---------------------------------------------------------------------------------------------

using Cell = std::pair<int, int>;  // measure, staff

// Lists the cells in collection order, so comparing the result checks the order as well as the
// contents. The cast is unchecked: the collection must hold nothing but FCCell objects.
std::vector<Cell> CellsOf(const FCCells& cells) {
    std::vector<Cell> result;
    for (int i = 0; i < cells.count; ++i) {
        auto* cell = static_cast<FCCell*>(cells.GetItemAt(i));
        result.emplace_back(cell->measure, cell->staff);
    }
    return result;
}

class CellRecorder : public FCIteratorHandler {
public:
    // With the default 0 the recorder never stops a visit, since the number of cells seen is at
    // least 1 when it is compared.
    explicit CellRecorder(int stopOn = 0) : stopAt(stopOn) {}
    bool Iterate(__FCBase* object) override {
        auto* cell = static_cast<FCCell*>(object);
        visited.emplace_back(cell->measure, cell->staff);
        // The cell at which the visit stops is recorded before false is returned, so it still
        // appears in visited.
        return static_cast<int>(visited.size()) != stopAt;
    }
    int stopAt;
    std::vector<Cell> visited;
};

TEST_F(Regions, ApplyRegionGivesCellsMeasureByMeasureInSlotOrder) {
    UseStaves({4, 9, 6});
    EREGION record = Selection(2, 3, 1, 2);
    // The contexts of the two ends differ, so the check at the end of the test can tell which of
    // them was used.
    record.startSlotContext = 3;
    record.endSlotContext = 8;
    FCMusicRegion region(&record);
    host.ClearCalls();

    FCCells cells;
    cells.ApplyRegion(&region);
    // Measures form the outer loop and slots the inner one. Staff 9 comes before any staff of the
    // next measure, and staff 6 is absent because slot 3 lies outside the region.
    EXPECT_EQ(CellsOf(cells), (std::vector<Cell>{{2, 4}, {2, 9}, {3, 4}, {3, 9}}));
    // Every slot is converted with the start slot's context.
    for (const fxhost::ServiceCall& call : host.CallsOf("FX_SlotToInst")) EXPECT_EQ(call.arguments[1], 3u);
}

TEST_F(Regions, ApplyRegionReplacesTheCells) {
    UseStaves({1, 2});
    EREGION wide = Selection(1, 4, 1, 2);
    EREGION narrow = Selection(3, 3, 2, 2);
    FCMusicRegion wideRegion(&wide), narrowRegion(&narrow);
    FCCells cells;
    cells.ApplyRegion(&wideRegion);
    // Four measures on two slots give 4 * 2 = 8 cells, enough to show any that remain after the
    // second region.
    ASSERT_EQ(cells.count, 8);

    cells.ApplyRegion(&narrowRegion);
    EXPECT_EQ(CellsOf(cells), (std::vector<Cell>{{3, 2}}));
    // Capacity is the room in the list and not its length: it is 10 here with a single cell in
    // use.
    EXPECT_EQ(cells.capacity, 10);
}

// One row drives either kind of visit: byMeasure decides whether number is taken as a measure or
// as a staff. A stopAt of 0 lets the visit run to its end.
struct CellVisitCase {
    const char* name;
    bool byMeasure;
    int number;
    int stopAt;
    std::vector<Cell> visited;
    // Counts the cells for which the handler returned true. In StopsAtFirstFalse two cells are
    // visited, but the second returns false, so the answer is 1.
    int answer;
};

// Cells of measures 2 to 3 on slots showing staves 4, 9 and 6.
const CellVisitCase cellVisitCases[] = {
    {"OneMeasure", true, 3, 0, {{3, 4}, {3, 9}, {3, 6}}, 3},
    {"OneStaff", false, 9, 0, {{2, 9}, {3, 9}}, 2},
    {"StopsAtFirstFalse", true, 2, 2, {{2, 4}, {2, 9}}, 1},
    {"NoSuchMeasure", true, 5, 0, {}, 0},
};

class CellVisits : public Regions, public ::testing::WithParamInterface<CellVisitCase> {};

// The region gives six cells, three staves in each of two measures. Asking for staff 9 visits {2,
// 9} and {3, 9} and answers 2; asking for measure 5 calls the handler not once and answers 0.
TEST_P(CellVisits, VisitOnlyTheMatchingCells) {
    const CellVisitCase& c = GetParam();
    UseStaves({4, 9, 6});
    EREGION record = Selection(2, 3, 1, 3);
    FCMusicRegion region(&record);
    FCCells cells;
    cells.ApplyRegion(&region);

    CellRecorder handler(c.stopAt);
    const int answer =
        c.byMeasure ? cells.ForEachAtMeasure(c.number, &handler) : cells.ForEachAtStaff(c.number, &handler);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(handler.visited, c.visited);
}

INSTANTIATE_TEST_SUITE_P(Visits, CellVisits, ::testing::ValuesIn(cellVisitCases), CaseName());

}  // namespace
