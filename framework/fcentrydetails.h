// Detail records stored under a note entry's number and an incidence: the base of every kind,
// its variant for records that belong to one note, the collection of one kind for an entry, and
// the articulations on an entry.
#pragma once

#include <cstdint>

#include "framework/fcbase.h"
#include "framework/fccollections.h"

class FCArticulationDef;
class FCNote;
class FCNoteEntry;

// A record that belongs to a note entry. Key: the entry number (signed 32-bit) in bytes 0-3 and
// the incidence (signed 16-bit, 0, 1, 2, ... among the entry's records of one kind, without
// gaps) in bytes 4-5. The entry record announces that it has records of a kind by a bit of its
// flags, which _SetEntryFlag sets or clears.
//
// The detail may be bound to an entry (`entry`, not owned) for LoadFirst, SaveNew and the flag.
// Load, SaveAs and the note operations set the key themselves.
//
// _HasAnyMod and the note-ID scan load into a 208-byte scratch buffer. A kind whose DataSize is
// above 208 is never loaded into it: for such a kind _HasAnyMod answers false and
// _ScanForNoteID -1 without asking the host, and SaveAt and EraseAt answer false without a host
// call, since they cannot find the note's record.
class __FCEntryDetail : public __FCBaseData {
public:
    explicit __FCEntryDetail(std::uint32_t objectVersion);

    // Loads incidence 0 of the bound entry; false without a host call when unbound.
    bool LoadFirst() override;
    // Loads the next incidence. When that fails the key goes back to the incidence that loaded
    // last, so a further call tries the same next incidence again.
    bool LoadNext() override;
    // Announces (or stops announcing) records of this kind on the entry record: the base sets
    // the note-detail bit 0x00400000 of its flags.
    virtual void _SetEntryFlag(FCNoteEntry* noteEntry, bool on);

    bool Load(std::int32_t entryNumber, std::int16_t inci);
    // The key takes the numbers whether or not the save succeeds; only a loaded or cloned
    // record is saved.
    bool SaveAs(std::int32_t entryNumber, std::int16_t inci);
    // Creates a new record under the key's entry number at the incidence the host picks, takes
    // over the key the host wrote and announces the kind on the bound entry. The data need not
    // have been loaded. On refusal the key stays as it was.
    bool SaveNew();
    // Whether the note's entry has any record of this kind: incidence 0 exists exactly when any
    // does. The detail's own key and data are untouched.
    bool _HasAnyMod(FCNote* note);

    std::int32_t GetEntryNumber() const;
    std::int16_t GetIncidence() const;
    // Writes key bytes 0-5; bytes 6-7 stay.
    void _SetKey(std::int32_t entryNumber, std::int16_t inci);

    // The entry the detail is bound to; not owned, null when unbound. Clones are unbound.
    FCNoteEntry* entry = nullptr;

protected:
    // Whether a record of this kind fits the scratch buffer.
    bool _FitsScratchBuffer();
};

// A record of an entry that belongs to one note, named in its data by the note's ID. Each
// kind says where the ID sits and which entry flag announces the kind.
class __FCEntryDetailNoteID : public __FCEntryDetail {
public:
    using __FCEntryDetail::__FCEntryDetail;

    // Writes the note ID into the detail's own data.
    virtual void _StoreNoteID(std::int16_t noteID) = 0;
    // Whether record data, as loaded into the scratch buffer, belongs to the note.
    virtual bool _MatchesNoteID(void* data, std::int16_t noteID) = 0;
    // Sets or clears on the note's entry the flag bit that announces this kind.
    virtual void _SetNoteEntryFlag(FCNote* note, bool on) = 0;

    // The incidence of the note's record, or -1. The scan stops at the first missing incidence,
    // so a gap hides every record above it.
    std::int16_t _ScanForNoteID(FCNote* note);
    // Writes the note's ID into the data and saves it as the note's record: over the existing
    // one, or as a new one when the note has none. The key follows the saved record.
    bool SaveAt(FCNote* note);
    // Deletes the note's record (false when it has none) and clears the kind's flag when the
    // entry has no record of the kind left. The key's incidence becomes -1.
    bool EraseAt(FCNote* note);
};

// The records of one kind for one entry, at incidences 0, 1, 2, ... up to the first gap. The
// collection owns its elements (unbound copies, each with its key and data); the entry is not
// owned.
class __FCCollectionEntryDetail : public __FCCollectionData {
public:
    const char* ClassName() const override { return "__FCCollectionEntryDetail"; }
    __FCEntryDetail* CreateElement(fxulong elementVersion) override = 0;
    // Replaces the elements by the entry's records; an unbound collection stays as it is.
    void LoadAll(fxulong elementVersion) override;

    // Deletes the element's record from the document and destroys the element. The elements
    // above it move one incidence down, as the host closes the gap. Answers whether elements
    // remain; false, changing nothing, for an index without an element.
    bool DestroyItemAt(int index);

    FCNoteEntry* entry = nullptr;
};

// The articulation record, 10 bytes: the articulation definition's number, then the host's
// bytes, which are copied as they are.
struct ArticulationRecord {
    std::int16_t definitionID;
    std::uint8_t hostReserved[8];
};

static_assert(sizeof(ArticulationRecord) == articulation_detail::Size, "the articulation record is 10 bytes");

// One articulation on an entry. The record lives inside the object and starts all zero; the
// data block always points at it.
class FCArticulation : public __FCEntryDetail {
public:
    explicit FCArticulation(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCArticulation"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(ArticulationRecord)); }
    void* Allocate() override { return &record; }
    // A new, unbound articulation with a zeroed record.
    FCArticulation* CreateObject(fxulong objectVersion) override;
    // Copies the source articulation's 10 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;
    // The articulation bit 0x00200000 of the entry's flags.
    void _SetEntryFlag(FCNoteEntry* noteEntry, bool on) override;

    // The definition this articulation shows, loaded by its number (read as unsigned), owned by
    // the caller; returned whether or not the load succeeded.
    FCArticulationDef* CreateArticulationDef();

    std::int16_t GetDefinitionID() const { return record.definitionID; }
    void SetDefinitionID(std::int16_t definitionID) { record.definitionID = definitionID; }

private:
    ArticulationRecord record{};
};

// The articulations of one entry.
class FCArticulations : public __FCCollectionEntryDetail {
public:
    const char* ClassName() const override { return "FCArticulations"; }
    FCArticulation* CreateElement(fxulong elementVersion) override;

    // Whether an element shows that articulation definition.
    bool ContainsID(std::int16_t definitionID) const;
};
