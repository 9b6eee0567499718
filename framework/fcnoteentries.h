// Note entries and their notes over a loaded entry frame, the pitch calculations of a note, the
// staff record as it applies at one entry, and the common base of the entry collections.
#pragma once

#include <cstdint>

#include "framework/fcbase.h"
#include "framework/fccollections.h"
#include "framework/fcstaves.h"
#include "pdk/fxrecords.h"

class FCNoteEntry;

#pragma pack(push, 1)

// The host's tuplet definition as a frame carries it (EXTUPLET::tupletData). The framework never
// looks inside: it copies the 30 bytes whole.
struct EDTTuplet2005 {
    std::uint8_t data[tuplet_detail::Size];
};

#pragma pack(pop)

static_assert(sizeof(EDTTuplet2005) == tuplet_detail::Size, "the tuplet definition is 30 bytes");

// One note of an entry: a view of one note record inside the entry record. It owns nothing;
// the owning FCNoteEntry makes it and destroys it. It is valid while its entry keeps the note
// collection it belongs to and the frame stays loaded.
class FCNote : public __FCBase {
public:
    FCNote(std::int32_t noteIndex, EXNOTE* record, FCNoteEntry* owner);

    const char* ClassName() const override { return "FCNote"; }

    // The owning entry record's number, the first half of the key of its detail records.
    std::int32_t _GetEntryNumber() const;
    // These mark the owning entry record in memory only: the note-detail (0x00400000),
    // special-alteration (0x00001000) and articulation (0x00200000) bits of its flags.
    void _SetNoteDetailEntryFlag(bool on);
    void _SetSpecialAltsEntryFlag(bool on);
    void _SetArticulationEntryFlag(bool on);
    // Compares displacement and raiseLower only: a C an octave higher is not identical.
    bool IsIdenticalPitch(FCNote* other) const;

    // The displacement with the entry's clef offset and the staff's transposition interval
    // added (each 0 when its record cannot be loaded), truncated to 16 bits.
    std::int16_t CalcActualDisplacement() const;
    // The note letter 'A' to 'G' in the key of the entry's measure: displacement 0 is the key's
    // root, so in D major displacement 2 gives 'F', and -1 in C major gives 'B'. 0 for a rest
    // or when the measure cannot be loaded.
    char CalcPitchChar() const;
    // raiseLower plus what the key signature adds to the note's letter: F in D major with
    // raiseLower 0 gives +1, B in E-flat major with raiseLower 1 gives 0. 0 for a rest, for a
    // measure that cannot be loaded and for a key that is not standard.
    std::int16_t CalcPitchRaiseLower() const;

    // Set by FCNoteEntry::DeleteNote; _PackEXENTRYNotes drops the record of a marked note.
    bool deleted = false;
    // The note's index in the entry's note array when the object was made.
    std::int32_t index;
    // Inside the entry record; not owned.
    EXNOTE* noteRecord;
    // The owning entry; not owned.
    FCNoteEntry* entry;

private:
    bool _IsInRest() const;
};

// One entry (a note, a chord or a rest) of a loaded entry frame: a view of one entry record in
// the frame's entry array, with one FCNote per note record as the elements of the collection,
// element i over note record i.
//
// Ownership: the entry owns its FCNote objects and articulationCache (destroyed with it). It
// never owns, copies or frees the entry record or the frame: the layer or cell that loaded the
// frame owns that, and the entry is valid only while the frame stays loaded at that address.
// Every operation that rebuilds the note collection destroys the previous FCNote objects.
//
// Construction: FCNoteEntry(record, frame, previous) does the whole setup the entry collections
// need: entryRecord = record, frame = frame, measure and staff from the frame (0 without one),
// previous = previous and, when previous is not null, previous->next = this; next and
// articulationCache null; then the note collection is built from the record. The fields stay
// public so that a collection that reloads its frames can re-point an entry and call
// _UpdateNoteCollection again. An entry over no record (one a layer's reload detached) has no
// notes and answers as a rest: its questions false, null or 0, its edits change nothing.
class FCNoteEntry : public __FCCollection {
public:
    FCNoteEntry(EXENTRY* record, EXTGF2005a* entryFrame, FCNoteEntry* previousEntry);
    ~FCNoteEntry() override;

    const char* ClassName() const override { return "FCNoteEntry"; }

    // Rebuilds one note object per note record, 0 to noteCount - 1.
    void _UpdateNoteCollection();
    // Removes the records of notes marked deleted, moving the later records forward; the slots
    // behind the last kept note keep their old bytes. With nothing marked nothing changes and
    // the note objects stay; with every note marked the entry becomes a rest.
    void _PackEXENTRYNotes();
    // The smallest positive ID no note uses: {1, 2, 4} gives 3, {2, 3} gives 1.
    std::int16_t _FindUniqueNoteID() const;
    // Appends a zeroed note record with a fresh ID and the new-note flag; null for a rest or an
    // entry that already has 12 notes.
    FCNote* AddNewNote();
    // False, changing nothing, for a note that is not one of this entry's. Deleting the last
    // note makes the entry a rest.
    bool DeleteNote(FCNote* note);
    // Copies all note records of the source, IDs and flags included; the flags of neither entry
    // change.
    void CopyNotes(FCNoteEntry* source);
    // The entry holds one note, a copy of `note` with ID 1; the entry's flags do not change.
    void CopyNote(FCNote* note);
    // Adds the source's pitches as new notes, until 12; answers how many were added.
    std::int32_t AddPitches(FCNoteEntry* source);
    // No notes, and the note-entry, note-detail, special-alteration and articulation bits
    // cleared. The detail records stay in the document.
    void MakeRest();
    void TieAll(bool on);
    void SetAccidentals(bool on);
    // Over the note objects; 0 without notes.
    std::int16_t CalcHighestDisplacement() const;
    std::int16_t CalcDisplacementRange() const;
    // Equal displacements are decided by raiseLower; a full tie goes to the earlier note.
    FCNote* FindHighestNote() const;
    FCNote* FindLowestNote() const;
    FCNote* FindPitch(FCNote* pitch) const;
    bool IsTied() const;
    // Whether the stem direction may be chosen for this entry alone: a note entry that starts
    // a group, or the first entry, or one whose following entry lies in another measure (or
    // that is the last) and whose previous entry lasts a quarter (1024) or more and differs
    // from it in duration.
    bool CalcFlippable() const;
    // A non-flippable entry takes the stem of the nearest earlier group start.
    bool CalcStemUp() const;
    // The index of entryRecord in the frame's entry array; -1 when it is not there.
    std::int32_t _CalcTGFIndex() const;
    // Copies the tuplet definition `number` of this entry from the frame. A frame tuplet belongs
    // to the entry whose number matches that of the entry at its entryIndex (an index outside
    // the array belongs to no entry). False, and `out` untouched, when there is none.
    bool _GetTupletDef(std::int16_t number, EDTTuplet2005* out) const;
    // Loads the entry's articulations into articulationCache (an FCArticulations); when the
    // entry has none, the previous cache stays.
    void CacheArticulations();
    // Saves the source's articulations (its cache when it has one) for this entry, each at its
    // incidence in the source plus the number this entry had, and answers how many. With
    // skipExisting, those whose definition this entry already shows are left out. The source's
    // cached articulations stay bound to this entry.
    std::int32_t AddArticulations(FCNoteEntry* source, bool skipExisting);

    // The record inside the frame's entry array; not owned.
    EXENTRY* entryRecord;
    // The frame that holds the record; not owned.
    EXTGF2005a* frame;
    std::int16_t measure;
    std::int16_t staff;
    FCNoteEntry* previous;
    FCNoteEntry* next = nullptr;
    // The entry's cached articulations; owned, destroyed with the entry; null until cached.
    __FCCollection* articulationCache = nullptr;

private:
    bool _IsNoteEntry() const;
    FCNote* _NoteAt(int noteIndex) const;
    // Note records in use, limited to the 12 slots the record has.
    int _RecordNotes() const;
    void _SetNoteFlagOnAll(std::uint32_t mask, bool on);
};

// The staff record (the 114-byte FCStaff layout) as the host resolves it at one note entry,
// keyed by the entry's staff, measure and position. It can be loaded only from an entry and
// cannot be saved under an item number: those operations do nothing and answer false (or 0).
// It keeps FCStaff's CreateObject, so a clone is a plain FCStaff with the same data and key.
class FCCurrentStaffSpec : public FCStaff {
public:
    explicit FCCurrentStaffSpec(std::uint32_t objectVersion) : FCStaff(objectVersion) {}

    const char* ClassName() const override { return "FCCurrentStaffSpec"; }
    std::uint32_t Tag() const override;

    // Key bytes 0-1 the entry's staff, 2-3 its measure, 4-7 its record's position.
    bool Load(FCNoteEntry* entry);
    bool Load(std::uint16_t) override { return false; }
    bool SaveAs(std::uint16_t) override { return false; }
    bool SaveNew() override { return false; }
    std::uint16_t GetItemNo() const override { return 0; }
};

// Common base of the entry collections (layers and cells); its elements are FCNoteEntry
// objects, which it owns like any collection. It never owns the frames it copies between.
class __FCNoteEntryCollection : public __FCCollection {
public:
    // Replaces every entry of the destination frame with a copy of the source's entries: the
    // destination keeps the entry numbers the host gave on insertion, and the flags that
    // announce detail records (which do not exist under those numbers) are cleared. Only the
    // entries the host actually inserted are written. The source is only read; a frame copied
    // onto itself is left alone.
    void _CopyEntries(EXTGF2005a* source, EXTGF2005a* destination);
};
