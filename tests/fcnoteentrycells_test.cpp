// Entry cells and the note-entry browser against the substitute host: the shown layers of one
// measure on one staff, saving, closest positions, region bounds and the handler's stop and save.
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

using Lines = std::vector<std::string>;
// An entry by its measure and position.
using Place = std::pair<int, std::int32_t>;
using Places = std::vector<Place>;

std::int32_t PositionOf(const EXENTRY& entry) { return entry.position; }
std::int16_t DisplacementOf(const EXNOTE& note) { return note.displacement; }

// The cast is unchecked, so the collection passed in must hold note entries. A null item stays
// null through the cast.
FCNoteEntry* EntryAt(const __FCCollection& collection, int index) {
    return static_cast<FCNoteEntry*>(collection.GetItemAt(index));
}

// A host that refuses frames of one layer.
int refusedLayer = -1;
// Arguments arrive as plain words and are narrowed to the types LendFrame takes. Answering 0 is
// the refusal. The layer it refuses is a file-wide variable that no fixture resets, so a test sets
// it before relying on this.
fxword FXCALL LoadRefusingLayer(fxword loadArgument, fxword slot, fxword measure, fxword layer, fxword,
                                fxword) {
    if (static_cast<std::int16_t>(layer) == refusedLayer) return 0;
    return reinterpret_cast<fxword>(fxhost::Host::Active()->LendFrame(
        static_cast<std::uint16_t>(loadArgument), static_cast<std::int16_t>(slot),
        static_cast<std::int16_t>(measure), static_cast<std::int16_t>(layer)));
}

// A host that refuses to store frames of one layer.
fxword FXCALL SaveRefusingLayer(fxword frame, fxword) {
    // The frame word is the lent frame's address. The layer is read from the frame itself.
    auto* lent = reinterpret_cast<EXTGF2005a*>(frame);
    if (lent->layer == refusedLayer) return 0;
    return fxhost::Host::Active()->StoreFrame(lent) ? 1 : 0;
}

// A host that shows every layer it is asked about.
fxword FXCALL ShowEveryLayer(fxword, fxword) { return 1; }

// Records where the entries it is given lie; optionally marks the first note of each deleted,
// and refuses the one it is told to.
class RecordingHandler : public FCIteratorHandler {
public:
    // The place is recorded before the answer is worked out, so a refused entry still appears in
    // seen.
    bool Iterate(__FCBase* object) override {
        auto* entry = static_cast<FCNoteEntry*>(object);
        seen.emplace_back(entry->measure, PositionOf(*entry->entryRecord));
        // Marked only: the browser removes marked notes from the record after the call.
        if (markFirstNote && entry->count > 0) static_cast<FCNote*>(entry->GetItemAt(0))->deleted = true;
        // The size already includes this entry, which makes refuseCall count from 1: with 2, the
        // first call answers true and the second false.
        return static_cast<int>(seen.size()) != refuseCall;
    }
    bool Match(__FCBase*) override {
        ++matches;
        return true;
    }
    Places seen;
    // A size can never equal -1, so by default no entry is refused.
    int refuseCall = -1;
    bool markFirstNote = false;
    int matches = 0;
};

class EntryCells : public HostTest {
protected:
    // Runs after the test body, when cells local to it are already destroyed. A frame that a
    // cell's destructor failed to hand back shows up here as an outstanding loan.
    void TearDown() override {
        EXPECT_EQ(host.OutstandingLoans(), 0u);
        EXPECT_EQ(host.UnknownFrameCalls(), 0);
    }

    // A document of empty measures, for tests that place every entry themselves.
    fxhost::Document& UseBlankDocument(int measures, int staves = 1) {
        // Staves and measures are numbered from 1, in the order they are added. The finished
        // document is moved into the host and made current, and every helper below works on the
        // current one.
        fxhost::Document document;
        for (int staff = 1; staff <= staves; ++staff) document.AddStaff(staff);
        for (int measure = 1; measure <= measures; ++measure) document.AddMeasure(300);
        host.SetCurrent(host.Open(std::move(document)));
        return host.Current();
    }

    // Two-note chords at the positions; answers their entry numbers.
    std::vector<std::int32_t> AddChords(int staff, int measure, int layer,
                                        const std::vector<std::int32_t>& positions) {
        std::vector<std::int32_t> numbers;
        for (std::int32_t position : positions) {
            // Derives the chord from the position: 1024 gives 4 and 8, 2048 gives 8 and 12. The
            // two notes of a chord always differ, which lets a test tell a removed first note from
            // one left alone.
            const auto low = static_cast<std::int16_t>(position / 256);
            numbers.push_back(NumberOf(host.Current().AddEntry(staff, measure, layer, position, 1024,
                                                               {low, static_cast<std::int16_t>(low + 4)})));
        }
        return numbers;
    }

    // Answers a reference, not a copy. A test that compares the state before and after a save has
    // to copy the first result.
    const std::vector<EXENTRY>& Stored(int staff, int measure, int layer) {
        return host.Current().Entries(staff, measure, layer);
    }

    Lines TraceOf(const std::string& service) const {
        Lines lines;
        for (const fxhost::ServiceCall& call : host.CallsOf(service)) lines.push_back(call.text);
        return lines;
    }

    static FCMusicRegion Region(int firstMeasure, std::int32_t from, int lastMeasure, std::int32_t to) {
        FCMusicRegion region(nullptr);
        // Both slots are 1, so a region built here covers the first staff only, whatever else the
        // document holds.
        region.startSlot = 1;
        region.endSlot = 1;
        region.startMeasure = static_cast<std::int16_t>(firstMeasure);
        region.startPosition = from;
        region.endMeasure = static_cast<std::int16_t>(lastMeasure);
        region.endPosition = to;
        return region;
    }
};

// ---------------------------------------------------------------------------------------------
// Loading and saving a cell

TEST_F(EntryCells, LoadEveryShownLayerInOrderAndChainWithinEachLayer) {
    UseBlankDocument(1);
    const auto first = AddChords(1, 1, 0, {0, 2048});
    const auto second = AddChords(1, 1, 1, {0, 1024, 3072});
    const auto fourth = AddChords(1, 1, 3, {512});
    FCNoteEntryCell cell(1, 1);
    EXPECT_STREQ(cell.ClassName(), "FCNoteEntryCell");

    ASSERT_TRUE(cell.Load());
    // Layer 2 has no entries and is still requested. Its frame counts among the four loans below.
    EXPECT_EQ(TraceOf("FX_LoadTGF"), (Lines{"FX_LoadTGF 0 1 1 0 1", "FX_LoadTGF 0 1 1 1 1",
                                            "FX_LoadTGF 0 1 1 2 1", "FX_LoadTGF 0 1 1 3 1"}));
    EXPECT_EQ(host.OutstandingLoans(), 4u);

    // The empty list keeps layer 2's place, so the outer index stays equal to the layer number.
    const std::vector<std::vector<std::int32_t>> layers = {first, second, {}, fourth};
    // i runs on across the layers because the cell is one flat list, while j starts again in each
    // layer. The lists give 2 + 3 + 0 + 1 = 6 entries.
    int i = 0;
    for (const auto& numbers : layers) {
        for (std::size_t j = 0; j < numbers.size(); ++j, ++i) {
            const FCNoteEntry* entry = EntryAt(cell, i);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(NumberOf(*entry->entryRecord), numbers[j]) << "entry " << i;
            // The links stop at layer borders. Entry 2 is the first of layer 1, so its previous is
            // null although entry 1 stands just before it in the cell.
            EXPECT_EQ(entry->previous, j == 0 ? nullptr : EntryAt(cell, i - 1)) << "entry " << i;
            EXPECT_EQ(entry->next, j + 1 == numbers.size() ? nullptr : EntryAt(cell, i + 1)) << "entry " << i;
            EXPECT_EQ(entry->count, 2) << "entry " << i;
        }
    }
    EXPECT_EQ(cell.count, i);
}

TEST_F(EntryCells, HiddenLayerContributesNothing) {
    UseBlankDocument(1);
    AddChords(1, 1, 0, {0});
    AddChords(1, 1, 1, {0, 1024});
    host.Current().ShowLayer(1, false);

    FCNoteEntryCell cell(1, 1);
    ASSERT_TRUE(cell.Load());
    EXPECT_EQ(cell.frames[1], nullptr);
    // Layers 0, 2 and 3 are lent. The hidden layer is never borrowed, so its frame pointer stays
    // null.
    EXPECT_EQ(host.OutstandingLoans(), 3u);
    ASSERT_EQ(cell.count, 1);
    EXPECT_EQ(EntryAt(cell, 0)->frame->layer, 0);

    FCMusicRegion region = Region(1, 0, 1, 0x7FFFFFFF);
    RecordingHandler handler;
    FCBrowserNoteEntries browser;
    // The browser answers the number of cells it walked, not of entries: one staff times one
    // measure is 1.
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 1);
    EXPECT_EQ(handler.seen, (Places{{1, 0}}));
}

TEST_F(EntryCells, HostWithMoreThanTwentyLayersIsServedTwenty) {
    UseBlankDocument(1);
    host.SetMaxLayers(25);
    host.Implement("FX_GetShowLayer", AsProc(&ShowEveryLayer));
    // Index 19 is the last layer served and index 20 the first one left out. With an entry in
    // each, the count of 1 below shows where the limit falls.
    const auto last = AddChords(1, 1, 19, {0});
    AddChords(1, 1, 20, {0});

    {
        FCNoteEntryCell cell(1, 1);
        ASSERT_TRUE(cell.Load());
        std::vector<int> layers;
        // Argument 3 is the layer, as in the call's signature: load argument, slot, measure,
        // layer.
        for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadTGF"))
            layers.push_back(static_cast<int>(call.arguments[3]));
        std::vector<int> first20;
        for (int k = 0; k < 20; ++k) first20.push_back(k);
        EXPECT_EQ(layers, first20);
        EXPECT_EQ(host.OutstandingLoans(), 20u);
        ASSERT_EQ(cell.count, 1);
        EXPECT_EQ(NumberOf(*EntryAt(cell, 0)->entryRecord), last[0]);
        EXPECT_EQ(cell.measure, 1);
        EXPECT_EQ(cell.staff, 1);

        EXPECT_TRUE(cell.Save());
        EXPECT_EQ(host.CallsOf("FX_SaveTGF").size(), 20u);
    }
    // Counted after the inner block because the frames are returned when the cell is destroyed.
    EXPECT_EQ(host.CallsOf("FX_FreeTGF").size(), 20u);
}

struct LoadFailureCase {
    const char* name;
    int refusedLayer;
    bool loadedBefore;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// one as the struct. Without it a failing case is printed as raw bytes.
void PrintTo(const LoadFailureCase& row, std::ostream* out) { *out << row.name; }

const LoadFailureCase loadFailureCases[] = {
    {"FirstLayerRefused", 0, false},
    {"ThirdLayerRefused", 2, false},
    {"LastLayerRefused", 3, false},
    {"RefusedOnReload", 1, true},
};

class CellLoadFailures : public EntryCells, public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(CellLoadFailures, LeaveTheCellEmptyAndReturnEveryFrame) {
    const LoadFailureCase& row = GetParam();
    UseBlankDocument(1);
    for (int layer = 0; layer < 4; ++layer) AddChords(1, 1, layer, {0, 2048});
    // Nothing is refused yet, so the first load of the RefusedOnReload case can succeed with the
    // replaced service already in place.
    refusedLayer = -1;
    host.Implement("FX_LoadTGF", AsProc(&LoadRefusingLayer));
    FCNoteEntryCell cell(1, 1);
    if (row.loadedBefore) {
        ASSERT_TRUE(cell.Load());
    }
    refusedLayer = row.refusedLayer;

    EXPECT_FALSE(cell.Load());
    EXPECT_EQ(cell.count, 0);
    for (EXTGF2005a* frame : cell.frames) EXPECT_EQ(frame, nullptr);
    // Frames lent before the refusal must go back too: with layer 2 refused, layers 0 and 1 were
    // already on loan. On a reload the four frames of the first load are also due.
    EXPECT_EQ(host.OutstandingLoans(), 0u);
    EXPECT_EQ(host.UnknownFrameCalls(), 0);
    EXPECT_EQ(cell.FindClosestPos(0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EntryCells, CellLoadFailures, ::testing::ValuesIn(loadFailureCases), CaseName());

TEST_F(EntryCells, SaveStoresEveryFrameWithoutReloading) {
    UseBlankDocument(1);
    for (int layer = 0; layer < 3; ++layer) AddChords(1, 1, layer, {0, 1024});
    FCNoteEntryCell cell(1, 1);
    ASSERT_TRUE(cell.Load());
    for (int i = 0; i < cell.count; ++i)
        static_cast<FCNote*>(EntryAt(cell, i)->GetItemAt(0))->noteRecord->displacement = 30;
    // Drops the calls made by Load, so the empty traces checked below speak for Save alone.
    host.ClearCalls();

    EXPECT_TRUE(cell.Save());
    // Layer 3 has no entries, but its frame was loaded and is therefore stored as well.
    EXPECT_EQ(TraceOf("FX_SaveTGF"),
              (Lines{"FX_SaveTGF 1 1 0", "FX_SaveTGF 1 1 1", "FX_SaveTGF 1 1 2", "FX_SaveTGF 1 1 3"}));
    EXPECT_TRUE(host.CallsOf("FX_LoadTGF").empty());
    // Saving keeps the frames on loan. They go back when the cell is destroyed.
    EXPECT_TRUE(host.CallsOf("FX_FreeTGF").empty());
    for (int layer = 0; layer < 3; ++layer)
        for (const EXENTRY& entry : Stored(1, 1, layer)) EXPECT_EQ(DisplacementOf(entry.notes[0]), 30);
}

TEST_F(EntryCells, SaveAsksForTheLayerCountAndSavesOnlyBelowItButFreesEveryFrame) {
    UseBlankDocument(1);
    for (int layer = 0; layer < 4; ++layer) AddChords(1, 1, layer, {0});
    {
        FCNoteEntryCell cell(1, 1);
        ASSERT_TRUE(cell.Load());
        // The limit drops while four frames are held. Save must follow the new count and store
        // two, yet the destructor must still return all four.
        host.SetMaxLayers(2);
        host.ClearCalls();

        EXPECT_TRUE(cell.Save());
        EXPECT_EQ(host.CallsOf("FX_GetMaxLayers").size(), 1u);
        EXPECT_EQ(TraceOf("FX_SaveTGF"), (Lines{"FX_SaveTGF 1 1 0", "FX_SaveTGF 1 1 1"}));
    }
    EXPECT_EQ(host.CallsOf("FX_FreeTGF").size(), 4u);
}

TEST_F(EntryCells, SaveGoesOnAfterARefusedFrameAndAnswersFalse) {
    UseBlankDocument(1);
    for (int layer = 0; layer < 3; ++layer) AddChords(1, 1, layer, {0});
    // Only the save service is replaced, so loading this layer still works and the cell holds its
    // changed entry.
    refusedLayer = 1;
    host.Implement("FX_SaveTGF", AsProc(&SaveRefusingLayer));
    FCNoteEntryCell cell(1, 1);
    ASSERT_TRUE(cell.Load());
    for (int i = 0; i < cell.count; ++i)
        static_cast<FCNote*>(EntryAt(cell, i)->GetItemAt(0))->noteRecord->displacement = 30;

    EXPECT_FALSE(cell.Save());
    EXPECT_EQ(DisplacementOf(Stored(1, 1, 0)[0].notes[0]), 30);
    // The chord at position 0 was created with 0 as its first note, and the refused store leaves
    // that in the document.
    EXPECT_NE(DisplacementOf(Stored(1, 1, 1)[0].notes[0]), 30);
    EXPECT_EQ(DisplacementOf(Stored(1, 1, 2)[0].notes[0]), 30);
}

// ---------------------------------------------------------------------------------------------
// Finding entries

struct ClosestCase {
    const char* name;
    std::int32_t target;
    std::int32_t found;  // -1: none
};

void PrintTo(const ClosestCase& row, std::ostream* out) { *out << row.name; }

// Entries at 0 and 512.
const ClosestCase closestCases[] = {
    {"HalfWayGoesToTheEarlier", 256, 0}, {"NearerTheLater", 257, 512},    {"ExactlyOnAnEntry", 512, 512},
    {"BeforeTheFirst", -300, 0},         {"JustWithinReach", 20511, 512}, {"OutOfReachAfter", 20512, -1},
    {"OutOfReachBefore", -20000, -1},
};

class ClosestPositions : public EntryCells, public ::testing::WithParamInterface<ClosestCase> {};

TEST_P(ClosestPositions, FindTheNearestEntryWithinReach) {
    const ClosestCase& row = GetParam();
    UseBlankDocument(2);
    AddChords(1, 1, 0, {0, 512});
    FCNoteEntryCell cell(1, 1);
    ASSERT_TRUE(cell.Load());

    // A tie goes to the earlier entry: 256 is 256 away from both. The reach ends just below 20000:
    // 20511 lies 19999 after the entry at 512 and finds it, while 20512 lies 20000 after it and
    // finds nothing.
    const FCNoteEntry* found = cell.FindClosestPos(row.target);
    if (row.found < 0) {
        EXPECT_EQ(found, nullptr);
    } else {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(PositionOf(*found->entryRecord), row.found);
    }
    // The cell takes the measure first and the staff second, the reverse of AddChords. This is
    // measure 2, which was left without entries; loading it succeeds, unlike a refused load.
    FCNoteEntryCell empty(2, 1);
    ASSERT_TRUE(empty.Load());
    EXPECT_EQ(empty.FindClosestPos(row.target), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EntryCells, ClosestPositions, ::testing::ValuesIn(closestCases), CaseName());

TEST_F(EntryCells, RegionItemOutsideTheCollectionOrWithoutARegionIsNull) {
    UseBlankDocument(1);
    AddChords(1, 1, 0, {0});
    FCNoteEntryCell cell(1, 1);
    ASSERT_TRUE(cell.Load());
    FCMusicRegion region = Region(1, 0, 1, 0x7FFFFFFF);
    EXPECT_NE(cell.GetRegionItemAt(0, &region), nullptr);
    EXPECT_EQ(cell.GetRegionItemAt(-1, &region), nullptr);
    // The cell holds one entry, so index 1 is the first past the end.
    EXPECT_EQ(cell.GetRegionItemAt(1, &region), nullptr);
    EXPECT_EQ(cell.GetRegionItemAt(0, nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The browser

struct BoundsCase {
    const char* name;
    int firstMeasure;
    std::int32_t from;
    int lastMeasure;
    std::int32_t to;
    // In the order of the walk, since the test compares the whole list.
    Places offered;
};

void PrintTo(const BoundsCase& row, std::ostream* out) { *out << row.name; }

// The largest 32-bit position, so an end position set to it cuts off no entry of the last measure.
constexpr std::int32_t MeasureEnd = 0x7FFFFFFF;

// Entries at 0, 1024, 2048 and 3072 in every measure.
const BoundsCase boundsCases[] = {
    {"WholeMeasures",
     1,
     0,
     2,
     MeasureEnd,
     {{1, 0}, {1, 1024}, {1, 2048}, {1, 3072}, {2, 0}, {2, 1024}, {2, 2048}, {2, 3072}}},
    {"StartPositionIsInclusive",
     1,
     1024,
     2,
     MeasureEnd,
     {{1, 1024}, {1, 2048}, {1, 3072}, {2, 0}, {2, 1024}, {2, 2048}, {2, 3072}}},
    {"JustAfterTheStartPosition",
     1,
     1025,
     2,
     MeasureEnd,
     {{1, 2048}, {1, 3072}, {2, 0}, {2, 1024}, {2, 2048}, {2, 3072}}},
    {"EndPositionIsInclusive",
     1,
     0,
     2,
     2048,
     {{1, 0}, {1, 1024}, {1, 2048}, {1, 3072}, {2, 0}, {2, 1024}, {2, 2048}}},
    {"JustBeforeTheEndPosition", 1, 0, 2, 2047, {{1, 0}, {1, 1024}, {1, 2048}, {1, 3072}, {2, 0}, {2, 1024}}},
    {"SameStartAndEndMeasure", 2, 1024, 2, 2048, {{2, 1024}, {2, 2048}}},
    {"MiddleMeasureOffersEverything",
     1,
     3072,
     3,
     0,
     {{1, 3072}, {2, 0}, {2, 1024}, {2, 2048}, {2, 3072}, {3, 0}}},
};

class RegionBounds : public EntryCells, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(RegionBounds, OfferTheEntriesInsideTheRegion) {
    const BoundsCase& row = GetParam();
    // The second staff lies outside the region. The handler records no staff, so an entry offered
    // from it would show up as a repeated place.
    UseBlankDocument(3, 2);
    for (int measure = 1; measure <= 3; ++measure)
        for (int staff = 1; staff <= 2; ++staff) AddChords(staff, measure, 0, {0, 1024, 2048, 3072});
    FCMusicRegion region = Region(row.firstMeasure, row.from, row.lastMeasure, row.to);

    RecordingHandler handler;
    FCBrowserNoteEntries browser;
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), row.lastMeasure - row.firstMeasure + 1);
    // The start position limits only the first measure and the end position only the last. From
    // 3072 in measure 1 to 0 in measure 3, measure 2 is offered whole.
    EXPECT_EQ(handler.seen, row.offered);
    EXPECT_TRUE(host.CallsOf("FX_SaveTGF").empty());
}

INSTANTIATE_TEST_SUITE_P(EntryCells, RegionBounds, ::testing::ValuesIn(boundsCases), CaseName());

struct StopCase {
    const char* name;
    bool saveAfterIterate;
};

void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }

const StopCase stopCases[] = {
    {"Saved", true},
    {"NotSaved", false},
};

class HandlerStops : public EntryCells, public ::testing::WithParamInterface<StopCase> {};

TEST_P(HandlerStops, OnTheSecondEntryEndingTheWalk) {
    const StopCase& row = GetParam();
    UseBlankDocument(2);
    AddChords(1, 1, 0, {0, 1024, 2048});
    AddChords(1, 2, 0, {0});
    // A copy, because the walk may change the stored entries.
    const std::vector<EXENTRY> before = Stored(1, 1, 0);

    RecordingHandler handler;
    handler.refuseCall = 2;
    handler.markFirstNote = true;
    handler.saveAfterIterate = row.saveAfterIterate;
    FCMusicRegion region = Region(1, 0, 2, MeasureEnd);
    FCBrowserNoteEntries browser;
    // The stop falls inside the first cell, so no cell counts as walked.
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 0);

    EXPECT_EQ(handler.seen, (Places{{1, 0}, {1, 1024}}));
    for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadTGF"))
        EXPECT_EQ(call.arguments[2], 1u) << "the walk never reaches measure 2";
    // Stopping does not prevent the save: the cell is still stored when the handler asks for it,
    // including the note marked in the refused entry.
    EXPECT_EQ(host.CallsOf("FX_SaveTGF").empty(), !row.saveAfterIterate);

    const std::vector<EXENTRY>& after = Stored(1, 1, 0);
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // A visited entry lost its first note, and the second moved into its place.
        const bool changed = row.saveAfterIterate && i < 2;
        // The third entry was never offered, so it keeps both notes even when the cell is saved.
        EXPECT_EQ(NoteCountOf(after[i]), changed ? 1 : 2) << "entry " << i;
        // With saving on, the entry at 1024 goes from 4 and 8 to 8 alone, so its first note now
        // equals the old second one.
        EXPECT_EQ(DisplacementOf(after[i].notes[0]), DisplacementOf(before[i].notes[changed ? 1 : 0]))
            << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(EntryCells, HandlerStops, ::testing::ValuesIn(stopCases), CaseName());

TEST_F(EntryCells, CellWhoseFramesAreRefusedOffersNothingAndTheWalkGoesOn) {
    UseBlankDocument(2);
    AddChords(1, 1, 0, {0, 1024});
    AddChords(1, 2, 0, {0, 1024});
    host.RefuseFrameLoads(1);

    RecordingHandler handler;
    FCMusicRegion region = Region(1, 0, 2, MeasureEnd);
    FCBrowserNoteEntries browser;
    // A cell that fails to load still counts as walked, unlike one where the handler stops.
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 2);
    EXPECT_EQ(handler.seen, (Places{{2, 0}, {2, 1024}}));
}

TEST_F(EntryCells, BrowserWalksTheWholeDocumentAndOffersNoSearch) {
    UseBlankDocument(2, 2);
    AddChords(1, 1, 0, {0});
    AddChords(2, 2, 1, {512});
    FCBrowserNoteEntries browser;
    EXPECT_STREQ(browser.ClassName(), "__FCBrowserBase");

    RecordingHandler handler;
    EXPECT_EQ(browser.FindFirst(&handler), nullptr);
    EXPECT_EQ(handler.matches, 0);
    // Has to come before ForEach, which does call the host. Building the document and adding
    // chords leaves no trace in this list.
    EXPECT_TRUE(host.Calls().empty());

    // Two staves times two measures give four cells, and the two without entries count too.
    EXPECT_EQ(browser.ForEach(&handler), 4);
    EXPECT_EQ(handler.seen, (Places{{1, 0}, {2, 512}}));
}

}  // namespace
