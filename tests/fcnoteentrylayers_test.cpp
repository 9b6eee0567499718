// Entry layers against the substitute host: loading and chaining, failures, cloning entries and
// tuplets to another place, frame durations and the region walk.
#include <memory>
#include <ostream>
#include <vector>

#include "tests/entrylayers.h"

namespace {
// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(EntryLayers, LoadOneFramePerMeasureAndChainTheEntriesAcrossThem) {
    UseDocument(3, 2);
    // Arguments are layer, staff, first and last measure, so this is layer 0 of staff 2 over
    // measures 1 to 3. The trace further down carries the same values in a host order: staff, then
    // measure, then layer.
    FCNoteEntryLayer layer(0, 2, 1, 3);
    EXPECT_STREQ(layer.ClassName(), "FCNoteEntryLayer");
    EXPECT_TRUE(host.Calls().empty()) << "construction loads nothing";

    ASSERT_TRUE(layer.Load());
    EXPECT_EQ(layer.frameCount, 3);
    // Each loaded frame stays on loan from the host until the layer gives it back, so the loan
    // count equals the number of measures loaded.
    EXPECT_EQ(host.OutstandingLoans(), 3u);
    EXPECT_EQ(TraceOf("FX_LoadTGF"),
              (Lines{"FX_LoadTGF 0 2 1 0 1", "FX_LoadTGF 0 2 2 0 1", "FX_LoadTGF 0 2 3 0 1"}));
    ExpectEntriesOf(layer, StoredEntries(2, 1, 3, 0));
}

TEST_F(EntryLayers, ReloadingReleasesWhatTheLayerHeld) {
    UseDocument(2);
    FCNoteEntryLayer layer(0, 1, 1, 2);
    ASSERT_TRUE(layer.Load());
    ASSERT_TRUE(layer.Load());
    // Two loads borrow four frames in all. Two loans remain because the second load returns the
    // first pair.
    EXPECT_EQ(host.OutstandingLoans(), 2u);
    // The trace spans both loads, yet it holds one free per measure. The frames of the second load
    // are still held, as the layer is alive here.
    EXPECT_EQ(TraceOf("FX_FreeTGF"), (Lines{"FX_FreeTGF 1 1 0", "FX_FreeTGF 1 2 0"}));
    ExpectEntriesOf(layer, StoredEntries(1, 1, 2, 0));
}

// One range given to the constructor and what becomes of it: start and end are the arguments,
// resolvedEnd is the endMeasure the layer then holds, and loadedMeasures lists the measures
// requested from the host, in order.
struct RangeCase {
    const char* name;
    std::int16_t start;
    std::int16_t end;
    bool loads;
    std::int16_t resolvedEnd;
    std::vector<int> loadedMeasures;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// must stay in the namespace of the row type. Without it a failure would show raw bytes instead of
// the case name.
void PrintTo(const RangeCase& row, std::ostream* out) { *out << row.name; }

const RangeCase rangeCases[] = {
    {"MinusOneEndsAtTheDocumentsLastMeasure", 2, -1, true, 5, {2, 3, 4, 5}},
    {"MinusOneFromTheFirstMeasureCoversTheDocument", 1, -1, true, 5, {1, 2, 3, 4, 5}},
    {"SingleMeasure", 4, 4, true, 4, {4}},
    {"EndBelowStartLoadsNothing", 3, 2, false, 2, {}},
    {"OtherNegativeEndIsKeptAndLoadsNothing", 1, -2, false, -2, {}},
};

class LayerRanges : public EntryLayers, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(LayerRanges, CoverTheirMeasures) {
    const RangeCase& row = GetParam();
    UseDocument(5);
    FCNoteEntryLayer layer(0, 1, row.start, row.end);
    // Checked before Load, because the end is resolved at construction. In a document of five
    // measures -1 becomes 5, while -2 stays -2 and leaves an empty range.
    EXPECT_EQ(layer.endMeasure, row.resolvedEnd);

    EXPECT_EQ(layer.Load(), row.loads);
    std::vector<int> loaded;
    // The measure is the third argument of a load call, after a leading value and the staff. For
    // the row 2 to -1 this collects 2, 3, 4, 5.
    for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadTGF"))
        loaded.push_back(static_cast<int>(call.arguments[2]));
    EXPECT_EQ(loaded, row.loadedMeasures);
    // A range that loads nothing, such as 3 to 2, must also leave no frame slots and no loans
    // behind, so these checks run for the failing rows too.
    EXPECT_EQ(layer.frameCount, static_cast<int>(row.loadedMeasures.size()));
    EXPECT_EQ(host.OutstandingLoans(), row.loadedMeasures.size());
    if (row.loads) ExpectEntriesOf(layer, StoredEntries(1, row.start, row.resolvedEnd, 0));
    if (!row.loads) {
        EXPECT_EQ(layer.count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EntryLayers, LayerRanges, ::testing::ValuesIn(rangeCases), CaseName());

TEST_F(EntryLayers, HiddenLayerIsSkippedUnlessTheLayerAsksForIt) {
    UseDocument(3);
    host.Current().ShowLayer(0, false);

    FCNoteEntryLayer skipping(0, 1, 1, 3);
    ASSERT_TRUE(skipping.Load());
    // Skipping a hidden layer is not a failure: Load answers true and keeps one slot per measure,
    // each holding null. Code that goes through the frames has to allow for null slots.
    EXPECT_EQ(skipping.frameCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(skipping.frames[i], nullptr);
    EXPECT_EQ(skipping.count, 0);
    EXPECT_TRUE(host.CallsOf("FX_LoadTGF").empty());
    // Measure 2 lies inside the range, but its slot is null, so the duration is 0.
    EXPECT_EQ(skipping.CalcFrameDuration(2), 0);

    FCNoteEntryLayer loading(0, 1, 1, 3);
    // Has to be set before Load, which is where visibility decides whether a frame is fetched. The
    // layer above shows that skipping is the default.
    loading.skipHidden = false;
    ASSERT_TRUE(loading.Load());
    EXPECT_EQ(host.OutstandingLoans(), 3u);
    ExpectEntriesOf(loading, StoredEntries(1, 1, 3, 0));
}

TEST_F(EntryLayers, ChainRunsAcrossAnEmptyAndASkippedFrame) {
    fxhost::Document& document = UseDocument(4);
    // An empty measure still gets a frame from the host, unlike a skipped one. This test puts the
    // two side by side: measure 2 is loaded without entries, measure 3 is not loaded at all.
    document.Entries(1, 2, 0).clear();
    // The replacement procedure counts its calls in a variable outside the fixture, so the count
    // must restart here for call 3 to mean measure 3.
    showLayerCalls = 0;
    hiddenOnCall = 3;  // measure 3
    host.Implement("FX_GetShowLayer", AsProc(&ShowLayerButOnce));

    FCNoteEntryLayer layer(0, 1, 1, 4);
    ASSERT_TRUE(layer.Load());
    EXPECT_NE(layer.frames[1], nullptr);
    EXPECT_EQ(layer.frames[2], nullptr);
    // Measures 1, 2 and 4 are on loan. The empty frame of measure 2 counts, the null slot of
    // measure 3 does not.
    EXPECT_EQ(host.OutstandingLoans(), 3u);

    std::vector<Stored> expected = StoredEntries(1, 1, 1, 0);
    const std::vector<Stored> fourth = StoredEntries(1, 4, 4, 0);
    // Taken before the entries of measure 4 are appended. Afterwards the size would no longer give
    // the last entry of measure 1.
    const std::size_t lastOfFirst = expected.size() - 1;
    expected.insert(expected.end(), fourth.begin(), fourth.end());
    ExpectEntriesOf(layer, expected);
    const FCNoteEntry* last = EntryAt(layer, static_cast<int>(lastOfFirst));
    ASSERT_NE(last->next, nullptr);
    // The link jumps from measure 1 straight to measure 4, so neither a frame without entries nor
    // a null slot may break the chain.
    EXPECT_EQ(last->next->measure, 4);

    host.ClearCalls();
    // The null slot of measure 3 is answered by the layer itself, without passing a missing frame
    // to the host.
    EXPECT_EQ(layer.CalcFrameDuration(3), 0);
    EXPECT_TRUE(host.CallsOf("FX_GetTGFDuration").empty());
}

// ---------------------------------------------------------------------------------------------
// Failures leave the layer empty and every frame returned

enum class Step { Load, Reload, Clone };

// A failing step and the measure whose frame load the host refuses. For Step::Clone the measure
// picks the side that fails: 2 lies in the source range, 5 in the target range.
struct FailureCase {
    const char* name;
    Step step;
    int refusedMeasure;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

// The source is measures 1 to 3 of layer 0 on staff 1; a clone goes to measures 4 to 6 of
// layer 0 on staff 2.
const FailureCase failureCases[] = {
    {"LoadRefusedAtTheFirstMeasure", Step::Load, 1},
    {"LoadRefusedAtTheLastMeasure", Step::Load, 3},
    {"ReloadRefused", Step::Reload, 2},
    {"CloneTargetRefused", Step::Clone, 5},
    {"CloneSourceRefused", Step::Clone, 2},
};

class LayerFailures : public EntryLayers, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LayerFailures, LeaveTheLayerEmptyAndReturnEveryFrame) {
    const FailureCase& row = GetParam();
    UseDocument(6, 2);
    const auto targetBefore = StoredEntries(2, 4, 6, 0);
    FCNoteEntryLayer source(0, 1, 1, 3);
    // A reload needs a successful load first, and that load must come before the refusal is set
    // up. The frames it borrowed are then among those that have to be returned.
    if (row.step == Step::Reload) {
        ASSERT_TRUE(source.Load());
    }
    host.RefuseFrameLoads(row.refusedMeasure);

    std::unique_ptr<FCNoteEntryLayer> clone;
    FCNoteEntryLayer* failed = &source;
    if (row.step == Step::Clone) {
        // The source layer is not loaded in this branch, so the clone fetches the source measures
        // itself. A refusal still yields an object, owned by the caller, and the failure shows in
        // its empty state rather than in a null pointer.
        clone.reset(source.CreateCloneEntries(0, 2, 4));
        ASSERT_NE(clone, nullptr);
        failed = clone.get();
    } else {
        EXPECT_FALSE(source.Load());
    }

    EXPECT_EQ(failed->count, 0);
    EXPECT_EQ(failed->frameCount, 0);
    EXPECT_EQ(failed->frames.get(), nullptr);
    // With measure 5 refused, whatever was borrowed for the source range and for measure 4 has to
    // go back as well. Zero is the right total because no other layer holds a frame.
    EXPECT_EQ(host.OutstandingLoans(), 0u);
    EXPECT_EQ(host.UnknownFrameCalls(), 0);
    // A failed redirection stays at its own place.
    EXPECT_EQ(failed->layer, 0);
    EXPECT_EQ(failed->staff, 1);
    EXPECT_EQ(failed->startMeasure, 1);
    EXPECT_EQ(failed->endMeasure, 3);
    // Nothing may be written to the target when cloning fails, and the comparison of stored
    // entries below confirms that from the document's side.
    EXPECT_TRUE(host.CallsOf("FX_SaveTGF").empty());
    const auto targetAfter = StoredEntries(2, 4, 6, 0);
    ASSERT_EQ(targetAfter.size(), targetBefore.size());
    for (std::size_t i = 0; i < targetAfter.size(); ++i)
        EXPECT_EQ(ShapeOf(targetAfter[i].record), ShapeOf(targetBefore[i].record));
}

INSTANTIATE_TEST_SUITE_P(EntryLayers, LayerFailures, ::testing::ValuesIn(failureCases), CaseName());

// ---------------------------------------------------------------------------------------------
// Cloning

struct CloneCase {
    const char* name;
    std::int16_t layer;
    std::int16_t staff;
    std::int16_t start;
};

void PrintTo(const CloneCase& row, std::ostream* out) { *out << row.name; }

// The source is measures 1 to 3 of layer 0 on staff 1.
const CloneCase cloneCases[] = {
    {"ToAnotherStaff", 0, 2, 1},
    {"ToAnotherLayer", 1, 1, 1},
    {"ToLaterMeasures", 0, 1, 4},
    {"ToAnotherLayerStaffAndMeasures", 1, 2, 3},
};

class LayerClones : public EntryLayers, public ::testing::WithParamInterface<CloneCase> {
protected:
    // Two tuplets on the first entry of measure 2, besides the triplets the document has.
    void AddTwoTuplets(fxhost::Document& document) {
        EXENTRY& first = document.Entries(1, 2, 0).front();
        // The flag and the stored definitions belong together: the test below counts an entry as
        // having tuplets if it has both.
        first.flags = FlagsOf(first) | TupletFlag;
        for (std::int16_t n = 0; n < 2; ++n) {
            fxhost::RecordBytes definition(30);
            // Each definition gets its own byte pattern. At any one position the two differ by 16,
            // for example 0xA0 against 0xB0 at the first byte, so a swapped or repeated copy is
            // noticed.
            for (std::size_t b = 0; b < definition.size(); ++b)
                definition[b] = static_cast<std::uint8_t>(0xA0 + 16 * n + int(b));
            document.Store(TupletTag, fxhost::EntryDetailKey(NumberOf(first), n), definition);
        }
    }
    // Looks up tuplet n of an entry and gives null when there is none, which the clone test uses
    // to find the end of the list.
    const fxhost::RecordBytes* Tuplet(std::int32_t entryNumber, std::int16_t n) {
        return host.Current().Find(TupletTag, fxhost::EntryDetailKey(entryNumber, n));
    }
};

TEST_P(LayerClones, CarryEntriesAndTupletsUnderTheirOwnNumbers) {
    const CloneCase& row = GetParam();
    AddTwoTuplets(UseDocument(6, 2));
    const std::vector<Stored> source = StoredEntries(1, 1, 3, 0);
    FCNoteEntryLayer layer(0, 1, 1, 3);
    ASSERT_TRUE(layer.Load());

    std::unique_ptr<FCNoteEntryLayer> clone(layer.CreateCloneEntries(row.layer, row.staff, row.start));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->layer, row.layer);
    EXPECT_EQ(clone->staff, row.staff);
    EXPECT_EQ(clone->startMeasure, row.start);
    EXPECT_EQ(clone->endMeasure, row.start + 2);
    // Three frames belong to the source layer and three to the clone. Any frames borrowed just to
    // read the source are back with the host by now.
    EXPECT_EQ(host.OutstandingLoans(), 6u);
    EXPECT_TRUE(host.CallsOf("FX_SaveTGF").empty()) << "the clone is not saved yet";

    // The order matters. Tuplet definitions are stored under entry numbers, which the new entries
    // receive through the first save. CloneTuplets then works with those numbers, and the second
    // save writes the records to the host again, flags included.
    EXPECT_TRUE(clone->Save());
    EXPECT_TRUE(clone->CloneTuplets(&layer));
    EXPECT_TRUE(clone->Save());
    EXPECT_EQ(host.OutstandingLoans(), 6u);

    const std::vector<Stored> cloned = StoredEntries(row.staff, row.start, row.start + 2, row.layer);
    ASSERT_EQ(cloned.size(), source.size());
    ASSERT_EQ(clone->count, static_cast<int>(source.size()));
    int withTuplets = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const EXENTRY& from = source[i].record;
        const EXENTRY& to = cloned[i].record;
        const std::int32_t number = NumberOf(to);
        // Compares offsets from the start of each range. With a clone starting at 4, an entry in
        // measure 5 has offset 1 and must match a source entry in measure 2.
        EXPECT_EQ(cloned[i].measure - row.start, source[i].measure - 1) << "entry " << i;
        EXPECT_NE(number, 0) << "entry " << i;
        EXPECT_NE(number, NumberOf(from)) << "entry " << i;
        EXPECT_EQ(ShapeOf(to), ShapeOf(from)) << "entry " << i;
        // The entry object reads the numbered record through its notes.
        const FCNoteEntry* entry = EntryAt(*clone, static_cast<int>(i));
        EXPECT_EQ(NumberOf(*entry->entryRecord), number) << "entry " << i;
        EXPECT_EQ(ShapeOf(*entry), ShapeOf(from)) << "entry " << i;

        std::int16_t n = 0;
        // Indexes run from 0 without gaps, so the first missing one ends the list and n is then
        // the count. For two tuplets the loop compares 0 and 1, and the check after it requires
        // that the clone has no index 2.
        for (; Tuplet(NumberOf(from), n); ++n) {
            const fxhost::RecordBytes* copy = Tuplet(number, n);
            ASSERT_NE(copy, nullptr) << "entry " << i << " tuplet " << n;
            EXPECT_EQ(*copy, *Tuplet(NumberOf(from), n)) << "entry " << i << " tuplet " << n;
        }
        EXPECT_EQ(Tuplet(number, n), nullptr) << "entry " << i;
        // A flag without a stored definition does not count as having tuplets, and the clone is
        // then expected to carry no flag either.
        const bool hasTuplets = (FlagsOf(from) & TupletFlag) != 0 && n > 0;
        EXPECT_EQ((FlagsOf(to) & TupletFlag) != 0, hasTuplets) << "entry " << i;
        withTuplets += hasTuplets ? 1 : 0;
    }
    // Guards against an empty test: with no tuplets in the source the comparisons above would pass
    // without checking a single definition.
    EXPECT_GT(withTuplets, 0) << "the source range must hold tuplets";
    // The source place is left as it was.
    const std::vector<Stored> after = StoredEntries(1, 1, 3, 0);
    ASSERT_EQ(after.size(), source.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(NumberOf(after[i].record), NumberOf(source[i].record));
}

INSTANTIATE_TEST_SUITE_P(EntryLayers, LayerClones, ::testing::ValuesIn(cloneCases), CaseName());

TEST_F(EntryLayers, CloneTupletsOfLayersOfDifferentSizesStoresNothing) {
    UseDocument(3);
    FCNoteEntryLayer three(0, 1, 1, 3);
    FCNoteEntryLayer two(0, 1, 1, 2);
    ASSERT_TRUE(three.Load());
    ASSERT_TRUE(two.Load());
    // The layers overlap in measures 1 and 2, so only the entry count tells them apart. If measure
    // 3 were empty, the mismatch under test would not exist.
    ASSERT_NE(three.count, two.count);
    std::vector<std::uint32_t> flags;
    for (int i = 0; i < two.count; ++i) flags.push_back(FlagsOf(*EntryAt(two, i)->entryRecord));

    // Tried in both directions, since a check for just a shorter or just a longer source would let
    // one of them through.
    EXPECT_FALSE(two.CloneTuplets(&three));
    EXPECT_FALSE(three.CloneTuplets(&two));
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());
    // The refusal has to come before any record is touched, so the flags in the loaded frame are
    // compared as well as the calls to the host.
    for (int i = 0; i < two.count; ++i)
        EXPECT_EQ(FlagsOf(*EntryAt(two, i)->entryRecord), flags[std::size_t(i)]);
}

// ---------------------------------------------------------------------------------------------
// Durations and the region walk

struct DurationCase {
    const char* name;
    int measure;
    bool inside;
};

void PrintTo(const DurationCase& row, std::ostream* out) { *out << row.name; }

// The layer covers measures 2 to 4.
const DurationCase durationCases[] = {
    {"FirstMeasure", 2, true},
    {"LastMeasure", 4, true},
    {"OneBeforeTheRange", 1, false},
    {"OneAfterTheRange", 5, false},
};

class LayerDurations : public EntryLayers, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(LayerDurations, AskTheHostOnlyInsideTheRange) {
    const DurationCase& row = GetParam();
    UseDocument(5);
    FCNoteEntryLayer layer(0, 1, 2, 4);
    // Holds for the measures inside the range too, because there is no frame to ask about before
    // Load.
    EXPECT_EQ(layer.CalcFrameDuration(row.measure), 0) << "nothing loaded";
    ASSERT_TRUE(layer.Load());
    // Drops the calls made so far, so the trace below belongs to the one query that follows.
    host.ClearCalls();

    // Every generated measure fills its 4/4 bar in layer 0.
    EXPECT_EQ(layer.CalcFrameDuration(row.measure), row.inside ? 4096 : 0);
    // Inside the range one call with staff, measure and layer is expected, for example 1 2 0.
    // Outside it the layer answers 0 without asking the host.
    EXPECT_EQ(TraceOf("FX_GetTGFDuration"),
              row.inside ? Lines{"FX_GetTGFDuration 1 " + std::to_string(row.measure) + " 0"} : Lines{});
}

INSTANTIATE_TEST_SUITE_P(EntryLayers, LayerDurations, ::testing::ValuesIn(durationCases), CaseName());

TEST_F(EntryLayers, RegionWalkStopsAtTheFirstRefusalInsideTheRegion) {
    UseDocument(3, 2);
    FCNoteEntryLayer layer(0, 1, 1, 3);
    ASSERT_TRUE(layer.Load());
    // From just after the start of measure 1: its first entry lies outside.
    FCMusicRegion region(nullptr);
    region.startSlot = 1;
    region.endSlot = 1;
    region.startMeasure = 1;
    region.endMeasure = 3;
    // Positions are counted within the start measure, so a first entry at position 0 is left out
    // by a start of 1. The largest 32-bit end position keeps all of measure 3 inside.
    region.startPosition = 1;
    region.endPosition = 0x7FFFFFFF;
    std::vector<std::int32_t> inside;
    for (const Stored& stored : StoredEntries(1, 1, 3, 0))
        if (stored.measure > 1 || stored.record.position >= 1) inside.push_back(NumberOf(stored.record));
    // The handler refuses its third call, so the region needs at least three entries for the
    // refusal to happen at all.
    ASSERT_GE(inside.size(), 3u);

    RecordingHandler handler;
    handler.refuseCall = 3;
    // The result counts accepted entries, not visited ones: two are accepted, while the handler
    // has seen three, the refused one included.
    EXPECT_EQ(layer.ForEachInRegion(&handler, &region), 2);
    ASSERT_EQ(handler.seen.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(NumberOf(*handler.seen[k]->entryRecord), inside[k]);

    // A region on the other staff holds none of the layer's entries.
    region.startSlot = 2;
    region.endSlot = 2;
    RecordingHandler other;
    EXPECT_EQ(layer.ForEachInRegion(&other, &region), 0);
    EXPECT_TRUE(other.seen.empty());
}

TEST_F(EntryLayers, DestructionReturnsEveryFrame) {
    UseDocument(3);
    {
        // The inner scope ends the layer's life before the loans are counted again, so the frees
        // traced below come from its destructor.
        FCNoteEntryLayer layer(0, 1, 1, 3);
        ASSERT_TRUE(layer.Load());
        EXPECT_EQ(host.OutstandingLoans(), 3u);
    }
    EXPECT_EQ(host.OutstandingLoans(), 0u);
    EXPECT_EQ(TraceOf("FX_FreeTGF"), (Lines{"FX_FreeTGF 1 1 0", "FX_FreeTGF 1 2 0", "FX_FreeTGF 1 3 0"}));
}

}  // namespace
