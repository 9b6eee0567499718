// Entry layers saving their frames: edits stored, refusals, silent reloads that re-point the
// entries, and the entry a reload finds no record for.
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "framework/fcobjectpool.h"
#include "tests/entrylayers.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(EntryLayers, SaveWithoutNewEntriesStoresEditsAndDoesNotReload) {
    UseDocument(3);
    FCNoteEntryLayer layer(0, 1, 1, 3);
    ASSERT_TRUE(layer.Load());
    std::vector<EXENTRY*> records;
    for (int i = 0; i < layer.count; ++i) {
        FCNoteEntry* entry = EntryAt(layer, i);
        // These pointers lead into the borrowed frames. Comparing them after the save shows that
        // the entries were not moved to other records.
        records.push_back(entry->entryRecord);
        // Entries without notes are passed over, as they have no first note to edit. The change
        // goes into the note record directly, so the save must pick it up from there.
        if (entry->count > 0) static_cast<FCNote*>(entry->GetItemAt(0))->noteRecord->displacement = 40;
    }
    host.ClearCalls();

    EXPECT_TRUE(layer.Save());
    // Each frame is written once, and with no unnumbered entry there is no reason to fetch it
    // again.
    EXPECT_EQ(TraceOf("FX_SaveTGF"), (Lines{"FX_SaveTGF 1 1 0", "FX_SaveTGF 1 2 0", "FX_SaveTGF 1 3 0"}));
    EXPECT_TRUE(host.CallsOf("FX_LoadTGF").empty());
    EXPECT_TRUE(host.CallsOf("FX_FreeTGF").empty());
    EXPECT_EQ(host.OutstandingLoans(), 3u);
    for (int i = 0; i < layer.count; ++i) EXPECT_EQ(EntryAt(layer, i)->entryRecord, records[std::size_t(i)]);
    // Reads back from the document rather than from the layer, which shows that the edit reached
    // the host. The flag test leaves out entries without pitches, for which at(0) would throw.
    for (const Stored& stored : StoredEntries(1, 1, 3, 0))
        if ((FlagsOf(stored.record) & NoteEntryFlag) != 0) {
            EXPECT_EQ(ShapeOf(stored.record).pitches.at(0).first, 40);
        }
}

TEST_F(EntryLayers, SaveGoesOnAfterARefusedFrameAndAnswersFalse) {
    UseDocument(3);
    FCNoteEntryLayer layer(0, 1, 1, 3);
    ASSERT_TRUE(layer.Load());
    // The same edit in each measure lets the stored durations show which frames were written: 99
    // in measures 1 and 3, the old value in measure 2.
    for (int i = 0; i < layer.count; ++i) EntryAt(layer, i)->entryRecord->duration = 99;
    host.RefuseFrameSaves(2);
    host.ClearCalls();

    EXPECT_FALSE(layer.Save());
    // Three calls mean that the refusal of measure 2 did not stop the save of measure 3. The false
    // answer covers the whole layer and does not say which frame failed.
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
    // Kept to show that the reload is decided frame by frame: measure 2 has no new entry and must
    // keep the very same frame.
    EXTGF2005a* second = layer.frames[1];
    // Gives the first entry of measure 1 the number 0, which marks it as new and makes the save
    // fetch that frame again afterwards.
    Unnumber(layer, 1, 0);
    host.ClearCalls();

    EXPECT_TRUE(layer.Save());
    // The last argument is 0 here, while an ordinary Load passes 1. One line in the trace means
    // that measure 1 alone was fetched.
    EXPECT_EQ(TraceOf("FX_LoadTGF"), Lines{"FX_LoadTGF 0 1 1 0 0"});
    // The fresh frame takes the place of the old one, so the old one must have been returned for
    // the count to stay at two.
    EXPECT_EQ(host.OutstandingLoans(), 2u);
    EXPECT_EQ(layer.frames[1], second);
    // The reloaded entries read the host's records, the new number included.
    ExpectEntriesOf(layer, StoredEntries(1, 1, 2, 0));
    for (int i = 0; i < layer.count; ++i) {
        const FCNoteEntry* entry = EntryAt(layer, i);
        // The layer starts at measure 1, so the slot index is the measure minus one. An entry
        // still pointing to the old frame would be reading memory already given back.
        EXPECT_EQ(entry->frame, layer.frames[entry->measure - 1]);
        EXPECT_NE(NumberOf(*entry->entryRecord), 0);
    }
}

TEST_F(EntryLayers, SilentReloadTakesAnEntryTheFreshFrameLacksOutOfTheLayer) {
    UseDocument(2);
    // The replacement delivers full frames to Load but leaves out the last entry of measure 1 when
    // the save fetches that frame again.
    host.Implement("FX_LoadTGF", AsProc(&LoadOneEntryShort));
    FCNoteEntryLayer layer(0, 1, 1, 2);
    ASSERT_TRUE(layer.Load());
    const int inFirst = layer.frames[0]->entryCount;
    // At least one entry has to remain in measure 1 beside the one that goes missing, or the case
    // would turn into that of an empty frame.
    ASSERT_GE(inFirst, 2);
    const int loaded = layer.count;
    // Fetched before the save, because afterwards the layer's collection no longer leads to this
    // entry.
    FCNoteEntry* detached = EntryAt(layer, inFirst - 1);
    Unnumber(layer, 1, 0);

    // Losing an entry in the reload does not make the save fail: the answer reports whether the
    // frames were stored.
    EXPECT_TRUE(layer.Save());
    EXPECT_EQ(host.OutstandingLoans(), 2u);
    EXPECT_EQ(host.UnknownFrameCalls(), 0);
    // The entries left are the fresh frames' records, chained one to the next.
    ASSERT_EQ(layer.count, loaded - 1);
    EXPECT_FALSE(layer.ElementExists(detached));
    std::vector<Stored> stored = StoredEntries(1, 1, 2, 0);
    // The document still has the entry, as it is missing only from the fresh frame, so it has to
    // be taken out of the expected list. With two entries in measure 1, index 1 is removed.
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
    // The walk neither visits the detached entry nor stops at the place where it stood.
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
        // Starts where the chord ends, at 1024, and lasts twice as long. As the last entry of
        // measure 1 it is the one the short reload leaves out.
        document.AddEntry(1, 1, 0, 1024, 2048, {4});
        document.AddEntry(1, 2, 0, 0, 1024, {1});
        host.SetCurrent(host.Open(std::move(document)));
        host.Implement("FX_LoadTGF", AsProc(&LoadOneEntryShort));
        layer = std::make_unique<FCNoteEntryLayer>(0, 1, 1, 2);
        ASSERT_TRUE(layer->Load());
        // Confirms that the first load was complete. The pointers taken next rely on the order
        // chord, longer note, single note.
        ASSERT_EQ(layer->count, 3);
        chord = EntryAt(*layer, 0);
        detached = EntryAt(*layer, 1);
        single = EntryAt(*layer, 2);
        // Flags are set in the loaded records before the save, so they are stored and come back
        // with the reloaded frame.
        chord->entryRecord->flags = NoteEntryFlag | GroupStartFlag | StemUpFlag;
        detached->entryRecord->flags = NoteEntryFlag | GroupStartFlag;
        single->entryRecord->flags = NoteEntryFlag;
        // The number is taken from the chord, not from the note that is to vanish: one new entry
        // is enough to have the whole frame fetched again.
        Unnumber(*layer, 1, 0);
        ASSERT_TRUE(layer->Save());
        ASSERT_EQ(detached->entryRecord, nullptr);
    }
    void TearDown() override {
        // The layer must go first, since its destructor returns frames to the host and needs the
        // base fixture still in place.
        layer.reset();
        EntryLayers::TearDown();
    }

    std::unique_ptr<FCNoteEntryLayer> layer;
    FCNoteEntry* chord = nullptr;
    FCNoteEntry* detached = nullptr;
    FCNoteEntry* single = nullptr;
};

// The next load frees what the last save detached, not only the layer's destructor: a layer
// loaded and saved again and again keeps to the memory of one round.
TEST_F(DetachedEntry, IsFreedByTheNextLoad) {
    // ASSERT macros return from the function they stand in, so a failure here ends one round and
    // not the test. Each Load frees the entry detached before it, which leaves the fixture's
    // detached pointer unusable from then on.
    const auto round = [this] {
        ASSERT_TRUE(layer->Load());
        Unnumber(*layer, 1, 0);
        ASSERT_TRUE(layer->Save());
    };
    round();
    // Measured after one full round, so the pool already holds what a load and a save need at
    // their peak. If each round left one entry behind, 2000 of them would pile up in the pool.
    const std::size_t slabs = fcobjectpool::SlabsInUse();
    for (int i = 0; i < 2000; ++i) round();
    EXPECT_LE(fcobjectpool::SlabsInUse(), slabs);
    EXPECT_EQ(host.OutstandingLoans(), 2u);
}

TEST_F(DetachedEntry, TheEntriesBesideItAnswerAsIfItWereNotThere) {
    EXPECT_EQ(layer->count, 2);
    EXPECT_EQ(chord->next, single);
    EXPECT_EQ(single->previous, chord);
    // The single note lasts as long as the chord before it, so it follows the chord's group.
    EXPECT_FALSE(single->CalcFlippable());
    // The stem direction comes from the chord, which has the stem up. The longer note between them
    // had its stem down and a different length, so a link still passing through it would change
    // both answers.
    EXPECT_TRUE(single->CalcStemUp());
}

// What a member of the detached entry does, or what its neighbour does with it, as for an
// entry without notes: each answers whether that held.
struct DetachedCase {
    const char* name;
    // Gets the detached entry and the single note of measure 2. The fixture is built anew for each
    // row, so a check may change either of them.
    std::function<bool(FCNoteEntry& detached, FCNoteEntry& neighbour)> answersAsWithoutNotes;
};

void PrintTo(const DetachedCase& row, std::ostream* out) { *out << row.name; }

// Needs an entry that has at least one note. The rows use it on the neighbour, never on the
// detached entry.
FCNote* FirstNote(FCNoteEntry& entry) { return static_cast<FCNote*>(entry.GetItemAt(0)); }

const DetachedCase detachedCases[] = {
    {"AddNewNote", [](FCNoteEntry& d, FCNoteEntry&) { return d.AddNewNote() == nullptr && d.count == 0; }},
    {"IsTied", [](FCNoteEntry& d, FCNoteEntry&) { return !d.IsTied(); }},
    {"FindPitch", [](FCNoteEntry& d, FCNoteEntry& n) { return d.FindPitch(FirstNote(n)) == nullptr; }},
    {"TieAllAndSetAccidentals",
     [](FCNoteEntry& d, FCNoteEntry&) {
         // Neither call gives back a result to test, so the check is that they return at all and
         // leave the entry without notes.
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
         // The source has one note to offer, yet there is no record to hold a copy. The second
         // half of the check makes sure the note was not taken from the neighbour.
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
         // These two move data between note objects and the entry record in one direction or the
         // other, so they must cope with a null record.
         d._UpdateNoteCollection();
         d._PackEXENTRYNotes();
         return d.count == 0;
     }},
    {"FrameLookups",
     [](FCNoteEntry& d, FCNoteEntry&) {
         EDTTuplet2005 tuplet;
         // With no frame there is no position in it, which is reported as -1, and the tuplet
         // lookup answers false.
         return d._CalcTGFIndex() == -1 && !d._GetTupletDef(0, &tuplet);
     }},
    {"Articulations",
     [](FCNoteEntry& d, FCNoteEntry& n) {
         // Caching finds nothing to attach to and leaves the cache pointer null. Adding from an
         // entry that may have articulations reports 0 added.
         d.CacheArticulations();
         return d.AddArticulations(&n, false) == 0 && d.articulationCache == nullptr;
     }},
    {"RegionAndStaffAtTheEntry",
     [](FCNoteEntry& d, FCNoteEntry&) {
         FCMusicRegion region(nullptr);
         // Even a region over the full document does not contain the entry, so the refusal comes
         // from the missing record and not from the limits of the region.
         region.SetFullDocument();
         FCCurrentStaffSpec staff(FrameworkVersion);
         return !region.IsEntryPosWithin(&d) && !staff.Load(&d);
     }},
    {"NeighbourCopiesNoNotesFromIt",
     [](FCNoteEntry& d, FCNoteEntry& n) {
         // Copying replaces, so an empty source clears the neighbour in its note objects and in
         // its record alike. Adding pitches, in the next row, leaves the neighbour's one note in
         // place.
         n.CopyNotes(&d);
         return n.count == 0 && n.entryRecord->noteCount == 0;
     }},
    {"NeighbourAddsNoPitchesFromIt",
     [](FCNoteEntry& d, FCNoteEntry& n) { return n.AddPitches(&d) == 0 && n.count == 1; }},
};

class DetachedEntries : public DetachedEntry, public ::testing::WithParamInterface<DetachedCase> {};

TEST_P(DetachedEntries, AnswerAsAnEntryWithoutNotes) {
    EXPECT_TRUE(GetParam().answersAsWithoutNotes(*detached, *single));
    // None of the calls may give the entry a record again, as it belongs to no frame.
    EXPECT_EQ(detached->entryRecord, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EntryLayers, DetachedEntries, ::testing::ValuesIn(detachedCases), CaseName());

// Which host calls are refused and what Save then answers. A refused save alone decides the
// answer: with just the reload refused the data is already stored, so saved is true.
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
    // A new entry in each measure makes both frames candidates for a reload, so a refusal affects
    // the whole layer and not just one half.
    Unnumber(layer, 1, 0);
    Unnumber(layer, 2, 0);
    // The refusals are set after the load, which has to succeed for there to be entries to keep.
    if (row.refuseSave) host.RefuseFrameSaves();
    if (row.refuseReload) host.RefuseFrameLoads();

    EXPECT_EQ(layer.Save(), row.saved);
    // When no fresh frame arrives, the old one must stay on loan, because the entries still read
    // their records from it.
    EXPECT_EQ(host.OutstandingLoans(), 2u);
    EXPECT_EQ(host.UnknownFrameCalls(), 0);
    // Compares the notes as seen through the entry objects, which would fail if an entry pointed
    // to a returned frame or had lost its notes.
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
    // The number is still 0, so a later save would again treat the entry as new. A reload at this
    // point would have replaced the frame and lost the unsaved entry.
    EXPECT_EQ(int(EntryAt(layer, 0)->entryRecord->entryNumber), 0);
    EXPECT_EQ(host.OutstandingLoans(), 2u);
}

}  // namespace
