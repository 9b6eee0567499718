// Note entries over frames the tests build: note editing, chord questions, stems, frame
// lookups and region tests.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/noteentrytest.h"

namespace {

// ---------------------------------------------------------------------------------------------

TEST_F(NoteEntries, AreSetUpOverTheirRecordsAndChained) {
    // The first two arguments are the staff and the measure, in that order. The second record has
    // no notes and no flags, which makes it a rest.
    TestFrame f(3, 7, {Entry({Note(1, 0, 1), Note(4, -1, 2)}), Entry({}, 0)});
    FCNoteEntry first(&f.entries[0], &f.frame, nullptr);
    // Passing the previous entry links both ways: it fills `previous` here and also sets `next` on
    // the entry passed in.
    FCNoteEntry second(&f.entries[1], &f.frame, &first);

    EXPECT_STREQ(first.ClassName(), "FCNoteEntry");
    EXPECT_EQ(first.measure, 7);
    EXPECT_EQ(first.staff, 3);
    EXPECT_EQ(first.frame, &f.frame);
    EXPECT_EQ(first.previous, nullptr);
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.previous, &first);
    EXPECT_EQ(second.next, nullptr);
    EXPECT_EQ(second.articulationCache, nullptr);

    ASSERT_EQ(first.count, 2);
    for (int k = 0; k < 2; ++k) {
        const FCNote* note = NoteAt(first, k);
        EXPECT_STREQ(note->ClassName(), "FCNote");
        EXPECT_EQ(note->index, k);
        // A note object refers to its slot inside the entry's record and holds no copy, so a write
        // through either is seen by both.
        EXPECT_EQ(note->noteRecord, &f.entries[0].notes[k]);
        EXPECT_EQ(note->entry, &first);
        EXPECT_FALSE(note->deleted);
    }
    EXPECT_EQ(second.count, 0);
}

// Reports its own destruction through a flag that belongs to the test. The flag has to outlive the
// object, as the destructor writes to it.
struct Watched : __FCBase {
    explicit Watched(bool* goneFlag) : gone(goneFlag) {}
    ~Watched() override { *gone = true; }
    bool* gone;
};

TEST_F(NoteEntries, DestructionTakesTheArticulationCacheAndLeavesTheRecord) {
    EXENTRY record = Entry({Note(1, 0, 1), Note(3, 0, 2)});
    const auto before = Bytes(record);
    bool gone = false;
    {
        // An entry can be built over a lone record, with neither a frame nor a previous entry.
        FCNoteEntry entry(&record, nullptr, nullptr);
        // The entry owns the collection put here, and the collection owns what is added to it, so
        // neither may be deleted by the test as well.
        entry.articulationCache = new __FCCollection;
        entry.articulationCache->Add(new Watched(&gone));
    }
    EXPECT_TRUE(gone);
    // The record belongs to the caller and must be intact, byte for byte, after the entry is gone.
    EXPECT_EQ(Bytes(record), before);
}

// ---------------------------------------------------------------------------------------------

struct UniqueIdCase {
    const char* name;
    std::vector<std::int16_t> ids;
    std::int16_t expected;
};

// The last two rows need more than one pass over the notes. For ids 2, 1 the candidate 1 is
// rejected at the second note and becomes 2, which the first note already holds. A search that
// only moved forward would answer 2 instead of 3; for 3, 1, 2 it would answer 3 instead of 4.
const UniqueIdCase uniqueIdCases[] = {
    {"NoNotes", {}, 1},          {"GapInTheMiddle", {1, 2, 4}, 3},
    {"OneIsFree", {2, 3}, 1},    {"EarlierNoteIsCheckedAgain", {2, 1}, 3},
    {"Unordered", {3, 1, 2}, 4},
};

class UniqueNoteId : public NoteEntries, public ::testing::WithParamInterface<UniqueIdCase> {};

TEST_P(UniqueNoteId, IsTheSmallestPositiveIdNotInUse) {
    std::vector<EXNOTE> notes;
    for (std::int16_t id : GetParam().ids) notes.push_back(Note(0, 0, id));
    EXENTRY record = Entry(notes);
    EXPECT_EQ(Over(record)._FindUniqueNoteID(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ids, UniqueNoteId, ::testing::ValuesIn(uniqueIdCases), CaseName());

// ---------------------------------------------------------------------------------------------

TEST_F(NoteEntries, NewNotesTakeTheSmallestFreeIdsInTurn) {
    EXENTRY record = Entry({Note(0, 0, 1), Note(2, 0, 3)});
    // The slots behind the two notes are filled with junk, so a new note is right only if its
    // whole slot is reset and not just the fields that are set.
    for (int k = 2; k < 5; ++k) record.notes[k] = Note(99, 5, 77, 0x12345678);
    FCNoteEntry& entry = Over(record);

    for (int k = 2; k < 5; ++k) {
        FCNote* note = entry.AddNewNote();
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->index, k);
        EXPECT_EQ(note->noteRecord, &record.notes[k]);
        EXPECT_EQ(NoteAt(entry, k), note);
        // The id is taken from the record itself here; the ids are checked on their own after the
        // loop. With 1 and 3 in use the new notes get 2, 4 and 5.
        EXPECT_EQ(Bytes(record.notes[k]), Bytes(Note(0, 0, record.notes[k].noteID, NewNoteFlag)));
    }
    EXPECT_EQ(Ids(record), (std::vector<std::int16_t>{1, 3, 2, 4, 5}));
    EXPECT_EQ(entry.count, 5);
}

struct RefusedNoteCase {
    const char* name;
    int notes;
    // Whether an entry is a rest depends on `NoteEntryFlag` and not on its note count: one stored
    // note without the flag is still a rest and takes no new notes.
    std::uint32_t flags;
};

// A record has room for twelve notes, so a thirteenth is refused with null and nothing is written.
const RefusedNoteCase refusedNoteCases[] = {
    {"TwelveNotes", 12, NoteEntryFlag},
    {"Rest", 0, 0},
    {"RestWithAPlaceholderNote", 1, 0},
};

class RefusedNote : public NoteEntries, public ::testing::WithParamInterface<RefusedNoteCase> {};

TEST_P(RefusedNote, LeavesTheRecordAsItWas) {
    EXENTRY record = Chord(GetParam().notes, GetParam().flags);
    const auto before = Bytes(record);
    FCNoteEntry& entry = Over(record);
    EXPECT_EQ(entry.AddNewNote(), nullptr);
    EXPECT_EQ(Bytes(record), before);
    EXPECT_EQ(entry.count, GetParam().notes);
}

INSTANTIATE_TEST_SUITE_P(AddNewNote, RefusedNote, ::testing::ValuesIn(refusedNoteCases), CaseName());

// ---------------------------------------------------------------------------------------------

TEST_F(NoteEntries, DeletingTheMiddleNoteMovesTheLastOneForward) {
    // The three notes differ in every field, so the byte comparisons tell which record ended up in
    // which slot.
    const EXNOTE a = Note(0, 0, 1, 0x11), b = Note(2, 1, 2, 0x22), c = Note(4, -1, 3, 0x33);
    EXENTRY record = Entry({a, b, c}, NoteEntryFlag | StemUpFlag);
    FCNoteEntry& entry = Over(record);

    EXPECT_TRUE(entry.DeleteNote(NoteAt(entry, 1)));
    EXPECT_EQ(NoteCountOf(record), 2);
    EXPECT_EQ(Bytes(record.notes[0]), Bytes(a));
    EXPECT_EQ(Bytes(record.notes[1]), Bytes(c));
    // Zeroed only by the cleaning step before a save.
    EXPECT_EQ(Bytes(record.notes[2]), Bytes(c));
    EXPECT_EQ(FlagsOf(record), NoteEntryFlag | StemUpFlag);
    ASSERT_EQ(entry.count, 2);
    // The object for the moved note has to report its new index and slot, since both c's old index
    // 2 and its old slot are now past the count.
    EXPECT_EQ(NoteAt(entry, 1)->index, 1);
    EXPECT_EQ(NoteAt(entry, 1)->noteRecord, &record.notes[1]);
}

// Removing the last note clears only `NoteEntryFlag`. The group start and the stem direction stay,
// so a rest made this way still takes part in its group.
TEST_F(NoteEntries, DeletingTheOnlyNoteMakesARest) {
    EXENTRY record = Entry({Note(3, 0, 1)}, NoteEntryFlag | GroupStartFlag | StemUpFlag);
    FCNoteEntry& entry = Over(record);
    EXPECT_TRUE(entry.DeleteNote(NoteAt(entry, 0)));
    EXPECT_EQ(NoteCountOf(record), 0);
    EXPECT_EQ(FlagsOf(record), GroupStartFlag | StemUpFlag);
    EXPECT_EQ(entry.count, 0);
}

TEST_F(NoteEntries, ANoteOfAnotherEntryIsNotDeleted) {
    EXENTRY mine = Chord(2), other = Chord(2);
    const auto mineBefore = Bytes(mine), otherBefore = Bytes(other);
    FCNoteEntry& entry = Over(mine);
    FCNoteEntry& otherEntry = Over(other);

    // Both entries have a note at index 0 with the same contents, so the entry must recognize its
    // notes by the object and not by index or pitch.
    EXPECT_FALSE(entry.DeleteNote(NoteAt(otherEntry, 0)));
    EXPECT_FALSE(entry.DeleteNote(nullptr));
    // The refusal has to come before the note is marked; a mark left behind would delete it at the
    // other entry's next packing.
    EXPECT_FALSE(NoteAt(otherEntry, 0)->deleted);
    EXPECT_EQ(Bytes(mine), mineBefore);
    EXPECT_EQ(Bytes(other), otherBefore);
    EXPECT_EQ(entry.count, 2);
}

// With nothing marked, packing must not rebuild the note objects, so pointers to them remain
// usable after the call.
TEST_F(NoteEntries, PackingWithoutMarksKeepsTheNoteObjects) {
    EXENTRY record = Chord(3);
    const auto before = Bytes(record);
    FCNoteEntry& entry = Over(record);
    FCNote* kept[] = {NoteAt(entry, 0), NoteAt(entry, 1), NoteAt(entry, 2)};

    entry._PackEXENTRYNotes();
    EXPECT_EQ(Bytes(record), before);
    ASSERT_EQ(entry.count, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(NoteAt(entry, k), kept[k]);
}

// The mark is the only input of packing, and several notes can go at once. With 0 and 2 marked, b
// moves to slot 0 and d to slot 1, keeping their order.
TEST_F(NoteEntries, PackingDropsEveryMarkedNote) {
    const EXNOTE a = Note(0, 0, 1), b = Note(2, 0, 2), c = Note(4, 0, 3), d = Note(6, 0, 4);
    EXENTRY record = Entry({a, b, c, d});
    FCNoteEntry& entry = Over(record);
    NoteAt(entry, 0)->deleted = true;
    NoteAt(entry, 2)->deleted = true;

    entry._PackEXENTRYNotes();
    EXPECT_EQ(NoteCountOf(record), 2);
    EXPECT_EQ(Bytes(record.notes[0]), Bytes(b));
    EXPECT_EQ(Bytes(record.notes[1]), Bytes(d));
    ASSERT_EQ(entry.count, 2);
    // Slot 0 belonged to a marked note; the object now at index 0 must not carry that mark, or the
    // next packing would drop b.
    EXPECT_FALSE(NoteAt(entry, 0)->deleted);
}

// ---------------------------------------------------------------------------------------------

struct CopyNotesCase {
    const char* name;
    int sourceNotes, destinationNotes;
};

const CopyNotesCase copyNotesCases[] = {
    {"ThreeOverOne", 3, 1},
    {"NoneOverTwo", 0, 2},
    {"OneOverTwelve", 1, 12},
};

class CopyNotes : public NoteEntries, public ::testing::WithParamInterface<CopyNotesCase> {};

// Shows the difference from `CopyNote`: ids are copied as they are, 7, 8, 9 for three notes, and
// are not numbered again.
TEST_P(CopyNotes, CopiesEveryNoteRecordWholeAndNoEntryFlags) {
    std::vector<EXNOTE> notes;
    for (int k = 0; k < GetParam().sourceNotes; ++k)
        notes.push_back(
            Note(std::int16_t(10 + k), std::int16_t(k - 1), std::int16_t(7 + k), TieFlag | std::uint32_t(k)));
    // The source lacks `NoteEntryFlag`, so it counts as a rest, but its notes are copied all the
    // same. The destination keeps its own flags even when no notes arrive, as in the row with none
    // over two.
    EXENTRY sourceRecord = Entry(notes, GroupStartFlag);
    EXENTRY record = Chord(GetParam().destinationNotes, NoteEntryFlag | StemUpFlag);
    const auto sourceBefore = Bytes(sourceRecord);
    FCNoteEntry& source = Over(sourceRecord);
    FCNoteEntry& entry = Over(record);

    entry.CopyNotes(&source);
    EXPECT_EQ(NoteCountOf(record), GetParam().sourceNotes);
    for (int k = 0; k < GetParam().sourceNotes; ++k) EXPECT_EQ(Bytes(record.notes[k]), Bytes(notes[k]));
    EXPECT_EQ(FlagsOf(record), NoteEntryFlag | StemUpFlag);
    EXPECT_EQ(Bytes(sourceRecord), sourceBefore);
    ASSERT_EQ(entry.count, GetParam().sourceNotes);
    // The note objects are matched to the new count and each refers to the destination's slot,
    // never to the source's.
    for (int k = 0; k < entry.count; ++k) EXPECT_EQ(NoteAt(entry, k)->noteRecord, &record.notes[k]);
}

INSTANTIATE_TEST_SUITE_P(Counts, CopyNotes, ::testing::ValuesIn(copyNotesCases), CaseName());

// The copied note replaces whatever the entry held and becomes its only note, so its id 6 turns
// into 1 while pitch and note flags are kept. The entry's own flags are not touched: without
// `NoteEntryFlag` it still counts as a rest although it now has one note.
TEST_F(NoteEntries, CopyNoteGivesTheCopyIdOneAndLeavesARestARest) {
    EXENTRY sourceRecord = Entry({Note(1, 0, 1), Note(4, -1, 6, TieFlag | 0x00060000)});
    EXENTRY record = Entry({}, StemUpFlag);
    FCNoteEntry& source = Over(sourceRecord);
    FCNoteEntry& entry = Over(record);

    entry.CopyNote(NoteAt(source, 1));
    EXPECT_EQ(NoteCountOf(record), 1);
    EXPECT_EQ(Bytes(record.notes[0]), Bytes(Note(4, -1, 1, TieFlag | 0x00060000)));
    EXPECT_EQ(FlagsOf(record), StemUpFlag);
    ASSERT_EQ(entry.count, 1);
    EXPECT_EQ(NoteAt(entry, 0)->noteRecord, &record.notes[0]);
}

// The note to copy lies in the very record that is overwritten. Its contents have to be read
// before the notes are removed, or the copy would come from a slot that has already changed.
TEST_F(NoteEntries, CopyNoteOfItsOwnNoteKeepsThatNote) {
    EXENTRY record = Entry({Note(1, 0, 1), Note(3, 0, 2), Note(5, 1, 3, AccidentalFlag)});
    FCNoteEntry& entry = Over(record);
    entry.CopyNote(NoteAt(entry, 2));
    EXPECT_EQ(NoteCountOf(record), 1);
    EXPECT_EQ(Bytes(record.notes[0]), Bytes(Note(5, 1, 1, AccidentalFlag)));
    EXPECT_EQ(entry.count, 1);
}

// ---------------------------------------------------------------------------------------------

struct AddPitchesCase {
    const char* name;
    int notes;
    std::uint32_t flags;
    int sourceNotes;
    std::uint32_t sourceFlags;
    // The number of notes added, which is also the return value. Ten notes leave room for two, so
    // the third source pitch is left out. If either side is a rest nothing is added.
    int added;
};

const AddPitchesCase addPitchesCases[] = {
    {"AddsEverySourcePitch", 2, NoteEntryFlag, 3, NoteEntryFlag, 3},
    {"StopsAtTwelveNotes", 10, NoteEntryFlag, 3, NoteEntryFlag, 2},
    {"ToARest", 0, 0, 3, NoteEntryFlag, 0},
    {"FromARest", 2, NoteEntryFlag, 1, 0, 0},
    {"FromAnEntryWithoutNotes", 2, NoteEntryFlag, 0, NoteEntryFlag, 0},
};

class AddPitches : public NoteEntries, public ::testing::WithParamInterface<AddPitchesCase> {};

TEST_P(AddPitches, AddsNewNotesWithTheSourcesPitches) {
    const AddPitchesCase& c = GetParam();
    EXENTRY record = Chord(c.notes, c.flags);
    std::vector<EXNOTE> sourceNotes;
    // The source notes all have id 1 and a tie, so an id or flag carried over by mistake differs
    // from the expected record.
    for (int k = 0; k < c.sourceNotes; ++k)
        sourceNotes.push_back(Note(std::int16_t(-5 + k), std::int16_t(k % 2 ? 1 : -1), 1, TieFlag));
    EXENTRY sourceRecord = Entry(sourceNotes, c.sourceFlags);
    const auto before = Bytes(record);
    FCNoteEntry& entry = Over(record);
    FCNoteEntry& source = Over(sourceRecord);

    EXPECT_EQ(entry.AddPitches(&source), c.added);
    EXPECT_EQ(NoteCountOf(record), c.notes + c.added);
    EXPECT_EQ(entry.count, c.notes + c.added);
    if (c.added == 0) {
        // With nothing added the whole record has to match, the unused slots included.
        EXPECT_EQ(Bytes(record), before);
    }
    for (int k = 0; k < c.added; ++k) {
        const EXNOTE added = record.notes[c.notes + k];
        const EXNOTE pitch = sourceNotes[std::size_t(k)];
        // Only displacement and alteration come from the source. The id is the next free one, 11
        // and 12 after ten notes, and the flags are those of a new note, without the tie.
        EXPECT_EQ(Bytes(added), Bytes(Note(pitch.displacement, pitch.raiseLower,
                                           std::int16_t(c.notes + k + 1), NewNoteFlag)));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, AddPitches, ::testing::ValuesIn(addPitchesCases), CaseName());

// ---------------------------------------------------------------------------------------------

TEST_F(NoteEntries, MakeRestClearsExactlyItsFourBits) {
    // Starting with all bits set shows that nothing else is cleared: 0xFFFFFFFF without the four
    // bits leaves 0xBF9FEFFF. Three of them are the bits in `entryFlagCases`, which describe
    // details of notes that no longer exist.
    EXENTRY record = Chord(3, 0xFFFFFFFF);
    FCNoteEntry& entry = Over(record);
    entry.MakeRest();
    EXPECT_EQ(FlagsOf(record), 0xFFFFFFFFu & ~(0x40000000u | 0x00400000u | 0x00001000u | 0x00200000u));
    EXPECT_EQ(NoteCountOf(record), 0);
    EXPECT_EQ(entry.count, 0);
}

struct NoteFlagCase {
    const char* name;
    std::function<void(FCNoteEntry&, bool)> change;
    bool on;
    std::uint32_t entryFlags;
    // The flags of each note before and after the call. The tie is bit 0x40000000 and the
    // accidental bit 0x01000000, so turning ties on makes 0x41000001 of 0x01000001. On a rest the
    // stored notes keep their flags.
    std::uint32_t before, after;
};

const auto tieAll = [](FCNoteEntry& entry, bool on) { entry.TieAll(on); };
const auto setAccidentals = [](FCNoteEntry& entry, bool on) { entry.SetAccidentals(on); };

const NoteFlagCase noteFlagCases[] = {
    {"TieAllOn", tieAll, true, NoteEntryFlag, 0x01000001, 0x41000001},
    {"TieAllOff", tieAll, false, NoteEntryFlag, 0xFFFFFFFF, 0xBFFFFFFF},
    {"TieAllLeavesARest", tieAll, true, 0, 0x00000000, 0x00000000},
    {"AccidentalsOn", setAccidentals, true, NoteEntryFlag, 0x40000000, 0x41000000},
    {"AccidentalsOff", setAccidentals, false, NoteEntryFlag, 0xFFFFFFFF, 0xFEFFFFFF},
    {"AccidentalsLeaveARest", setAccidentals, false, 0, 0xFFFFFFFF, 0xFFFFFFFF},
};

class NoteFlags : public NoteEntries, public ::testing::WithParamInterface<NoteFlagCase> {};

TEST_P(NoteFlags, ChangeTheirBitOnEveryNote) {
    const NoteFlagCase& c = GetParam();
    EXENTRY record =
        Entry({Note(0, 0, 1, c.before), Note(2, 0, 2, c.before), Note(4, 0, 3, c.before)}, c.entryFlags);
    c.change(Over(record), c.on);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(NoteFlagsOf(record.notes[k]), c.after) << "note " << k;
    // The change stays in the notes; the entry's own flags must come out as they went in.
    EXPECT_EQ(FlagsOf(record), c.entryFlags);
}

INSTANTIATE_TEST_SUITE_P(TiesAndAccidentals, NoteFlags, ::testing::ValuesIn(noteFlagCases), CaseName());

// One tied note is enough, wherever it stands. A tie on a note stored in a rest does not count, so
// the entry's flag has to be looked at as well as the notes.
struct TiedCase {
    const char* name;
    std::vector<std::uint32_t> noteFlags;
    std::uint32_t entryFlags;
    bool tied;
};

const TiedCase tiedCases[] = {
    {"NoTies", {AccidentalFlag, 0}, NoteEntryFlag, false},
    {"OneTiedNote", {0, TieFlag}, NoteEntryFlag, true},
    {"OnlyTheFirstNoteTied", {TieFlag, 0, 0}, NoteEntryFlag, true},
    {"RestWithATiedPlaceholder", {TieFlag}, 0, false},
};

class Tied : public NoteEntries, public ::testing::WithParamInterface<TiedCase> {};

TEST_P(Tied, WhenAnyNoteOfANoteEntryIsTied) {
    std::vector<EXNOTE> notes;
    for (std::uint32_t flags : GetParam().noteFlags) notes.push_back(Note(0, 0, 1, flags));
    EXENTRY record = Entry(notes, GetParam().entryFlags);
    EXPECT_EQ(Over(record).IsTied(), GetParam().tied);
}

INSTANTIATE_TEST_SUITE_P(Notes, Tied, ::testing::ValuesIn(tiedCases), CaseName());

// ---------------------------------------------------------------------------------------------

struct ChordCase {
    const char* name;
    std::vector<EXNOTE> notes;
    int highest, lowest;  // note indexes, -1 for none
    // The range is the highest displacement minus the lowest, 4 - (-3) = 7 for the plain chord. An
    // entry without notes gives 0 for both values.
    std::int16_t highestDisplacement, range;
};

// Notes are ordered by displacement and then by alteration. On a full tie the first note is both
// highest and lowest, so only a strictly better note may replace the one held. The row with -5 and
// -9 needs a search that starts from a real note: starting from 0 would give 0 as the highest.
const ChordCase chordCases[] = {
    {"NoNotes", {}, -1, -1, 0, 0},
    {"OneNote", {Note(5)}, 0, 0, 5, 0},
    {"Chord", {Note(-3), Note(4), Note(2)}, 1, 0, 4, 7},
    {"BelowTheRoot", {Note(-5), Note(-9)}, 0, 1, -5, 4},
    {"EqualDisplacementsByRaiseLower", {Note(2, -1), Note(2, 1)}, 1, 0, 2, 0},
    {"EqualDisplacementsRaisedFirst", {Note(2, 1), Note(2, -1)}, 0, 1, 2, 0},
    {"FullTieGoesToTheEarlier", {Note(2, 1), Note(2, 1)}, 0, 0, 2, 0},
};

class Chords : public NoteEntries, public ::testing::WithParamInterface<ChordCase> {};

TEST_P(Chords, HighestAndLowestNotes) {
    const ChordCase& c = GetParam();
    EXENTRY record = Entry(c.notes);
    FCNoteEntry& entry = Over(record);
    // The pointers are compared, so the answer has to be the entry's own note object and not a
    // copy.
    EXPECT_EQ(entry.FindHighestNote(), c.highest < 0 ? nullptr : NoteAt(entry, c.highest));
    EXPECT_EQ(entry.FindLowestNote(), c.lowest < 0 ? nullptr : NoteAt(entry, c.lowest));
    EXPECT_EQ(entry.CalcHighestDisplacement(), c.highestDisplacement);
    EXPECT_EQ(entry.CalcDisplacementRange(), c.range);
}

INSTANTIATE_TEST_SUITE_P(Notes, Chords, ::testing::ValuesIn(chordCases), CaseName());

struct PitchCase {
    const char* name;
    EXNOTE a, b;
    bool identical;
};

// The first pair differs in id and tie and is still the same pitch, while notes seven steps apart
// are not: the octave counts.
const PitchCase pitchCases[] = {
    {"SamePitch", Note(2, -1, 1, 0), Note(2, -1, 5, TieFlag), true},
    {"OctaveApart", Note(0), Note(7), false},
    {"OtherAlteration", Note(2, 0), Note(2, 1), false},
};

class IdenticalPitch : public NoteEntries, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(IdenticalPitch, ComparesDisplacementAndRaiseLowerOnly) {
    EXENTRY first = Entry({GetParam().a}), second = Entry({GetParam().b});
    FCNote* a = NoteAt(Over(first), 0);
    FCNote* b = NoteAt(Over(second), 0);
    EXPECT_EQ(a->IsIdenticalPitch(b), GetParam().identical);
    // Asked from both sides, as the answer may not depend on which note is the object and which
    // the argument.
    EXPECT_EQ(b->IsIdenticalPitch(a), GetParam().identical);
}

INSTANTIATE_TEST_SUITE_P(Notes, IdenticalPitch, ::testing::ValuesIn(pitchCases), CaseName());

// Notes 1 and 2 of the entry share the wanted pitch and the earlier is returned. The same
// displacement with another alteration is no match, and a rest answers null even when its stored
// note would match.
TEST_F(NoteEntries, FindPitchAnswersTheFirstIdenticalNote) {
    EXENTRY record = Entry({Note(0, 0, 1), Note(7, 1, 2), Note(7, 1, 3)});
    EXENTRY pitches = Entry({Note(7, 1, 9), Note(7, 0, 8)});
    EXENTRY rest = Entry({Note(7, 1, 1)}, 0);
    FCNoteEntry& entry = Over(record);
    FCNoteEntry& wanted = Over(pitches);
    FCNoteEntry& restEntry = Over(rest);

    EXPECT_EQ(entry.FindPitch(NoteAt(wanted, 0)), NoteAt(entry, 1));
    EXPECT_EQ(entry.FindPitch(NoteAt(wanted, 1)), nullptr);
    EXPECT_EQ(restEntry.FindPitch(NoteAt(wanted, 0)), nullptr);
}

// ---------------------------------------------------------------------------------------------

struct FlipCase {
    const char* name;
    std::uint32_t flags;
    bool hasPrevious;
    std::int16_t previousDuration, duration;
    enum { NoNext, NextInSameMeasure, NextInNextMeasure } next;
    // A rest is never flippable; a first entry and a group start are. Any other entry is not if
    // the next one is in the same measure. At the end of a measure the previous entry decides: it
    // needs at least 1024, a quarter, and a duration other than this entry's, so 1024 before 512
    // passes and 1023 does not.
    bool flippable;
};

const FlipCase flipCases[] = {
    {"RestIsNot", 0, false, 0, 1024, FlipCase::NoNext, false},
    {"FirstNoteEntry", NoteEntryFlag, false, 0, 1024, FlipCase::NextInSameMeasure, true},
    {"GroupStartBeforeANextInTheSameMeasure", NoteEntryFlag | GroupStartFlag, true, 2048, 1024,
     FlipCase::NextInSameMeasure, true},
    {"NextInTheSameMeasure", NoteEntryFlag, true, 2048, 1024, FlipCase::NextInSameMeasure, false},
    {"SameDurationAsThePrevious", NoteEntryFlag, true, 2048, 2048, FlipCase::NextInNextMeasure, false},
    {"PreviousIsAQuarter", NoteEntryFlag, true, 1024, 512, FlipCase::NextInNextMeasure, true},
    {"PreviousIsShorterThanAQuarter", NoteEntryFlag, true, 1023, 512, FlipCase::NoNext, false},
    {"LastAfterALongEntry", NoteEntryFlag, true, 4096, 1024, FlipCase::NoNext, true},
};

class Flippable : public NoteEntries, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(Flippable, FollowsThePreviousAndNextEntry) {
    const FlipCase& c = GetParam();
    TestFrame f(1, 4,
                {Entry({Note(0, 0, 1)}, NoteEntryFlag, c.previousDuration),
                 Entry({Note(2, 0, 1)}, c.flags, c.duration), Entry({Note(4, 0, 1)}, NoteEntryFlag, 1024)});
    // Making this entry first is what gives the tested one a previous entry; without it the row
    // starts the layer.
    if (c.hasPrevious) Over(f.entries[0], &f.frame);
    FCNoteEntry& entry = Over(f.entries[1], &f.frame);
    if (c.next != FlipCase::NoNext) {
        FCNoteEntry& next = Over(f.entries[2], &f.frame);
        // All records of a test frame share one measure, so the measure is changed on the entry
        // object alone to make it look like the start of the next one.
        if (c.next == FlipCase::NextInNextMeasure) next.measure = 5;
    }
    EXPECT_EQ(entry.CalcFlippable(), c.flippable);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, Flippable, ::testing::ValuesIn(flipCases), CaseName());

struct StemCase {
    const char* name;
    // Flags of the entries of a layer, the last being the one asked; a further entry follows
    // it in the same measure, so that only a group start makes it flippable.
    std::vector<std::uint32_t> flags;
    // The walk goes back to the nearest group start and takes its stem, even against the entry's
    // own flag and even for a rest. A group start is flippable and keeps its own stem, and an
    // entry with no group start before it falls back on its own flag.
    bool stemUp;
};

const StemCase stemCases[] = {
    {"TakesTheGroupStartsStem",
     {NoteEntryFlag | GroupStartFlag | StemUpFlag, NoteEntryFlag, NoteEntryFlag},
     true},
    {"TakesTheNearestGroupStart",
     {NoteEntryFlag | GroupStartFlag | StemUpFlag, NoteEntryFlag | GroupStartFlag,
      NoteEntryFlag | StemUpFlag},
     false},
    {"GroupStartKeepsItsOwnStem",
     {NoteEntryFlag | GroupStartFlag | StemUpFlag, NoteEntryFlag | GroupStartFlag},
     false},
    {"OwnStemWithoutAnEarlierGroupStart", {NoteEntryFlag, NoteEntryFlag | StemUpFlag}, true},
    {"RestTakesTheGroupStartsStem", {NoteEntryFlag | GroupStartFlag | StemUpFlag, 0}, true},
};

class StemUpward : public NoteEntries, public ::testing::WithParamInterface<StemCase> {};

TEST_P(StemUpward, ComesFromTheGroupUnlessFlippable) {
    std::vector<EXENTRY> records;
    for (std::uint32_t flags : GetParam().flags) records.push_back(Entry({Note(0, 0, 1)}, flags));
    // This is the following entry in the same measure; without it the last listed one would end
    // the measure and might become flippable by its durations.
    records.push_back(Entry({Note(0, 0, 1)}));
    TestFrame f(1, 4, records);
    // The loop needs the reference: each entry keeps the address of its record, and a copy would
    // be gone after the pass.
    for (EXENTRY& record : f.entries) Over(record, &f.frame);
    // The index picks the last of the listed entries and not the one appended after them: with
    // three flags that is `made[2]` of four.
    EXPECT_EQ(made[GetParam().flags.size() - 1]->CalcStemUp(), GetParam().stemUp);
}

INSTANTIATE_TEST_SUITE_P(Groups, StemUpward, ::testing::ValuesIn(stemCases), CaseName());

// ---------------------------------------------------------------------------------------------

struct EntryFlagCase {
    const char* name;
    // The setters belong to the note but write to the flags of the entry that holds it; the test
    // never touches the entry object after taking the note.
    void (FCNote::*setter)(bool);
    std::uint32_t bit;
};

const EntryFlagCase entryFlagCases[] = {
    {"NoteDetails", &FCNote::_SetNoteDetailEntryFlag, 0x00400000},
    {"SpecialAlterations", &FCNote::_SetSpecialAltsEntryFlag, 0x00001000},
    {"Articulations", &FCNote::_SetArticulationEntryFlag, 0x00200000},
};

class EntryFlagSetters : public NoteEntries, public ::testing::WithParamInterface<EntryFlagCase> {};

// The entry sits at an odd index of the frame's array, so its flags are not 4-byte aligned.
TEST_P(EntryFlagSetters, ChangeExactlyTheirBit) {
    const std::uint32_t bit = GetParam().bit;
    TestFrame f(1, 1, {Chord(1), Chord(1, NoteEntryFlag)});
    FCNote* note = NoteAt(Over(f.entries[1], &f.frame), 0);

    (note->*GetParam().setter)(true);
    EXPECT_EQ(FlagsOf(f.entries[1]), NoteEntryFlag | bit);
    (note->*GetParam().setter)(true);
    // Setting the bit a second time has to leave it set, which a setter that toggles would not do.
    EXPECT_EQ(FlagsOf(f.entries[1]), NoteEntryFlag | bit);
    f.entries[1].flags = 0xFFFFFFFF;
    (note->*GetParam().setter)(false);
    EXPECT_EQ(FlagsOf(f.entries[1]), ~bit);
    // The neighbour in the array stays as it was, so the write does not spill over from the
    // unaligned flags.
    EXPECT_EQ(FlagsOf(f.entries[0]), NoteEntryFlag);
}

INSTANTIATE_TEST_SUITE_P(Bits, EntryFlagSetters, ::testing::ValuesIn(entryFlagCases), CaseName());

TEST_F(NoteEntries, NotesAnswerTheirEntrysNumber) {
    TestFrame f(1, 1, {Chord(1), Chord(2)});
    f.entries[1].entryNumber = 0x12345678;
    EXPECT_EQ(NoteAt(Over(f.entries[1], &f.frame), 1)->_GetEntryNumber(), 0x12345678);
}

// ---------------------------------------------------------------------------------------------

TEST_F(NoteEntries, FrameIndexIsTheRecordsPlaceInTheArray) {
    TestFrame f(1, 1, {Chord(1), Chord(2), Chord(3)});
    // Has the same contents as entry 1 but lies outside the array. The expected -1 means the index
    // comes from the record's address and not from comparing contents.
    EXENTRY copy = f.entries[1];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Over(f.entries[std::size_t(i)], &f.frame)._CalcTGFIndex(), i);
    EXPECT_EQ(Over(copy, &f.frame)._CalcTGFIndex(), -1);
    // The search is bounded by the frame's count and not by the array, so with a count of 0 even
    // the first record has no index.
    f.frame.entryCount = 0;
    EXPECT_EQ(made[0]->_CalcTGFIndex(), -1);
}

EXTUPLET Tuplet(std::int16_t entryIndex, std::int16_t number, std::uint8_t fill) {
    EXTUPLET tuplet;
    // Fills the fields that are not set below with 0x77, so that the lookup cannot depend on one
    // of them being zero. It has to run before the assignments.
    std::memset(&tuplet, 0x77, sizeof tuplet);
    tuplet.entryIndex = entryIndex;
    tuplet.tupletNumber = number;
    std::memset(tuplet.tupletData, fill, sizeof tuplet.tupletData);
    return tuplet;
}

struct TupletCase {
    const char* name;
    std::size_t entry;
    std::int16_t number;
    std::uint8_t found;  // the fill of the definition found, 0 for none
};

// Entries numbered 10, 20 and 30, and two not yet numbered; the tuplets name their entry by
// its index in the array. A record behind the frame's last entry carries number 20 too: a
// tuplet that names it belongs to no entry.
const TupletCase tupletCases[] = {
    {"FirstOfItsEntry", 1, 0, 0xA1},  {"SecondOfItsEntry", 1, 1, 0xA2},
    {"FirstMatchWins", 0, 0, 0xB1},   {"IndexBeyondTheFrameBelongsToNone", 1, 2, 0},
    {"EntryWithoutTuplets", 2, 0, 0}, {"SameNumberSharesTheTuplet", 4, 0, 0xC1},
};

class TupletDefinitions : public NoteEntries, public ::testing::WithParamInterface<TupletCase> {};

TEST_P(TupletDefinitions, AreFoundByEntryNumberAndTupletNumber) {
    std::vector<EXENTRY> records(6, Chord(1));
    // The tuplet's index leads to an entry, and that entry's number is compared with the asker's.
    // Indexes 3 and 4 both have number 0, so entry 4 finds the tuplet that names entry 3.
    const std::int32_t numbers[] = {10, 20, 30, 0, 0, 20};
    for (std::size_t i = 0; i < records.size(); ++i) records[i].entryNumber = numbers[i];
    TestFrame f(1, 1, records,
                {Tuplet(1, 0, 0xA1), Tuplet(0, 0, 0xB1), Tuplet(0, 0, 0xB2), Tuplet(1, 1, 0xA2),
                 Tuplet(5, 2, 0xD1), Tuplet(-1, 2, 0xD2), Tuplet(3, 0, 0xC1)});
    // Cuts the sixth record off from the frame. Its number 20 equals that of entry 1, so the
    // tuplet naming index 5 would be found if the index were not checked against the count; the
    // one naming -1 must be passed over as well.
    f.frame.entryCount = 5;
    FCNoteEntry& entry = Over(f.entries[GetParam().entry], &f.frame);

    EDTTuplet2005 out;
    std::memset(&out, 0xEE, sizeof out);
    const bool found = GetParam().found != 0;
    EXPECT_EQ(entry._GetTupletDef(GetParam().number, &out), found);
    // A definition that is found replaces all 30 bytes with its fill, and one that is not leaves
    // the caller's buffer at 0xEE throughout.
    EXPECT_EQ(Bytes(out), std::vector<std::uint8_t>(30, found ? GetParam().found : 0xEE));
}

INSTANTIATE_TEST_SUITE_P(Frame, TupletDefinitions, ::testing::ValuesIn(tupletCases), CaseName());

// ---------------------------------------------------------------------------------------------

constexpr std::int32_t MeasureEnd = 0x7FFFFFFF;

// The start position limits only the first measure and the end position only the last, both
// inclusive. Measure 6 therefore accepts position 0, although the region starts at 100, and any
// position up to the largest.
struct EntryPosCase {
    const char* name;
    std::int16_t measure, staff;
    std::int32_t position;
    bool within;
};

// The region runs from position 100 of measure 5 to position 500 of measure 7 on staff 5.
const EntryPosCase entryPosCases[] = {
    {"FirstMeasureAtTheStart", 5, 5, 100, true},
    {"FirstMeasureBeforeTheStart", 5, 5, 99, false},
    {"MiddleMeasureAnywhere", 6, 5, 0, true},
    {"MiddleMeasureAtItsEnd", 6, 5, MeasureEnd, true},
    {"LastMeasureAtTheEnd", 7, 5, 500, true},
    {"LastMeasureAfterTheEnd", 7, 5, 501, false},
    {"OtherMeasure", 8, 5, 0, false},
    {"OtherStaff", 6, 9, 0, false},
};

class EntryPosWithin : public HostTest, public ::testing::WithParamInterface<EntryPosCase> {};

TEST_P(EntryPosWithin, TakesTheEntrysMeasureStaffAndPosition) {
    fxhost::Document document;
    // The region names slots while the entry names a staff, so a document is needed to turn slot 1
    // into staff 5. The staff has to be added before the document is moved into the host.
    document.AddStaff(5);
    host.SetCurrent(host.Open(std::move(document)));
    EREGION selection{};
    selection.startSlot = selection.endSlot = 1;
    selection.startMeasure = 5;
    selection.endMeasure = 7;
    selection.startPosition = 100;
    selection.endPosition = 500;
    FCMusicRegion region(&selection);

    TestFrame f(GetParam().staff, GetParam().measure, {Chord(1)});
    // The position is read from the record, while measure and staff come from the frame.
    f.entries[0].position = GetParam().position;
    FCNoteEntry entry(&f.entries[0], &f.frame, nullptr);
    EXPECT_EQ(region.IsEntryPosWithin(&entry), GetParam().within);
    // A null entry is accepted and counts as outside the region.
    EXPECT_FALSE(region.IsEntryPosWithin(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Positions, EntryPosWithin, ::testing::ValuesIn(entryPosCases), CaseName());

}  // namespace
