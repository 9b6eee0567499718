// Note editing and chord questions over entry records, note pitch calculations, the staff at an
// entry, and copying entries between frames.
#include "framework/fcnoteentries.h"

#include <algorithm>
#include <cstring>

#include "framework/fckeysignatures.h"
#include "framework/fcmeasures.h"
#include "pdk/finalepdk.h"

namespace {

// What a copied entry keeps of its source's flags: everything but the bits that announce
// detail records (note details, articulations, tuplets, special alterations) and the host's
// bits that go with them.
constexpr std::uint32_t CopiedEntryFlags = 0xFF85AB3F;
// Unlike CopiedEntryFlags, which lists the bits to keep, this names the one bit to drop, so
// _CopyEntries applies its complement.
constexpr std::uint16_t CopiedExtraFlagsCleared = 0x0020;

// Capacity of a record's note array. A record's own noteCount is not trusted to stay within it, so
// loops over the array are bounded by both.
constexpr int MaxNotes = EXENTRY_NOTE_SLOTS;

// Highest and lowest searches start beyond any real displacement.
constexpr std::int16_t BelowEveryNote = -10000;
constexpr std::int16_t AboveEveryNote = 10000;

// Quarter note in EDU, less one: a previous entry longer than this lets the stem flip.
constexpr std::int16_t LongestBelowQuarter = 1023;

// Keys read as unsigned 16-bit from this value on are not standard.
constexpr std::uint16_t FirstNonStandardKey = 512;

// The flag words sit at any byte offset of a packed record, so they are changed through an
// aligned copy.
void SetFlag32(EXENTRY* record, std::uint32_t mask, bool on) {
    fxulong flags = record->flags;
    __FCBase::Set32BitFlag(&flags, mask, on);
    record->flags = flags;
}

void SetNoteFlag32(EXNOTE* note, std::uint32_t mask, bool on) {
    fxulong flags = note->noteFlags;
    __FCBase::Set32BitFlag(&flags, mask, on);
    note->noteFlags = flags;
}

// The key signature of a measure, owned by the measure object; null when the measure cannot
// be loaded.
FCKeySignature* LoadKeySignature(FCMeasure& measure, std::int16_t number) {
    // The returned key signature dies with the measure, so a caller has to keep the FCMeasure in
    // scope for as long as it reads the key.
    if (!measure.Load(static_cast<std::uint16_t>(number))) return nullptr;
    return measure.GetKeySignature();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FCNote

FCNote::FCNote(std::int32_t noteIndex, EXNOTE* record, FCNoteEntry* owner)
    : index(noteIndex), noteRecord(record), entry(owner) {}

// Needs an owner that stands over a record; _UpdateNoteCollection makes notes only for such
// entries.
std::int32_t FCNote::_GetEntryNumber() const { return entry->entryRecord->entryNumber; }

// The bit sits on the entry, not on the note, so clearing it for one note clears it for the whole
// chord.
void FCNote::_SetNoteDetailEntryFlag(bool on) { SetFlag32(entry->entryRecord, EntryFlagNoteDetails, on); }

void FCNote::_SetSpecialAltsEntryFlag(bool on) {
    SetFlag32(entry->entryRecord, EntryFlagSpecialAlterations, on);
}

void FCNote::_SetArticulationEntryFlag(bool on) { SetFlag32(entry->entryRecord, EntryFlagArticulations, on); }

// Compares the stored values only. CalcPitchChar counts displacement from the key's scale root, so
// equal values under different keys can name different pitches.
bool FCNote::IsIdenticalPitch(FCNote* other) const {
    if (!other) return false;
    return noteRecord->displacement == other->noteRecord->displacement &&
           noteRecord->raiseLower == other->noteRecord->raiseLower;
}

bool FCNote::_IsInRest() const { return (entry->entryRecord->flags & EntryFlagNotes) == 0; }

// Adds the clef's offset and the staff's transposition to the stored displacement. A clef or staff
// that does not load counts as 0 instead of failing the call, so the result can't tell the two
// cases apart.
std::int16_t FCNote::CalcActualDisplacement() const {
    FCClefDef clef(FrameworkVersion);
    const std::int32_t clefOffset = clef.Load(entry->entryRecord->clefIndex) ? clef.GetClefOffset() : 0;

    FCCurrentStaffSpec staffSpec(FrameworkVersion);
    // The staff is looked up by staff, measure and the entry's position, so two entries of one
    // measure can get different intervals.
    const std::int32_t interval = staffSpec.Load(entry) ? staffSpec.GetTransposeInterval() : 0;

    return static_cast<std::int16_t>(noteRecord->displacement + clefOffset + interval);
}

// Counts letters from the key's scale root: root index 2 with displacement 5 gives 7 % 7 = 0, 'A'.
// Answers 0 for a rest or when the measure gives no key signature.
char FCNote::CalcPitchChar() const {
    if (_IsInRest()) return 0;
    FCMeasure measure(FrameworkVersion);
    const FCKeySignature* key = LoadKeySignature(measure, entry->measure);
    if (!key) return 0;
    // Remainder with truncating division, then moved into 0 to 6: -1 becomes 6 ('G').
    int letter = (key->CalcScaleRootIndex() + noteRecord->displacement) % 7;
    if (letter < 0) letter += 7;
    return static_cast<char>('A' + letter);
}

// Adds what the key does to the note's letter to the note's own raiseLower. The 0 given for a
// rest, a missing key or a non-standard key looks the same as a natural note.
std::int16_t FCNote::CalcPitchRaiseLower() const {
    if (_IsInRest()) return 0;
    FCMeasure measure(FrameworkVersion);
    const FCKeySignature* key = LoadKeySignature(measure, entry->measure);
    // The unsigned cast also turns away negative key values: -1 reads as 65535.
    if (!key || static_cast<std::uint16_t>(key->keyValue) >= FirstNonStandardKey) return 0;

    const int sharps = key->CalcSharps();
    // Loads the measure a second time and can fail by itself; without the test below, a 0 would
    // become letter index -65.
    const char letter = CalcPitchChar();
    if (letter == 0) return 0;
    const int letterIndex = letter - 'A';

    // Sharps come in the order F C G D A E B (letter indexes 5, 2, 6, 3, 0, 4, 1), flats in
    // the reverse order; beyond seven the cycle goes round again, so a letter can gain two.
    int sum = 0;
    // With two sharps n is 0 and 1, which gives 5 and 2, so F and C each gain 1. With eight, n = 7
    // gives 33 % 7 = 5 and F gains its second.
    if (sharps > 0) {
        for (int n = 0; n < sharps; ++n)
            if (letterIndex == (5 + 4 * n) % 7) ++sum;
    } else {
        // Two flats give 1 and 4, so B and E each lose 1. A key with neither sharps nor flats also
        // comes here, and the sum stays 0.
        const int flats = key->CalcFlats();
        for (int n = 0; n < flats; ++n)
            if (letterIndex == (1 + 3 * n) % 7) --sum;
    }
    return static_cast<std::int16_t>(noteRecord->raiseLower + sum);
}

// ---------------------------------------------------------------------------------------------
// FCNoteEntry

FCNoteEntry::FCNoteEntry(EXENTRY* record, EXTGF2005a* entryFrame, FCNoteEntry* previousEntry)
    : entryRecord(record),
      frame(entryFrame),
      measure(entryFrame ? entryFrame->measure : std::int16_t{0}),
      staff(entryFrame ? entryFrame->staff : std::int16_t{0}),
      previous(previousEntry) {
    // Links both ways: CalcFlippable looks ahead through next, CalcStemUp walks back through
    // previous. Entries therefore have to be built in their order.
    if (previous) previous->next = this;
    _UpdateNoteCollection();
}

FCNoteEntry::~FCNoteEntry() {
    delete articulationCache;
    articulationCache = nullptr;
}

bool FCNoteEntry::_IsNoteEntry() const { return entryRecord && (entryRecord->flags & EntryFlagNotes) != 0; }

// The cast holds only while nothing but FCNote objects is added to this collection.
FCNote* FCNoteEntry::_NoteAt(int noteIndex) const { return static_cast<FCNote*>(GetItemAt(noteIndex)); }

// The note count brought into 0 to MaxNotes, for code that walks the record's array directly: -1
// gives 0.
int FCNoteEntry::_RecordNotes() const {
    if (!entryRecord) return 0;
    const int notes = entryRecord->noteCount;
    if (notes < 0) return 0;
    return notes < MaxNotes ? notes : MaxNotes;
}

// Rebuilds the FCNote objects from the record. Note pointers obtained before the call must not be
// used after it, and deleted marks are gone.
void FCNoteEntry::_UpdateNoteCollection() {
    _FreeElements();
    count = 0;
    if (!entryRecord) return;
    // Each note points into the record's own array, so a change made through the note is a change
    // to the record.
    for (int i = 0; i < entryRecord->noteCount && i < MaxNotes; ++i)
        Add(new FCNote(i, &entryRecord->notes[i], this));
}

// Closes the gaps left by notes marked deleted: A, B, C with B marked becomes A, C and noteCount
// 2. It relies on collection index j and array slot j being the same note.
void FCNoteEntry::_PackEXENTRYNotes() {
    // Counted first: an entry none of whose notes was deleted, the usual case, is left as it is.
    const int notes = std::min(count, MaxNotes);
    auto kept = [this](int j) {
        const FCNote* note = _NoteAt(j);
        return note && !note->deleted;
    };
    int keptCount = 0;
    for (int j = 0; j < notes; ++j) keptCount += kept(j) ? 1 : 0;
    // An entry without notes also returns here, with its notes bit unchanged.
    if (keptCount == count) return;

    EXNOTE keptNotes[MaxNotes] = {};
    for (int j = 0, k = 0; j < notes; ++j)
        if (kept(j)) keptNotes[k++] = entryRecord->notes[j];

    if (keptCount > 0) {
        std::memcpy(entryRecord->notes, keptNotes, sizeof(EXNOTE) * static_cast<std::size_t>(keptCount));
        entryRecord->noteCount = static_cast<std::int16_t>(keptCount);
    } else {
        // Deleting the last note turns the entry into a rest. Only the notes bit is cleared here,
        // while MakeRest clears the three detail bits too.
        SetFlag32(entryRecord, EntryFlagNotes, false);
        entryRecord->noteCount = 0;
    }
    _UpdateNoteCollection();
}

// Finds the smallest ID from 1 up that no note uses: {1, 2, 4} gives 3. It ends because a match
// raises the candidate, and there are only so many notes to match.
std::int16_t FCNoteEntry::_FindUniqueNoteID() const {
    std::int16_t candidate = 1;
    // A match moves the candidate on and starts the scan again from the first note, so that
    // the answer is free of every note, earlier ones included: {2, 1} gives 3.
    for (int j = 0; j < count;) {
        const FCNote* note = _NoteAt(j);
        if (note && note->noteRecord->noteID == candidate) {
            candidate = static_cast<std::int16_t>(candidate + 1);
            j = 0;
        } else {
            ++j;
        }
    }
    return candidate;
}

// Appends a blank note and answers it, or null when the entry is full or a rest. Nothing is
// rebuilt, so pointers to the existing notes stay good.
FCNote* FCNoteEntry::AddNewNote() {
    if (count > MaxNotes - 1) return nullptr;
    if (!_IsNoteEntry()) return nullptr;

    const int slot = count;
    EXNOTE* record = &entryRecord->notes[slot];
    *record = EXNOTE{};
    auto* note = new FCNote(slot, record, this);
    SetNoteFlag32(record, NoteFlagNewNote, true);
    // Done before Add, so the scan compares against the other notes only.
    record->noteID = _FindUniqueNoteID();
    Add(note);
    // The record's count moves along with the collection's, from which the next call takes its
    // slot.
    entryRecord->noteCount = static_cast<std::int16_t>(entryRecord->noteCount + 1);
    return note;
}

bool FCNoteEntry::DeleteNote(FCNote* note) {
    if (!ElementExists(note)) return false;
    note->deleted = true;
    // Rebuilds the collection, so the caller's pointer is no longer usable once this method
    // answers true.
    _PackEXENTRYNotes();
    return true;
}

// Replaces the notes, IDs included, but leaves the entry's flags alone: copying notes into a rest
// does not set its notes bit.
void FCNoteEntry::CopyNotes(FCNoteEntry* source) {
    if (!source || !entryRecord) return;
    // A source over no record has no notes to give.
    const std::int16_t notes = source->entryRecord ? source->entryRecord->noteCount : std::int16_t{0};
    // Bounds the bytes copied, while noteCount itself is taken over as it stands.
    const int copied = source->_RecordNotes();
    entryRecord->noteCount = notes;
    if (copied > 0)
        std::memmove(entryRecord->notes, source->entryRecord->notes,
                     sizeof(EXNOTE) * static_cast<std::size_t>(copied));
    _UpdateNoteCollection();
}

// Leaves this entry with the given note alone. If the note was one of its own, the caller's
// pointer is stale afterwards.
void FCNoteEntry::CopyNote(FCNote* note) {
    if (!note || !entryRecord) return;
    // Copied first: the note may be one of this entry's own.
    const EXNOTE copy = *note->noteRecord;
    entryRecord->noteCount = 1;
    entryRecord->notes[0] = copy;
    // The first ID that _FindUniqueNoteID would try, and free because no other note remains.
    entryRecord->notes[0].noteID = 1;
    _UpdateNoteCollection();
}

// Appends the source's pitches as new notes and answers how many went in. Only displacement and
// raiseLower are taken, not ties or other flags, and a pitch already present is added again.
std::int32_t FCNoteEntry::AddPitches(FCNoteEntry* source) {
    if (!source || !_IsNoteEntry() || !source->_IsNoteEntry() || source->count == 0) return 0;
    // Fixed first, so that adding an entry's pitches to itself takes each of them once.
    const int sourceNotes = source->count;
    std::int32_t added = 0;
    for (int i = 0; i < sourceNotes; ++i) {
        const FCNote* pitch = source->_NoteAt(i);
        if (!pitch) continue;
        const std::int16_t displacement = pitch->noteRecord->displacement;
        const std::int16_t raiseLower = pitch->noteRecord->raiseLower;
        FCNote* note = AddNewNote();
        // The entry is full; the pitches added so far stay and the rest are left out.
        if (!note) break;
        note->noteRecord->displacement = displacement;
        note->noteRecord->raiseLower = raiseLower;
        ++added;
    }
    return added;
}

// The count is zeroed before the rebuild so that the collection comes out empty. The detail bits
// are cleared, but no detail record is deleted here.
void FCNoteEntry::MakeRest() {
    if (!entryRecord) return;
    entryRecord->noteCount = 0;
    _UpdateNoteCollection();
    SetFlag32(entryRecord, EntryFlagNotes, false);
    SetFlag32(entryRecord, EntryFlagNoteDetails, false);
    SetFlag32(entryRecord, EntryFlagSpecialAlterations, false);
    SetFlag32(entryRecord, EntryFlagArticulations, false);
}

// Writes to the record's array directly; the FCNote objects see the change because they point at
// the same slots. Rests are left alone.
void FCNoteEntry::_SetNoteFlagOnAll(std::uint32_t mask, bool on) {
    if (!_IsNoteEntry()) return;
    const int notes = _RecordNotes();
    for (int k = 0; k < notes; ++k) SetNoteFlag32(&entryRecord->notes[k], mask, on);
}

void FCNoteEntry::TieAll(bool on) { _SetNoteFlagOnAll(NoteFlagTie, on); }

void FCNoteEntry::SetAccidentals(bool on) { _SetNoteFlagOnAll(NoteFlagAccidental, on); }

// An entry without notes answers 0, the same as a chord whose highest note is at 0.
std::int16_t FCNoteEntry::CalcHighestDisplacement() const {
    std::int16_t highest = BelowEveryNote;
    for (int j = 0; j < count; ++j) {
        const FCNote* note = _NoteAt(j);
        if (note && note->noteRecord->displacement > highest) highest = note->noteRecord->displacement;
    }
    return highest == BelowEveryNote ? std::int16_t{0} : highest;
}

// Displacements -3, 0 and 4 give 7; a single note and an entry without notes both give 0.
std::int16_t FCNoteEntry::CalcDisplacementRange() const {
    std::int16_t highest = BelowEveryNote;
    std::int16_t lowest = AboveEveryNote;
    for (int j = 0; j < count; ++j) {
        const FCNote* note = _NoteAt(j);
        if (!note) continue;
        const std::int16_t displacement = note->noteRecord->displacement;
        if (displacement > highest) highest = displacement;
        if (displacement < lowest) lowest = displacement;
    }
    if (highest == BelowEveryNote) return 0;
    return static_cast<std::int16_t>(highest - lowest);
}

// At equal displacement the larger raiseLower wins: of (4, 0) and (4, 1) the second is the higher.
// Notes equal in both leave the first one found.
FCNote* FCNoteEntry::FindHighestNote() const {
    FCNote* best = nullptr;
    std::int16_t bestDisplacement = BelowEveryNote;
    for (int j = 0; j < count; ++j) {
        FCNote* note = _NoteAt(j);
        if (!note) continue;
        const std::int16_t displacement = note->noteRecord->displacement;
        if (displacement > bestDisplacement) {
            best = note;
            bestDisplacement = displacement;
        } else if (best && displacement == bestDisplacement &&
                   note->noteRecord->raiseLower > best->noteRecord->raiseLower) {
            best = note;
        }
    }
    return best;
}

// Mirrors FindHighestNote: at equal displacement the smaller raiseLower wins, and the first of
// equals stays.
FCNote* FCNoteEntry::FindLowestNote() const {
    FCNote* best = nullptr;
    std::int16_t bestDisplacement = AboveEveryNote;
    for (int j = 0; j < count; ++j) {
        FCNote* note = _NoteAt(j);
        if (!note) continue;
        const std::int16_t displacement = note->noteRecord->displacement;
        if (displacement < bestDisplacement) {
            best = note;
            bestDisplacement = displacement;
        } else if (best && displacement == bestDisplacement &&
                   note->noteRecord->raiseLower < best->noteRecord->raiseLower) {
            best = note;
        }
    }
    return best;
}

// Answers the first match; a null pitch matches nothing and gives null.
FCNote* FCNoteEntry::FindPitch(FCNote* pitch) const {
    if (!_IsNoteEntry()) return nullptr;
    for (int j = 0; j < count; ++j) {
        FCNote* note = _NoteAt(j);
        if (note && note->IsIdenticalPitch(pitch)) return note;
    }
    return nullptr;
}

// One tied note in the chord is enough.
bool FCNoteEntry::IsTied() const {
    if (!_IsNoteEntry()) return false;
    const int notes = _RecordNotes();
    for (int k = 0; k < notes; ++k)
        if (entryRecord->notes[k].noteFlags & NoteFlagTie) return true;
    return false;
}

// The tests run in order of precedence: a group start is flippable whatever its neighbours are.
// The previous entry, when there is one, must stand over a record.
bool FCNoteEntry::CalcFlippable() const {
    if (!_IsNoteEntry()) return false;
    if (entryRecord->flags & EntryFlagGroupStart) return true;
    if (!previous) return true;
    // Past this line the entry is the last of its measure or of the chain.
    if (next && next->measure == measure) return false;
    const std::int16_t previousDuration = previous->entryRecord->duration;
    if (entryRecord->duration == previousDuration) return false;
    // A 512 entry after a 1024 quarter is flippable; after a 256 entry it is not.
    return previousDuration > LongestBelowQuarter;
}

// An entry that can't flip takes its stem from the nearest earlier group start, found through the
// previous links.
bool FCNoteEntry::CalcStemUp() const {
    if (!entryRecord) return false;
    if (!CalcFlippable()) {
        for (const FCNoteEntry* earlier = previous; earlier; earlier = earlier->previous)
            if (earlier->entryRecord->flags & EntryFlagGroupStart)
                return (earlier->entryRecord->flags & EntryFlagStemUp) != 0;
    }
    // Reached by flippable entries and also when no earlier entry starts a group.
    return (entryRecord->flags & EntryFlagStemUp) != 0;
}

// Compares addresses, not entry numbers, so a record held outside the frame's array gives -1 even
// if its contents match.
std::int32_t FCNoteEntry::_CalcTGFIndex() const {
    if (!frame || !frame->entries) return -1;
    const EXENTRY* entries = frame->entries;
    for (std::int32_t i = 0; i < frame->entryCount; ++i)
        if (&entries[i] == entryRecord) return i;
    return -1;
}

// Finds the entry's tuplet by entry number and tuplet number and copies the first match. `out` is
// written only when the answer is true.
bool FCNoteEntry::_GetTupletDef(std::int16_t number, EDTTuplet2005* out) const {
    if (!frame || !frame->tuplets || !frame->entries || !out) return false;
    const EXTUPLET* tuplets = frame->tuplets;
    const EXENTRY* entries = frame->entries;
    const std::int32_t ownNumber = entryRecord->entryNumber;
    for (int t = 0; t < frame->tupletCount; ++t) {
        const EXTUPLET& tuplet = tuplets[t];
        const int owner = tuplet.entryIndex;
        // A tuplet whose entry index lies outside the frame is skipped before the index is used.
        if (owner < 0 || owner >= frame->entryCount) continue;
        if (entries[owner].entryNumber != ownNumber || tuplet.tupletNumber != number) continue;
        std::memcpy(out, tuplet.tupletData, sizeof(EDTTuplet2005));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// FCCurrentStaffSpec

std::uint32_t FCCurrentStaffSpec::Tag() const { return CurrentStaffSpecTag; }

// Builds the lookup key before loading: staff at 0, measure at 2, the 32-bit position at 4. A null
// entry or one without a record leaves the key as it was.
bool FCCurrentStaffSpec::Load(FCNoteEntry* entry) {
    if (!entry || !entry->entryRecord) return false;
    _SetKeyWord(0, static_cast<std::uint16_t>(entry->staff));
    _SetKeyWord(2, static_cast<std::uint16_t>(entry->measure));
    const std::int32_t position = entry->entryRecord->position;
    std::memcpy(key + 4, &position, sizeof position);
    return LoadDataBlock();
}

// ---------------------------------------------------------------------------------------------
// __FCNoteEntryCollection

void __FCNoteEntryCollection::_CopyEntries(EXTGF2005a* source, EXTGF2005a* destination) {
    // Emptying the destination would take the source's records with it.
    if (!source || !destination || source == destination) return;

    // Emptied first, then filled with as many entries as the source has; an empty source therefore
    // leaves an empty destination.
    FX_DeleteEXENTRY(destination, 0, destination->entryCount, FrameworkVersion);
    FX_InsertEXENTRY(destination, 0, source->entryCount, FrameworkVersion);
    if (!source->entries || !destination->entries) return;

    // Both arrays are read only after the host calls, which may change where the destination's
    // entries are.
    const EXENTRY* from = source->entries;
    EXENTRY* to = destination->entries;
    // The host may have inserted fewer entries than asked for: only those are written.
    for (int i = 0; i < source->entryCount && i < destination->entryCount; ++i) {
        // The assignment below overwrites the whole record, so the destination's own number is
        // kept aside; otherwise both frames would hold entries with the same number.
        const std::int32_t entryNumber = to[i].entryNumber;
        to[i] = from[i];
        to[i].entryNumber = entryNumber;
        // No detail records are copied here, so the copy must not announce those of its source.
        to[i].flags = to[i].flags & CopiedEntryFlags;
        to[i].extraFlags = static_cast<std::uint16_t>(to[i].extraFlags & ~CopiedExtraFlagsCleared);
    }
}
