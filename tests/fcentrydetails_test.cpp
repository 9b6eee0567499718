// Entry details over entries of a frame the host lends: loading and stepping by incidence,
// creating and destroying records, the note-ID operations, the scratch-buffer limit, and the
// articulation operations of a note entry.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/recordconstants.h"
#include "tests/testhost.h"

namespace {

// The two tags name the record kinds these tests store. Both kinds are keyed by entry number and
// incidence, so one entry can hold several records under each tag.
constexpr std::uint32_t ArticulationTag = articulation_detail::Tag;
constexpr std::uint32_t NoteDetailTag = note_detail::Tag;

// An articulation record: the definition number, then host bytes that tell the records apart.
fxhost::RecordBytes ArticulationBytes(std::int16_t definitionID) {
    // The record has the full articulation size, because copies are later compared byte for byte
    // with what this function returns.
    fxhost::RecordBytes bytes(articulation_detail::Size);
    std::memcpy(bytes.data(), &definitionID, sizeof definitionID);
    // The pattern depends on both position and definition number, so a copy with a wrong number or
    // shifted bytes compares unequal. For definition 5, byte 2 is 0xA0 + 2 + 5 = 0xA7. For
    // definition -3 the sum wraps and is cut to eight bits, giving 0x9F.
    for (std::size_t k = 2; k < bytes.size(); ++k)
        bytes[k] = std::uint8_t(0xA0 + k + std::size_t(definitionID));
    return bytes;
}

// A note detail record: the note's ID, then a value of the test's.
struct NoteDetailRecord {
    // Two 16-bit fields leave no padding, so the struct can be copied whole into a four-byte
    // record and compared as bytes.
    std::int16_t noteID;
    std::int16_t value;
};

fxhost::RecordBytes NoteDetailBytes(std::int16_t noteID, std::int16_t value) {
    const NoteDetailRecord record{noteID, value};
    fxhost::RecordBytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// A note-level detail kind of the test's own: the note ID in the first two bytes, announced by
// the entry's note-detail flag.
class TestNoteDetail : public __FCEntryDetailNoteID {
public:
    // The data block is the member itself, so nothing is allocated. A member-wise copy would keep
    // pointing at the first object's record, so pass these objects by reference or make new ones.
    TestNoteDetail() : __FCEntryDetailNoteID(FrameworkVersion) { dataBlock = &record; }

    std::uint32_t Tag() const override { return NoteDetailTag; }
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof record); }
    void* Allocate() override { return &record; }
    __FCBaseData* CreateObject(fxulong) override { return new TestNoteDetail; }
    void _StoreNoteID(std::int16_t noteID) override { record.noteID = noteID; }
    // The comparison reads the block passed in, not this object's own record, so a scan can test
    // stored records while the values waiting to be saved stay untouched. Copying the bytes out
    // first avoids any assumption about how the block is aligned.
    bool _MatchesNoteID(void* data, std::int16_t noteID) override {
        NoteDetailRecord loaded;
        std::memcpy(&loaded, data, sizeof loaded);
        return loaded.noteID == noteID;
    }
    // The flag belongs to the whole entry and is reached through one of its notes. One flag
    // therefore stands for the note details of every note in the chord.
    void _SetNoteEntryFlag(FCNote* note, bool on) override { note->_SetNoteDetailEntryFlag(on); }

    NoteDetailRecord record{};
};

// A note detail of any size whose note ID sits in its last two bytes, so that a scratch buffer
// shorter than the record would be read beyond its end.
class SizedNoteDetail : public __FCEntryDetailNoteID {
public:
    // The size must be at least 2, since the note ID is written and read at size - 2.
    explicit SizedNoteDetail(std::int32_t size)
        : __FCEntryDetailNoteID(FrameworkVersion), bytes(std::size_t(size)) {}

    std::uint32_t Tag() const override { return NoteDetailTag; }
    std::int32_t DataSize() override { return static_cast<std::int32_t>(bytes.size()); }
    void* Allocate() override { return bytes.data(); }
    // These tests drive single objects directly and do not need the kind to produce further ones,
    // so no object is made here.
    __FCBaseData* CreateObject(fxulong) override { return nullptr; }
    void _StoreNoteID(std::int16_t noteID) override {
        std::memcpy(bytes.data() + bytes.size() - 2, &noteID, sizeof noteID);
    }
    bool _MatchesNoteID(void* data, std::int16_t noteID) override {
        std::int16_t stored = 0;
        // With size 208 the ID occupies bytes 206 and 207, the end of a 208-byte buffer. With size
        // 209 it occupies bytes 207 and 208, so the second byte would lie outside such a buffer.
        std::memcpy(&stored, static_cast<std::uint8_t*>(data) + bytes.size() - 2, sizeof stored);
        return stored == noteID;
    }
    void _SetNoteEntryFlag(FCNote* note, bool on) override { note->_SetNoteDetailEntryFlag(on); }

    std::vector<std::uint8_t> bytes;
};

// One measure with two entries: a chord with notes 1 and 2, and a single note. The entries
// are made over the frame the host lends, which goes back at the end of each test.
class EntryDetails : public HostTest {
protected:
    void SetUp() override {
        fxhost::Document document;
        document.AddStaff(1);
        document.AddMeasure(300);
        // The entry numbers are taken while the document is still local. It is moved into the host
        // two lines further down and must not be used after that.
        chordNumber = document.AddEntry(1, 1, 0, 0, 1024, {0, 2}).entryNumber;
        singleNumber = document.AddEntry(1, 1, 0, 1024, 1024, {4}).entryNumber;
        host.SetCurrent(host.Open(std::move(document)));
        frame = reinterpret_cast<EXTGF2005a*>(FX_LoadTGF(0, 1, 1, 0, 1, FrameworkVersion));
        // If the frame cannot be loaded, the fatal assertion ends the set-up and the test body is
        // skipped. The tear-down still runs, which is why it checks the pointer before freeing.
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(int(frame->entryCount), 2);
        chord = std::make_unique<FCNoteEntry>(&frame->entries[0], frame, nullptr);
        single = std::make_unique<FCNoteEntry>(&frame->entries[1], frame, chord.get());
        // Opening the document and loading the frame are themselves host calls. Clearing the log
        // last lets a test claim that its own steps asked the host nothing.
        host.ClearCalls();
    }
    void TearDown() override {
        // Both entry objects were made over the frame's memory, so they go before the frame is
        // handed back. The loan count then shows whether anything borrowed during the test was not
        // returned.
        chord.reset();
        single.reset();
        if (frame) FX_FreeTGF(frame, FrameworkVersion);
        EXPECT_EQ(host.OutstandingLoans(), 0u);
    }

    void PutArticulations(std::int32_t entryNumber, const std::vector<std::int16_t>& ids) {
        // The position in the list becomes the incidence, starting at 0. Records are written
        // straight into the document, past the framework. A second call replaces incidences from 0
        // upwards and leaves higher ones as they were.
        for (std::size_t k = 0; k < ids.size(); ++k)
            host.Current().Store(ArticulationTag, fxhost::EntryDetailKey(entryNumber, std::int16_t(k)),
                                 ArticulationBytes(ids[k]));
    }
    // Every record of the tag stored for the entry, by incidence.
    std::map<int, fxhost::RecordBytes> Stored(std::uint32_t tag, std::int32_t entryNumber) {
        // The result is a copy keyed by incidence, so a test can keep it as a snapshot and compare
        // it with the document after a later operation.
        std::map<int, fxhost::RecordBytes> stored;
        auto records = host.Current().AllRecords().find(tag);
        // A tag without any records has no table at all, which counts as an entry with no records.
        if (records == host.Current().AllRecords().end()) return stored;
        // The table holds the records of all entries under this tag, so each key is checked for
        // its entry number. Reading the table directly also finds records behind a gap, which
        // loading by incidence would miss.
        for (const auto& [key, bytes] : records->second)
            if (fxhost::EntryDetailNumber(key) == entryNumber)
                stored[fxhost::EntryDetailIncidence(key)] = bytes;
        return stored;
    }
    // The entry's stored articulations as definition numbers by incidence.
    std::map<int, std::int16_t> StoredArticulations(std::int32_t entryNumber) {
        std::map<int, std::int16_t> ids;
        for (const auto& [incidence, bytes] : Stored(ArticulationTag, entryNumber)) {
            std::int16_t id = 0;
            std::memcpy(&id, bytes.data(), sizeof id);
            ids[incidence] = id;
        }
        return ids;
    }
    // Index 0 of the chord is the note with ID 1 and index 1 the note with ID 2. Tests pass
    // indexes here but write IDs into records, so the two differ by one.
    FCNote* NoteOf(FCNoteEntry& entry, int index) { return static_cast<FCNote*>(entry.GetItemAt(index)); }

    std::int32_t chordNumber = 0;
    std::int32_t singleNumber = 0;
    EXTGF2005a* frame = nullptr;
    std::unique_ptr<FCNoteEntry> chord;
    std::unique_ptr<FCNoteEntry> single;
};

// The cast is unchecked, so the collection must hold articulations and the index must be below its
// count.
FCArticulation* ArticulationAt(const __FCCollection& collection, int index) {
    return static_cast<FCArticulation*>(collection.GetItemAt(index));
}

// Incidence and definition number of each element.
std::vector<std::pair<int, int>> Elements(const __FCCollection& collection) {
    std::vector<std::pair<int, int>> elements;
    for (int k = 0; k < collection.count; ++k)
        elements.push_back({ArticulationAt(collection, k)->GetIncidence(),
                            ArticulationAt(collection, k)->GetDefinitionID()});
    return elements;
}

// ---------------------------------------------------------------------------------------------

TEST_F(EntryDetails, LoadAllTakesTheEntrysIncidencesInOrderAndLoadNextStaysOnTheLast) {
    PutArticulations(chordNumber, {5, 6, 7});
    // The other entry's record at incidence 0 must not turn up among the chord's articulations.
    PutArticulations(singleNumber, {9});

    FCArticulations articulations;
    articulations.entry = chord.get();
    articulations.LoadAll(FrameworkVersion);
    EXPECT_EQ(Elements(articulations), (std::vector<std::pair<int, int>>{{0, 5}, {1, 6}, {2, 7}}));
    for (int k = 0; k < articulations.count; ++k) {
        EXPECT_EQ(ArticulationAt(articulations, k)->GetEntryNumber(), chordNumber);
        // Loaded elements carry the entry number in their key but are not bound to the entry
        // object. Code that needs the binding has to set it on each element.
        EXPECT_EQ(ArticulationAt(articulations, k)->entry, nullptr);
    }

    FCArticulation walker(FrameworkVersion);
    walker.entry = chord.get();
    ASSERT_TRUE(walker.LoadFirst());
    ASSERT_TRUE(walker.LoadNext());
    ASSERT_TRUE(walker.LoadNext());
    // Incidence 3 does not exist, so the step fails. The walker's key goes back to 2 instead of
    // staying on the missing record.
    EXPECT_FALSE(walker.LoadNext());
    EXPECT_EQ(walker.GetIncidence(), 2);
    // The next step tries incidence 3 again rather than 4.
    PutArticulations(chordNumber, {5, 6, 7, 8});
    // Had the failed step moved the key on, this one would ask for incidence 4 and miss the record
    // just stored at 3.
    EXPECT_TRUE(walker.LoadNext());
    EXPECT_EQ(walker.GetIncidence(), 3);
    EXPECT_EQ(walker.GetDefinitionID(), 8);
}

TEST_F(EntryDetails, AGapHidesTheRecordsAboveIt) {
    host.Current().Store(ArticulationTag, fxhost::EntryDetailKey(chordNumber, 0), ArticulationBytes(5));
    host.Current().Store(ArticulationTag, fxhost::EntryDetailKey(chordNumber, 2), ArticulationBytes(7));
    host.Current().Store(NoteDetailTag, fxhost::EntryDetailKey(chordNumber, 0), NoteDetailBytes(1, 0));
    host.Current().Store(NoteDetailTag, fxhost::EntryDetailKey(chordNumber, 2), NoteDetailBytes(2, 0));

    FCArticulations articulations;
    articulations.entry = chord.get();
    articulations.LoadAll(FrameworkVersion);
    // Loading stops at the first missing incidence, here 1, so the articulation stored at 2 is not
    // reached.
    EXPECT_EQ(Elements(articulations), (std::vector<std::pair<int, int>>{{0, 5}}));

    TestNoteDetail detail;
    EXPECT_EQ(detail._ScanForNoteID(NoteOf(*chord, 0)), 0);
    // The scan for a note ID follows the same rule. Note 2 does have a record at incidence 2, but
    // the scan ends at the gap and answers -1.
    EXPECT_EQ(detail._ScanForNoteID(NoteOf(*chord, 1)), -1);
}

TEST_F(EntryDetails, UnboundDetailsAndCollectionsAskTheHostNothing) {
    PutArticulations(chordNumber, {5});
    FCArticulation articulation(FrameworkVersion);
    // A record waits at incidence 0 of the chord, so the refusal comes from the missing entry and
    // not from missing data.
    EXPECT_FALSE(articulation.LoadFirst());

    FCArticulations articulations;
    articulations.Add(new FCArticulation(FrameworkVersion));
    articulations.LoadAll(FrameworkVersion);
    // Without an entry, loading returns before it empties the collection, so the element added by
    // hand is still there.
    EXPECT_EQ(articulations.count, 1);
    EXPECT_TRUE(host.Calls().empty());
}

struct DestroyCase {
    const char* name;
    int index;
    // The incidences are those after renumbering. Destroying index 0 of 5, 6, 7 moves 6 from
    // incidence 1 to 0 and 7 from 2 to 1.
    std::vector<std::pair<int, int>> remaining;  // incidence and definition number
};

const DestroyCase destroyCases[] = {
    {"First", 0, {{0, 6}, {1, 7}}},
    {"Middle", 1, {{0, 5}, {1, 7}}},
    {"Last", 2, {{0, 5}, {1, 6}}},
};

class DestroyingOneOfThree : public EntryDetails, public ::testing::WithParamInterface<DestroyCase> {};

// The collection's keys and the host's records agree after the host closes the gap.
TEST_P(DestroyingOneOfThree, LeavesTwoWithoutAGap) {
    PutArticulations(chordNumber, {5, 6, 7});
    FCArticulations articulations;
    articulations.entry = chord.get();
    articulations.LoadAll(FrameworkVersion);
    // The log is cleared after loading, so the delete counted below can come only from destroying
    // the element.
    host.ClearCalls();

    // The answer is true because elements remain afterwards. The test for a single element covers
    // the other answer.
    EXPECT_TRUE(articulations.DestroyItemAt(GetParam().index));
    EXPECT_EQ(Elements(articulations), GetParam().remaining);
    std::map<int, std::int16_t> expected;
    for (const auto& [incidence, id] : GetParam().remaining) expected[incidence] = std::int16_t(id);
    EXPECT_EQ(StoredArticulations(chordNumber), expected);
    // One delete is enough, because the host moves the higher records down itself. The collection
    // has to renumber its remaining elements to match, or their keys would name the wrong records.
    const auto deletes = host.CallsOf("FX_DeleteEData");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].tag, ArticulationTag);
    EXPECT_EQ(deletes[0].item, chordNumber);

    // Loading again finds what the collection kept.
    FCArticulations reloaded;
    // A fresh collection reads the keys from the host, so agreement here means the renumbering in
    // memory matches the stored incidences.
    reloaded.entry = chord.get();
    reloaded.LoadAll(FrameworkVersion);
    EXPECT_EQ(Elements(reloaded), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(Positions, DestroyingOneOfThree, ::testing::ValuesIn(destroyCases), CaseName());

TEST_F(EntryDetails, DestroyingTheLastElementAnswersFalse) {
    PutArticulations(chordNumber, {5});
    FCArticulations articulations;
    articulations.entry = chord.get();
    articulations.LoadAll(FrameworkVersion);
    host.ClearCalls();

    // An index equal to the count is out of range and is turned down before the host is asked.
    EXPECT_FALSE(articulations.DestroyItemAt(1));
    EXPECT_TRUE(host.Calls().empty());
    // False does not mean failure here: the record is gone and the collection is empty. The return
    // value tells whether elements are left, so it cannot serve as a success check.
    EXPECT_FALSE(articulations.DestroyItemAt(0));
    EXPECT_EQ(articulations.count, 0);
    EXPECT_TRUE(StoredArticulations(chordNumber).empty());
}

struct SaveNewCase {
    const char* name;
    // A factory builds a new object for each test, which keeps keys and data from one run out of
    // the next.
    std::function<std::unique_ptr<__FCEntryDetail>()> make;
    std::uint32_t tag;
    // The bit that must appear in the entry's flags once a record of this kind has been created.
    std::uint32_t flag;
};

const SaveNewCase saveNewCases[] = {
    {"Articulation", [] { return std::make_unique<FCArticulation>(FrameworkVersion); }, ArticulationTag,
     ArticulationFlag},
    {"NoteDetail", [] { return std::make_unique<TestNoteDetail>(); }, NoteDetailTag, NoteDetailFlag},
};

class SavingNew : public EntryDetails, public ::testing::WithParamInterface<SaveNewCase> {};

TEST_P(SavingNew, TakesTheNextIncidenceAndSetsOnlyTheKindsFlag) {
    const std::uint32_t before = FlagsOf(*chord->entryRecord);
    std::unique_ptr<__FCEntryDetail> detail = GetParam().make();
    detail->entry = chord.get();
    // Incidence 5 is a decoy. SaveNew has to replace it with the one the host assigns, which is 0
    // for the first record and 1 for the second.
    detail->_SetKey(chordNumber, 5);

    ASSERT_TRUE(detail->SaveNew());
    EXPECT_EQ(detail->GetEntryNumber(), chordNumber);
    EXPECT_EQ(detail->GetIncidence(), 0);
    ASSERT_TRUE(detail->SaveNew());
    EXPECT_EQ(detail->GetIncidence(), 1);
    // Comparing the whole flag word, not just one bit, shows that the other flags keep their
    // values and that the second save changes nothing more.
    EXPECT_EQ(FlagsOf(*chord->entryRecord), before | GetParam().flag);
    EXPECT_EQ(Stored(GetParam().tag, chordNumber).size(), 2u);

    const auto creates = host.CallsOf("FX_CreateEData");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].tag, GetParam().tag);
    EXPECT_EQ(creates[0].item, chordNumber);
    EXPECT_EQ(std::int32_t(creates[0].arguments[3]), detail->DataSize());
    EXPECT_EQ(creates[0].Version(), FrameworkVersion);
}

TEST_P(SavingNew, RefusedLeavesKeyAndFlagsAlone) {
    host.RefuseSaves(GetParam().tag);
    const std::uint32_t before = FlagsOf(*chord->entryRecord);
    std::unique_ptr<__FCEntryDetail> detail = GetParam().make();
    detail->entry = chord.get();
    detail->_SetKey(chordNumber, 5);

    EXPECT_FALSE(detail->SaveNew());
    // The key still holds the incidence set before the call, so the new key and the entry flag may
    // be written only after the host has accepted the record.
    EXPECT_EQ(detail->GetIncidence(), 5);
    EXPECT_EQ(FlagsOf(*chord->entryRecord), before);
    EXPECT_TRUE(Stored(GetParam().tag, chordNumber).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SavingNew, ::testing::ValuesIn(saveNewCases), CaseName());

// Saves the host refuses: each answers false and leaves the document and the entry's flags.
struct RefusedSaveCase {
    const char* name;
    std::uint32_t tag;
    // True puts a record in place before the save, so the save meets existing data. False leaves
    // the entry without one, so the save has to create it.
    bool recordExists;  // incidence 0 of the chord, for its first note
    std::function<bool(FCNoteEntry& chord)> save;
};

// GoogleTest uses this to describe a parameter. Without it, it would dump the raw bytes of the
// struct, which say nothing useful in a failure message.
void PrintTo(const RefusedSaveCase& row, std::ostream* out) { *out << row.name; }

const RefusedSaveCase refusedSaveCases[] = {
    {"ArticulationSaveAs", ArticulationTag, true,
     [](FCNoteEntry& chord) {
         FCArticulation articulation(FrameworkVersion);
         articulation.entry = &chord;
         // A load that failed would make any answer but false look like a refusal.
         if (!articulation.LoadFirst()) return true;
         // The target is incidence 1, where nothing is stored, so a save that got through would
         // show up as a second record.
         return articulation.SaveAs(articulation.GetEntryNumber(), 1);
     }},
    {"NoteDetailSaveAtOverTheNotesRecord", NoteDetailTag, true,
     [](FCNoteEntry& chord) { return TestNoteDetail().SaveAt(static_cast<FCNote*>(chord.GetItemAt(0))); }},
    {"NoteDetailSaveAtCreatingTheNotesRecord", NoteDetailTag, false,
     [](FCNoteEntry& chord) { return TestNoteDetail().SaveAt(static_cast<FCNote*>(chord.GetItemAt(0))); }},
};

class RefusedSaves : public EntryDetails, public ::testing::WithParamInterface<RefusedSaveCase> {};

TEST_P(RefusedSaves, AnswerFalseAndChangeNothing) {
    const RefusedSaveCase& c = GetParam();
    if (c.recordExists && c.tag == ArticulationTag) PutArticulations(chordNumber, {5});
    // The stored value is 7 while the detail being saved holds 0, so an overwrite that slipped
    // through would change the bytes compared below.
    if (c.recordExists && c.tag == NoteDetailTag)
        host.Current().Store(NoteDetailTag, fxhost::EntryDetailKey(chordNumber, 0),
                             NoteDetailBytes(NoteOf(*chord, 0)->noteRecord->noteID, 7));
    const std::uint32_t flags = FlagsOf(*chord->entryRecord);
    // The snapshot comes after the records are placed and before the save is tried, so any
    // difference at the end is due to the save.
    const auto stored = Stored(c.tag, chordNumber);
    host.RefuseSaves(c.tag);

    EXPECT_FALSE(c.save(*chord));
    EXPECT_EQ(FlagsOf(*chord->entryRecord), flags);
    EXPECT_EQ(Stored(c.tag, chordNumber), stored);
}

INSTANTIATE_TEST_SUITE_P(EntryDetails, RefusedSaves, ::testing::ValuesIn(refusedSaveCases), CaseName());

TEST_F(EntryDetails, SaveAtCreatesTheNotesRecordThenOverwritesIt) {
    TestNoteDetail detail;
    detail.record.value = 11;
    // Note 2 is saved first, so its record gets incidence 0 and note 1's gets 1. Incidences follow
    // the order of creation, not the order of notes in the chord.
    ASSERT_TRUE(detail.SaveAt(NoteOf(*chord, 1)));
    EXPECT_EQ(detail.GetIncidence(), 0);
    detail.record.value = 22;
    ASSERT_TRUE(detail.SaveAt(NoteOf(*chord, 0)));
    EXPECT_EQ(detail.GetIncidence(), 1);
    EXPECT_EQ(host.CallsOf("FX_CreateEData").size(), 2u);
    EXPECT_TRUE(FlagsOf(*chord->entryRecord) & NoteDetailFlag);

    host.ClearCalls();
    detail.record.value = 33;
    // SaveAt first scans for note 2, finds it at incidence 0 and overwrites it there. The scan
    // meets the stored 11 on the way, yet 33 is what gets saved, so scanning must not load into
    // the detail's own record.
    ASSERT_TRUE(detail.SaveAt(NoteOf(*chord, 1)));
    EXPECT_EQ(detail.GetIncidence(), 0);
    EXPECT_TRUE(host.CallsOf("FX_CreateEData").empty());
    EXPECT_EQ(host.CallsOf("FX_SaveEData").size(), 1u);
    EXPECT_EQ(Stored(NoteDetailTag, chordNumber),
              (std::map<int, fxhost::RecordBytes>{{0, NoteDetailBytes(2, 33)}, {1, NoteDetailBytes(1, 22)}}));
    // The second entry shares the frame, but its flags must not change when a note of the chord
    // gets a detail.
    EXPECT_FALSE(FlagsOf(*single->entryRecord) & NoteDetailFlag);
}

TEST_F(EntryDetails, EraseAtKeepsTheFlagWhileAnotherNotesRecordRemains) {
    host.Current().Store(NoteDetailTag, fxhost::EntryDetailKey(chordNumber, 0), NoteDetailBytes(2, 0));
    host.Current().Store(NoteDetailTag, fxhost::EntryDetailKey(chordNumber, 1), NoteDetailBytes(1, 0));
    // The records were put straight into the document, so the flag that announces them is set by
    // hand.
    NoteOf(*chord, 0)->_SetNoteDetailEntryFlag(true);
    TestNoteDetail detail;

    // Note 2's record goes; the host moves note 1's down to incidence 0.
    ASSERT_TRUE(detail.EraseAt(NoteOf(*chord, 1)));
    // After a successful erase the detail no longer names a record, and an incidence of -1 says
    // so.
    EXPECT_EQ(detail.GetIncidence(), -1);
    EXPECT_EQ(Stored(NoteDetailTag, chordNumber),
              (std::map<int, fxhost::RecordBytes>{{0, NoteDetailBytes(1, 0)}}));
    // The flag speaks for the whole entry, so it may be cleared only when no note of the chord has
    // a record of this kind left.
    EXPECT_TRUE(FlagsOf(*chord->entryRecord) & NoteDetailFlag);

    ASSERT_TRUE(detail.EraseAt(NoteOf(*chord, 0)));
    EXPECT_TRUE(Stored(NoteDetailTag, chordNumber).empty());
    EXPECT_FALSE(FlagsOf(*chord->entryRecord) & NoteDetailFlag);

    // A note without a record: the host refuses the delete.
    NoteOf(*chord, 0)->_SetNoteDetailEntryFlag(true);
    EXPECT_FALSE(detail.EraseAt(NoteOf(*chord, 0)));
    // The flag was switched on again just before, so this would catch a failed erase that clears
    // it anyway.
    EXPECT_TRUE(FlagsOf(*chord->entryRecord) & NoteDetailFlag);
}

struct ScratchCase {
    const char* name;
    std::int32_t size;
    bool fits;
};

// The limit is inclusive: 208 bytes still fit and 209 do not.
const ScratchCase scratchCases[] = {
    {"Small", 4, true},
    {"ExactlyTheBuffer", 208, true},
    {"LargerThanTheBuffer", 209, false},
};

class ScratchBuffer : public EntryDetails, public ::testing::WithParamInterface<ScratchCase> {};

// A kind that would not fit the scratch buffer is never loaded into it.
TEST_P(ScratchBuffer, LoadsOnlyKindsThatFit) {
    SizedNoteDetail stored(GetParam().size);
    // The stored record belongs to note 2, so the calls below that look for a particular note use
    // index 1.
    stored._StoreNoteID(2);
    host.Current().Store(NoteDetailTag, fxhost::EntryDetailKey(chordNumber, 0),
                         fxhost::RecordBytes(stored.bytes.begin(), stored.bytes.end()));
    SizedNoteDetail detail(GetParam().size);

    // The question is put through note 1 although the record is note 2's, and the answer is still
    // true. The check covers the entry as a whole.
    EXPECT_EQ(detail._HasAnyMod(NoteOf(*chord, 0)), GetParam().fits);
    EXPECT_EQ(detail._ScanForNoteID(NoteOf(*chord, 1)), GetParam().fits ? 0 : -1);
    // These two calls build on each other. Saving overwrites the record at incidence 0, and
    // erasing then removes it, which leaves nothing stored in the cases that fit.
    EXPECT_EQ(detail.SaveAt(NoteOf(*chord, 1)), GetParam().fits);
    EXPECT_EQ(detail.EraseAt(NoteOf(*chord, 1)), GetParam().fits);
    if (!GetParam().fits) {
        // The size is checked before the first load, so a record that is too large causes no host
        // call and stays in the document.
        EXPECT_TRUE(host.Calls().empty());
        EXPECT_EQ(Stored(NoteDetailTag, chordNumber).size(), 1u);
    } else {
        EXPECT_TRUE(Stored(NoteDetailTag, chordNumber).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScratchBuffer, ::testing::ValuesIn(scratchCases), CaseName());

TEST_F(EntryDetails, ContainsIDComparesSignedDefinitionNumbers) {
    FCArticulations articulations;
    EXPECT_FALSE(articulations.ContainsID(0));
    PutArticulations(chordNumber, {5, -3});
    articulations.entry = chord.get();
    articulations.LoadAll(FrameworkVersion);
    // Held in an unsigned 16-bit number, -3 would read 65533 and this comparison would fail.
    EXPECT_TRUE(articulations.ContainsID(-3));
    EXPECT_TRUE(articulations.ContainsID(5));
    EXPECT_FALSE(articulations.ContainsID(6));
}

TEST_F(EntryDetails, SaveAsOfAnArticulationNeverLoadedAsksNothing) {
    FCArticulation articulation(FrameworkVersion);
    // Without a load the articulation has no data to write, so SaveAs answers false before it
    // reaches the host.
    EXPECT_FALSE(articulation.SaveAs(chordNumber, 0));
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(EntryDetails, CreateArticulationDefLoadsTheDefinitionByItsUnsignedNumber) {
    // The definition is stored under 0xFFFD, which is 65533, the unsigned reading of the 16-bit
    // value -3. Passing the signed number on as the item number would not find it.
    host.Current().Store(0x4F044958, fxhost::RecordKey::Of(0xFFFD), fxhost::RecordBytes(48, 1));
    FCArticulation articulation(FrameworkVersion);
    articulation.SetDefinitionID(-3);
    std::unique_ptr<FCArticulationDef> definition(articulation.CreateArticulationDef());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetItemNo(), 0xFFFD);
    EXPECT_EQ(definition->loadedSize, 48);

    articulation.SetDefinitionID(4);
    std::unique_ptr<FCArticulationDef> missing(articulation.CreateArticulationDef());
    ASSERT_NE(missing, nullptr);
    // A missing definition still yields an object, so callers have to look at the loaded size, not
    // at the pointer, to tell whether anything was read.
    EXPECT_EQ(missing->loadedSize, 0);
}

TEST_F(EntryDetails, CacheArticulationsKeepsThePreviousCacheWhenNoneAreLeft) {
    chord->CacheArticulations();
    // With no articulations and no earlier cache, the pointer stays null, so users of the cache
    // must allow for that.
    EXPECT_EQ(chord->articulationCache, nullptr);

    PutArticulations(chordNumber, {5, 6});
    chord->CacheArticulations();
    __FCCollection* cache = chord->articulationCache;
    ASSERT_NE(dynamic_cast<FCArticulations*>(cache), nullptr);
    EXPECT_EQ(Elements(*cache), (std::vector<std::pair<int, int>>{{0, 5}, {1, 6}}));

    host.Current().Erase(ArticulationTag, fxhost::EntryDetailKey(chordNumber, 0));
    host.Current().Erase(ArticulationTag, fxhost::EntryDetailKey(chordNumber, 1));
    chord->CacheArticulations();
    // Both records are gone, yet the same collection with its two elements stays in place. A
    // filled cache therefore does not prove that the entry still has articulations.
    EXPECT_EQ(chord->articulationCache, cache);
    EXPECT_EQ(cache->count, 2);

    PutArticulations(chordNumber, {7});
    chord->CacheArticulations();
    // Once something can be loaded, the new cache replaces the old one instead of adding to it.
    // The pointer is read from the entry again, since the one kept above may no longer be valid.
    EXPECT_EQ(Elements(*chord->articulationCache), (std::vector<std::pair<int, int>>{{0, 7}}));
}

struct AddCase {
    const char* name;
    // The receiving entry's articulations come first, then those of the entry copied from. In the
    // test the single note receives and the chord is the source.
    std::vector<std::int16_t> own;
    std::vector<std::int16_t> source;
    bool skipExisting;
    bool fromCache;
    std::int32_t added;
    // A copy's incidence is the number of own articulations plus its position in the source. With
    // own 5, 6 and source 6, 7, 8, the skipped 6 would have taken incidence 2, so 7 goes to 3 and
    // 8 to 4.
    std::map<int, std::int16_t> stored;  // this entry's articulations afterwards
};

const AddCase addCases[] = {
    {"AllBehindTheOwn", {5, 6}, {6, 7, 8}, false, false, 3, {{0, 5}, {1, 6}, {2, 6}, {3, 7}, {4, 8}}},
    // The skipped one leaves its incidence free.
    {"SkippingExisting", {5, 6}, {6, 7, 8}, true, false, 2, {{0, 5}, {1, 6}, {3, 7}, {4, 8}}},
    {"SkippingNothingThere", {}, {6, 7}, true, false, 2, {{0, 6}, {1, 7}}},
    {"FromTheSourcesCache", {5}, {7, 8}, false, true, 2, {{0, 5}, {1, 7}, {2, 8}}},
    {"NothingToAdd", {5}, {}, false, false, 0, {{0, 5}}},
};

class AddingArticulations : public EntryDetails, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddingArticulations, SavesCopiesAfterTheEntrysOwn) {
    const AddCase& row = GetParam();
    PutArticulations(singleNumber, row.own);
    PutArticulations(chordNumber, row.source);
    if (row.fromCache) {
        // The cache has to be filled while the source records still exist, because they are erased
        // right afterwards.
        chord->CacheArticulations();
        // The copies come from the cache, not from the records.
        for (std::size_t k = 0; k < row.source.size(); ++k)
            host.Current().Erase(ArticulationTag, fxhost::EntryDetailKey(chordNumber, std::int16_t(k)));
    }
    const std::uint32_t before = FlagsOf(*single->entryRecord);

    EXPECT_EQ(single->AddArticulations(chord.get(), row.skipExisting), row.added);
    // The document is read directly, so copies behind a skipped incidence are counted as well.
    EXPECT_EQ(StoredArticulations(singleNumber), row.stored);
    // The flag may appear only if at least one copy was saved. When nothing is added, the flag
    // word must stay exactly as it was.
    EXPECT_EQ(FlagsOf(*single->entryRecord), row.added > 0 ? before | ArticulationFlag : before);
    // The host bytes after the definition number travel with each copy.
    for (const auto& [incidence, bytes] : Stored(ArticulationTag, singleNumber))
        EXPECT_EQ(bytes, ArticulationBytes(row.stored.at(incidence)));
    if (row.fromCache) {
        // Copying from the cache leaves its elements bound to the receiving entry, not to the
        // chord that owns the cache. Code that uses the cache afterwards must not rely on their
        // entry pointer.
        for (int k = 0; k < chord->articulationCache->count; ++k)
            EXPECT_EQ(ArticulationAt(*chord->articulationCache, k)->entry, single.get());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AddingArticulations, ::testing::ValuesIn(addCases), CaseName());

}  // namespace
