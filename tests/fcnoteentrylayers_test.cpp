// Entry layers against the substitute host: loading and chaining, saving with silent reloads,
// cloning entries and tuplets to another place, frame durations and the region walk.
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "finaleframework.h"
#include "testhost.h"

namespace {

constexpr std::uint32_t NoteEntryFlag = 0x40000000;
constexpr std::uint32_t TupletFlag = 0x00080000;
constexpr std::uint32_t GroupStartFlag = 0x00000800;
constexpr std::uint32_t StemUpFlag = 0x00000001;
constexpr std::uint32_t TupletTag = 0x45035450;

using Lines = std::vector<std::string>;

// Packed fields are read by value: assertions bind references, which a misaligned field
// cannot take.
std::int32_t NumberOf(const EXENTRY& entry) { return entry.entryNumber; }
std::uint32_t FlagsOf(const EXENTRY& entry) { return entry.flags; }

FCNoteEntry* EntryAt(const __FCCollection& collection, int index) {
    return static_cast<FCNoteEntry*>(collection.GetItemAt(index));
}

// What a test compares of an entry: its place in the measure, its length and, for a note
// entry, its pitches. Rests are compared without notes, since saving gives them a placeholder.
struct Shape {
    std::int32_t position = 0;
    std::int16_t duration = 0;
    bool notes = false;
    std::vector<std::pair<std::int16_t, std::int16_t>> pitches;

    bool operator==(const Shape& other) const {
        return position == other.position && duration == other.duration && notes == other.notes &&
               pitches == other.pitches;
    }
};

std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    out << "{at " << shape.position << " for " << shape.duration << (shape.notes ? " notes" : " rest");
    for (const auto& pitch : shape.pitches) out << " " << pitch.first << "/" << pitch.second;
    return out << "}";
}

// The shape as the document holds it.
Shape ShapeOf(const EXENTRY& record) {
    Shape shape;
    shape.position = record.position;
    shape.duration = record.duration;
    shape.notes = (FlagsOf(record) & NoteEntryFlag) != 0;
    if (shape.notes)
        for (int k = 0; k < record.noteCount; ++k)
            shape.pitches.emplace_back(record.notes[k].displacement, record.notes[k].raiseLower);
    return shape;
}

// The shape as the entry object reads it, pitches through its note objects.
Shape ShapeOf(const FCNoteEntry& entry) {
    Shape shape;
    shape.position = entry.entryRecord->position;
    shape.duration = entry.entryRecord->duration;
    shape.notes = (FlagsOf(*entry.entryRecord) & NoteEntryFlag) != 0;
    if (shape.notes)
        for (int k = 0; k < entry.count; ++k) {
            const EXNOTE* note = static_cast<FCNote*>(entry.GetItemAt(k))->noteRecord;
            shape.pitches.emplace_back(note->displacement, note->raiseLower);
        }
    return shape;
}

// A document entry with the measure it lies in.
struct Stored {
    int measure;
    EXENTRY record;
};

// A host whose quiet loads (reloads and redirections) answer one entry fewer than the place
// holds, as a host might after dropping an entry on saving.
fxword FXCALL LoadOneEntryShort(fxword loadArgument, fxword slot, fxword measure, fxword layer, fxword flag,
                                fxword) {
    EXTGF2005a* frame = fxhost::Host::Active()->LendFrame(
        static_cast<std::uint16_t>(loadArgument), static_cast<std::int16_t>(slot),
        static_cast<std::int16_t>(measure), static_cast<std::int16_t>(layer));
    if (frame && static_cast<std::int16_t>(flag) == 0 && frame->entryCount > 0)
        frame->entryCount = static_cast<std::int16_t>(frame->entryCount - 1);
    return reinterpret_cast<fxword>(frame);
}

// A host that hides the layer on one chosen call of FX_GetShowLayer only.
int showLayerCalls = 0;
int hiddenOnCall = 0;
fxword FXCALL ShowLayerButOnce(fxword, fxword) { return ++showLayerCalls == hiddenOnCall ? 0 : 1; }

// Records the entries it is given; refuses the one it is told to.
class RecordingHandler : public FCIteratorHandler {
public:
    bool Iterate(__FCBase* object) override {
        seen.push_back(static_cast<FCNoteEntry*>(object));
        return static_cast<int>(seen.size()) != refuseCall;
    }
    std::vector<FCNoteEntry*> seen;
    int refuseCall = -1;
};

class EntryLayers : public HostTest {
protected:
    void TearDown() override {
        EXPECT_EQ(host.OutstandingLoans(), 0u);
        EXPECT_EQ(host.UnknownFrameCalls(), 0);
    }

    Lines TraceOf(const std::string& service) const {
        Lines lines;
        for (const fxhost::ServiceCall& call : host.CallsOf(service)) lines.push_back(call.text);
        return lines;
    }

    std::vector<Stored> StoredEntries(int staff, int first, int last, int layer) {
        std::vector<Stored> stored;
        for (int measure = first; measure <= last; ++measure)
            if (const auto* entries = host.Current().FindEntries(staff, measure, layer))
                for (const EXENTRY& record : *entries) stored.push_back({measure, record});
        return stored;
    }

    // Expects the layer's entries to be the document's, in order, over their own records and
    // chained one to the next.
    void ExpectEntriesOf(const FCNoteEntryLayer& layer, const std::vector<Stored>& stored) {
        ASSERT_EQ(layer.count, static_cast<int>(stored.size()));
        for (int i = 0; i < layer.count; ++i) {
            const FCNoteEntry* entry = EntryAt(layer, i);
            const Stored& expected = stored[static_cast<std::size_t>(i)];
            EXPECT_EQ(entry->measure, expected.measure) << "entry " << i;
            EXPECT_EQ(entry->staff, layer.staff) << "entry " << i;
            EXPECT_EQ(NumberOf(*entry->entryRecord), NumberOf(expected.record)) << "entry " << i;
            EXPECT_EQ(ShapeOf(*entry), ShapeOf(expected.record)) << "entry " << i;
            EXPECT_EQ(entry->previous, i > 0 ? EntryAt(layer, i - 1) : nullptr) << "entry " << i;
            EXPECT_EQ(entry->next, EntryAt(layer, i + 1)) << "entry " << i;
        }
    }

    // Makes one entry of the measure's frame look new to the layer, so that saving reloads it.
    static void Unnumber(FCNoteEntryLayer& layer, int measure, int indexInMeasure) {
        int seen = 0;
        for (int i = 0; i < layer.count; ++i) {
            FCNoteEntry* entry = EntryAt(layer, i);
            if (entry->measure == measure && seen++ == indexInMeasure) entry->entryRecord->entryNumber = 0;
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(EntryLayers, LoadOneFramePerMeasureAndChainTheEntriesAcrossThem) {
    UseDocument(3, 2);
    FCNoteEntryLayer layer(0, 2, 1, 3);
    EXPECT_STREQ(layer.ClassName(), "FCNoteEntryLayer");
    EXPECT_TRUE(host.Calls().empty()) << "construction loads nothing";

    ASSERT_TRUE(layer.Load());
    EXPECT_EQ(layer.frameCount, 3);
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
    EXPECT_EQ(host.OutstandingLoans(), 2u);
    EXPECT_EQ(TraceOf("FX_FreeTGF"), (Lines{"FX_FreeTGF 1 1 0", "FX_FreeTGF 1 2 0"}));
    ExpectEntriesOf(layer, StoredEntries(1, 1, 2, 0));
}

struct RangeCase {
    const char* name;
    std::int16_t start;
    std::int16_t end;
    bool loads;
    std::int16_t resolvedEnd;
    std::vector<int> loadedMeasures;
};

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
    EXPECT_EQ(layer.endMeasure, row.resolvedEnd);

    EXPECT_EQ(layer.Load(), row.loads);
    std::vector<int> loaded;
    for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadTGF"))
        loaded.push_back(static_cast<int>(call.arguments[2]));
    EXPECT_EQ(loaded, row.loadedMeasures);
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
    EXPECT_EQ(skipping.frameCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(skipping.frames[i], nullptr);
    EXPECT_EQ(skipping.count, 0);
    EXPECT_TRUE(host.CallsOf("FX_LoadTGF").empty());
    EXPECT_EQ(skipping.CalcFrameDuration(2), 0);

    FCNoteEntryLayer loading(0, 1, 1, 3);
    loading.skipHidden = false;
    ASSERT_TRUE(loading.Load());
    EXPECT_EQ(host.OutstandingLoans(), 3u);
    ExpectEntriesOf(loading, StoredEntries(1, 1, 3, 0));
}

TEST_F(EntryLayers, ChainRunsAcrossAnEmptyAndASkippedFrame) {
    fxhost::Document& document = UseDocument(4);
    document.Entries(1, 2, 0).clear();
    showLayerCalls = 0;
    hiddenOnCall = 3;  // measure 3
    host.Implement("FX_GetShowLayer", AsProc(&ShowLayerButOnce));

    FCNoteEntryLayer layer(0, 1, 1, 4);
    ASSERT_TRUE(layer.Load());
    EXPECT_NE(layer.frames[1], nullptr);
    EXPECT_EQ(layer.frames[2], nullptr);
    EXPECT_EQ(host.OutstandingLoans(), 3u);

    std::vector<Stored> expected = StoredEntries(1, 1, 1, 0);
    const std::vector<Stored> fourth = StoredEntries(1, 4, 4, 0);
    const std::size_t lastOfFirst = expected.size() - 1;
    expected.insert(expected.end(), fourth.begin(), fourth.end());
    ExpectEntriesOf(layer, expected);
    const FCNoteEntry* last = EntryAt(layer, static_cast<int>(lastOfFirst));
    ASSERT_NE(last->next, nullptr);
    EXPECT_EQ(last->next->measure, 4);

    host.ClearCalls();
    EXPECT_EQ(layer.CalcFrameDuration(3), 0);
    EXPECT_TRUE(host.CallsOf("FX_GetTGFDuration").empty());
}

// ---------------------------------------------------------------------------------------------
// Failures leave the layer empty and every frame returned

enum class Step { Load, Reload, Clone };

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
    if (row.step == Step::Reload) {
        ASSERT_TRUE(source.Load());
    }
    host.RefuseFrameLoads(row.refusedMeasure);

    std::unique_ptr<FCNoteEntryLayer> clone;
    FCNoteEntryLayer* failed = &source;
    if (row.step == Step::Clone) {
        clone.reset(source.CreateCloneEntries(0, 2, 4));
        ASSERT_NE(clone, nullptr);
        failed = clone.get();
    } else {
        EXPECT_FALSE(source.Load());
    }

    EXPECT_EQ(failed->count, 0);
    EXPECT_EQ(failed->frameCount, 0);
    EXPECT_EQ(failed->frames.get(), nullptr);
    EXPECT_EQ(host.OutstandingLoans(), 0u);
    EXPECT_EQ(host.UnknownFrameCalls(), 0);
    // A failed redirection stays at its own place.
    EXPECT_EQ(failed->layer, 0);
    EXPECT_EQ(failed->staff, 1);
    EXPECT_EQ(failed->startMeasure, 1);
    EXPECT_EQ(failed->endMeasure, 3);
    EXPECT_TRUE(host.CallsOf("FX_SaveTGF").empty());
    const auto targetAfter = StoredEntries(2, 4, 6, 0);
    ASSERT_EQ(targetAfter.size(), targetBefore.size());
    for (std::size_t i = 0; i < targetAfter.size(); ++i)
        EXPECT_EQ(ShapeOf(targetAfter[i].record), ShapeOf(targetBefore[i].record));
}

INSTANTIATE_TEST_SUITE_P(EntryLayers, LayerFailures, ::testing::ValuesIn(failureCases), CaseName());

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(EntryLayers, SaveWithoutNewEntriesStoresEditsAndDoesNotReload) {
    UseDocument(3);
    FCNoteEntryLayer layer(0, 1, 1, 3);
    ASSERT_TRUE(layer.Load());
    std::vector<EXENTRY*> records;
    for (int i = 0; i < layer.count; ++i) {
        FCNoteEntry* entry = EntryAt(layer, i);
        records.push_back(entry->entryRecord);
        if (entry->count > 0) static_cast<FCNote*>(entry->GetItemAt(0))->noteRecord->displacement = 40;
    }
    host.ClearCalls();

    EXPECT_TRUE(layer.Save());
    EXPECT_EQ(TraceOf("FX_SaveTGF"), (Lines{"FX_SaveTGF 1 1 0", "FX_SaveTGF 1 2 0", "FX_SaveTGF 1 3 0"}));
    EXPECT_TRUE(host.CallsOf("FX_LoadTGF").empty());
    EXPECT_TRUE(host.CallsOf("FX_FreeTGF").empty());
    EXPECT_EQ(host.OutstandingLoans(), 3u);
    for (int i = 0; i < layer.count; ++i) EXPECT_EQ(EntryAt(layer, i)->entryRecord, records[std::size_t(i)]);
    for (const Stored& stored : StoredEntries(1, 1, 3, 0))
        if ((FlagsOf(stored.record) & NoteEntryFlag) != 0) {
            EXPECT_EQ(ShapeOf(stored.record).pitches.at(0).first, 40);
        }
}

TEST_F(EntryLayers, SaveGoesOnAfterARefusedFrameAndAnswersFalse) {
    UseDocument(3);
    FCNoteEntryLayer layer(0, 1, 1, 3);
    ASSERT_TRUE(layer.Load());
    for (int i = 0; i < layer.count; ++i) EntryAt(layer, i)->entryRecord->duration = 99;
    host.RefuseFrameSaves(2);
    host.ClearCalls();

    EXPECT_FALSE(layer.Save());
    EXPECT_EQ(host.CallsOf("FX_SaveTGF").size(), 3u);
    for (const Stored& stored : StoredEntries(1, 1, 3, 0)) {
        const std::int16_t duration = stored.record.duration;
        if (stored.measure == 2)
            EXPECT_NE(duration, 99);
        else
            EXPECT_EQ(duration, 99) << "measure " << stored.measure;
    }
}

TEST_F(EntryLayers, SaveReloadsAFrameWithNewEntriesAndRepointsThem) {
    UseDocument(2);
    FCNoteEntryLayer layer(0, 1, 1, 2);
    ASSERT_TRUE(layer.Load());
    EXTGF2005a* second = layer.frames[1];
    Unnumber(layer, 1, 0);
    host.ClearCalls();

    EXPECT_TRUE(layer.Save());
    EXPECT_EQ(TraceOf("FX_LoadTGF"), Lines{"FX_LoadTGF 0 1 1 0 0"});
    EXPECT_EQ(host.OutstandingLoans(), 2u);
    EXPECT_EQ(layer.frames[1], second);
    // The reloaded entries read the host's records, the new number included.
    ExpectEntriesOf(layer, StoredEntries(1, 1, 2, 0));
    for (int i = 0; i < layer.count; ++i) {
        const FCNoteEntry* entry = EntryAt(layer, i);
        EXPECT_EQ(entry->frame, layer.frames[entry->measure - 1]);
        EXPECT_NE(NumberOf(*entry->entryRecord), 0);
    }
}

TEST_F(EntryLayers, SilentReloadTakesAnEntryTheFreshFrameLacksOutOfTheLayer) {
    UseDocument(2);
    host.Implement("FX_LoadTGF", AsProc(&LoadOneEntryShort));
    FCNoteEntryLayer layer(0, 1, 1, 2);
    ASSERT_TRUE(layer.Load());
    const int inFirst = layer.frames[0]->entryCount;
    ASSERT_GE(inFirst, 2);
    const int loaded = layer.count;
    FCNoteEntry* detached = EntryAt(layer, inFirst - 1);
    Unnumber(layer, 1, 0);

    EXPECT_TRUE(layer.Save());
    EXPECT_EQ(host.OutstandingLoans(), 2u);
    EXPECT_EQ(host.UnknownFrameCalls(), 0);
    // The entries left are the fresh frames' records, chained one to the next.
    ASSERT_EQ(layer.count, loaded - 1);
    EXPECT_FALSE(layer.ElementExists(detached));
    std::vector<Stored> stored = StoredEntries(1, 1, 2, 0);
    stored.erase(stored.begin() + (inFirst - 1));
    ExpectEntriesOf(layer, stored);
    for (int i = 0; i < layer.count; ++i)
        EXPECT_EQ(EntryAt(layer, i)->frame, layer.frames[EntryAt(layer, i)->measure - 1]) << "entry " << i;

    // The layer keeps the detached entry alive, over no record and outside the chain.
    EXPECT_EQ(detached->frame, nullptr);
    EXPECT_EQ(detached->entryRecord, nullptr);
    EXPECT_EQ(detached->count, 0);
    EXPECT_EQ(detached->previous, nullptr);
    EXPECT_EQ(detached->next, nullptr);

    FCMusicRegion region(nullptr);
    region.SetFullDocument();
    RecordingHandler handler;
    EXPECT_EQ(layer.ForEachInRegion(&handler, &region), layer.count);
}

// A layer whose silent reload dropped one entry: measure 1 holds a chord that starts a group
// with its stem up, then a longer note that starts a group of its own with the stem down, which
// the reload drops; measure 2 holds a single note as long as the chord.
class DetachedEntry : public EntryLayers {
protected:
    void SetUp() override {
        fxhost::Document document;
        document.AddStaff(1);
        document.AddMeasure(300);
        document.AddMeasure(300);
        document.AddEntry(1, 1, 0, 0, 1024, {0, 2});
        document.AddEntry(1, 1, 0, 1024, 2048, {4});
        document.AddEntry(1, 2, 0, 0, 1024, {1});
        host.SetCurrent(host.Open(std::move(document)));
        host.Implement("FX_LoadTGF", AsProc(&LoadOneEntryShort));
        layer = std::make_unique<FCNoteEntryLayer>(0, 1, 1, 2);
        ASSERT_TRUE(layer->Load());
        ASSERT_EQ(layer->count, 3);
        chord = EntryAt(*layer, 0);
        detached = EntryAt(*layer, 1);
        single = EntryAt(*layer, 2);
        chord->entryRecord->flags = NoteEntryFlag | GroupStartFlag | StemUpFlag;
        detached->entryRecord->flags = NoteEntryFlag | GroupStartFlag;
        single->entryRecord->flags = NoteEntryFlag;
        Unnumber(*layer, 1, 0);
        ASSERT_TRUE(layer->Save());
        ASSERT_EQ(detached->entryRecord, nullptr);
    }
    void TearDown() override {
        layer.reset();
        EntryLayers::TearDown();
    }

    std::unique_ptr<FCNoteEntryLayer> layer;
    FCNoteEntry* chord = nullptr;
    FCNoteEntry* detached = nullptr;
    FCNoteEntry* single = nullptr;
};

TEST_F(DetachedEntry, TheEntriesBesideItAnswerAsIfItWereNotThere) {
    EXPECT_EQ(layer->count, 2);
    EXPECT_EQ(chord->next, single);
    EXPECT_EQ(single->previous, chord);
    // The single note lasts as long as the chord before it, so it follows the chord's group.
    EXPECT_FALSE(single->CalcFlippable());
    EXPECT_TRUE(single->CalcStemUp());
}

// What a member of the detached entry does, or what its neighbour does with it, as for an
// entry without notes: each answers whether that held.
struct DetachedCase {
    const char* name;
    std::function<bool(FCNoteEntry& detached, FCNoteEntry& neighbour)> answersAsWithoutNotes;
};

void PrintTo(const DetachedCase& row, std::ostream* out) { *out << row.name; }

FCNote* FirstNote(FCNoteEntry& entry) { return static_cast<FCNote*>(entry.GetItemAt(0)); }

const DetachedCase detachedCases[] = {
    {"AddNewNote", [](FCNoteEntry& d, FCNoteEntry&) { return d.AddNewNote() == nullptr && d.count == 0; }},
    {"IsTied", [](FCNoteEntry& d, FCNoteEntry&) { return !d.IsTied(); }},
    {"FindPitch", [](FCNoteEntry& d, FCNoteEntry& n) { return d.FindPitch(FirstNote(n)) == nullptr; }},
    {"TieAllAndSetAccidentals",
     [](FCNoteEntry& d, FCNoteEntry&) {
         d.TieAll(true);
         d.SetAccidentals(true);
         return d.count == 0;
     }},
    {"CalcFlippable", [](FCNoteEntry& d, FCNoteEntry&) { return !d.CalcFlippable(); }},
    {"CalcStemUp", [](FCNoteEntry& d, FCNoteEntry&) { return !d.CalcStemUp(); }},
    {"ChordQuestions",
     [](FCNoteEntry& d, FCNoteEntry&) {
         return d.CalcHighestDisplacement() == 0 && d.CalcDisplacementRange() == 0 &&
                d.FindHighestNote() == nullptr && d.FindLowestNote() == nullptr;
     }},
    {"CopyNotes",
     [](FCNoteEntry& d, FCNoteEntry& n) {
         d.CopyNotes(&n);
         return d.count == 0 && n.count == 1;
     }},
    {"CopyNote",
     [](FCNoteEntry& d, FCNoteEntry& n) {
         d.CopyNote(FirstNote(n));
         return d.count == 0;
     }},
    {"AddPitches", [](FCNoteEntry& d, FCNoteEntry& n) { return d.AddPitches(&n) == 0 && d.count == 0; }},
    {"MakeRest",
     [](FCNoteEntry& d, FCNoteEntry&) {
         d.MakeRest();
         return d.count == 0;
     }},
    {"RebuildingAndPackingNotes",
     [](FCNoteEntry& d, FCNoteEntry&) {
         d._UpdateNoteCollection();
         d._PackEXENTRYNotes();
         return d.count == 0;
     }},
    {"FrameLookups",
     [](FCNoteEntry& d, FCNoteEntry&) {
         EDTTuplet2005 tuplet;
         return d._CalcTGFIndex() == -1 && !d._GetTupletDef(0, &tuplet);
     }},
    {"Articulations",
     [](FCNoteEntry& d, FCNoteEntry& n) {
         d.CacheArticulations();
         return d.AddArticulations(&n, false) == 0 && d.articulationCache == nullptr;
     }},
    {"RegionAndStaffAtTheEntry",
     [](FCNoteEntry& d, FCNoteEntry&) {
         FCMusicRegion region(nullptr);
         region.SetFullDocument();
         FCCurrentStaffSpec staff(FrameworkVersion);
         return !region.IsEntryPosWithin(&d) && !staff.Load(&d);
     }},
    {"NeighbourCopiesNoNotesFromIt",
     [](FCNoteEntry& d, FCNoteEntry& n) {
         n.CopyNotes(&d);
         return n.count == 0 && n.entryRecord->noteCount == 0;
     }},
    {"NeighbourAddsNoPitchesFromIt",
     [](FCNoteEntry& d, FCNoteEntry& n) { return n.AddPitches(&d) == 0 && n.count == 1; }},
};

class DetachedEntries : public DetachedEntry, public ::testing::WithParamInterface<DetachedCase> {};

TEST_P(DetachedEntries, AnswerAsAnEntryWithoutNotes) {
    EXPECT_TRUE(GetParam().answersAsWithoutNotes(*detached, *single));
    EXPECT_EQ(detached->entryRecord, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EntryLayers, DetachedEntries, ::testing::ValuesIn(detachedCases), CaseName());

struct SaveFailureCase {
    const char* name;
    bool refuseSave;
    bool refuseReload;
    bool saved;
};

void PrintTo(const SaveFailureCase& row, std::ostream* out) { *out << row.name; }

const SaveFailureCase saveFailureCases[] = {
    {"SaveRefused", true, false, false},
    {"ReloadRefused", false, true, true},
    {"BothRefused", true, true, false},
};

class LayerSaveFailures : public EntryLayers, public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(LayerSaveFailures, KeepEveryEntryReadableAndEveryFrameAccountedFor) {
    const SaveFailureCase& row = GetParam();
    UseDocument(2);
    FCNoteEntryLayer layer(0, 1, 1, 2);
    ASSERT_TRUE(layer.Load());
    std::vector<Shape> before;
    for (int i = 0; i < layer.count; ++i) before.push_back(ShapeOf(*EntryAt(layer, i)));
    Unnumber(layer, 1, 0);
    Unnumber(layer, 2, 0);
    if (row.refuseSave) host.RefuseFrameSaves();
    if (row.refuseReload) host.RefuseFrameLoads();

    EXPECT_EQ(layer.Save(), row.saved);
    EXPECT_EQ(host.OutstandingLoans(), 2u);
    EXPECT_EQ(host.UnknownFrameCalls(), 0);
    for (int i = 0; i < layer.count; ++i) EXPECT_EQ(ShapeOf(*EntryAt(layer, i)), before[std::size_t(i)]);
}

INSTANTIATE_TEST_SUITE_P(EntryLayers, LayerSaveFailures, ::testing::ValuesIn(saveFailureCases), CaseName());

// A frame the host refused is not reloaded: its new entries stay for a later save.
TEST_F(EntryLayers, RefusedSaveKeepsTheNewEntries) {
    UseDocument(2);
    FCNoteEntryLayer layer(0, 1, 1, 2);
    ASSERT_TRUE(layer.Load());
    Unnumber(layer, 1, 0);
    host.RefuseFrameSaves(1);
    host.ClearCalls();
    EXPECT_FALSE(layer.Save());
    EXPECT_TRUE(host.CallsOf("FX_LoadTGF").empty());
    EXPECT_EQ(int(EntryAt(layer, 0)->entryRecord->entryNumber), 0);
    EXPECT_EQ(host.OutstandingLoans(), 2u);
}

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
        first.flags = FlagsOf(first) | TupletFlag;
        for (std::int16_t n = 0; n < 2; ++n) {
            fxhost::RecordBytes definition(30);
            for (std::size_t b = 0; b < definition.size(); ++b)
                definition[b] = static_cast<std::uint8_t>(0xA0 + 16 * n + int(b));
            document.Store(TupletTag, fxhost::EntryDetailKey(NumberOf(first), n), definition);
        }
    }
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
    EXPECT_EQ(host.OutstandingLoans(), 6u);
    EXPECT_TRUE(host.CallsOf("FX_SaveTGF").empty()) << "the clone is not saved yet";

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
        EXPECT_EQ(cloned[i].measure - row.start, source[i].measure - 1) << "entry " << i;
        EXPECT_NE(number, 0) << "entry " << i;
        EXPECT_NE(number, NumberOf(from)) << "entry " << i;
        EXPECT_EQ(ShapeOf(to), ShapeOf(from)) << "entry " << i;
        // The entry object reads the numbered record through its notes.
        const FCNoteEntry* entry = EntryAt(*clone, static_cast<int>(i));
        EXPECT_EQ(NumberOf(*entry->entryRecord), number) << "entry " << i;
        EXPECT_EQ(ShapeOf(*entry), ShapeOf(from)) << "entry " << i;

        std::int16_t n = 0;
        for (; Tuplet(NumberOf(from), n); ++n) {
            const fxhost::RecordBytes* copy = Tuplet(number, n);
            ASSERT_NE(copy, nullptr) << "entry " << i << " tuplet " << n;
            EXPECT_EQ(*copy, *Tuplet(NumberOf(from), n)) << "entry " << i << " tuplet " << n;
        }
        EXPECT_EQ(Tuplet(number, n), nullptr) << "entry " << i;
        const bool hasTuplets = (FlagsOf(from) & TupletFlag) != 0 && n > 0;
        EXPECT_EQ((FlagsOf(to) & TupletFlag) != 0, hasTuplets) << "entry " << i;
        withTuplets += hasTuplets ? 1 : 0;
    }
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
    ASSERT_NE(three.count, two.count);
    std::vector<std::uint32_t> flags;
    for (int i = 0; i < two.count; ++i) flags.push_back(FlagsOf(*EntryAt(two, i)->entryRecord));

    EXPECT_FALSE(two.CloneTuplets(&three));
    EXPECT_FALSE(three.CloneTuplets(&two));
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());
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
    EXPECT_EQ(layer.CalcFrameDuration(row.measure), 0) << "nothing loaded";
    ASSERT_TRUE(layer.Load());
    host.ClearCalls();

    // Every generated measure fills its 4/4 bar in layer 0.
    EXPECT_EQ(layer.CalcFrameDuration(row.measure), row.inside ? 4096 : 0);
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
    region.startPosition = 1;
    region.endPosition = 0x7FFFFFFF;
    std::vector<std::int32_t> inside;
    for (const Stored& stored : StoredEntries(1, 1, 3, 0))
        if (stored.measure > 1 || stored.record.position >= 1) inside.push_back(NumberOf(stored.record));
    ASSERT_GE(inside.size(), 3u);

    RecordingHandler handler;
    handler.refuseCall = 3;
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
        FCNoteEntryLayer layer(0, 1, 1, 3);
        ASSERT_TRUE(layer.Load());
        EXPECT_EQ(host.OutstandingLoans(), 3u);
    }
    EXPECT_EQ(host.OutstandingLoans(), 0u);
    EXPECT_EQ(TraceOf("FX_FreeTGF"), (Lines{"FX_FreeTGF 1 1 0", "FX_FreeTGF 1 2 0", "FX_FreeTGF 1 3 0"}));
}

}  // namespace
