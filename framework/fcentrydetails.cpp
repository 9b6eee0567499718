// Entry details: loading and stepping by incidence, creating, the note-ID scan, the collection of
// an entry's details, articulations, and the articulation operations of a note entry.
#include "framework/fcentrydetails.h"

#include <cstring>
#include <memory>

#include "framework/fcarticulations.h"
#include "framework/fcnoteentries.h"
#include "pdk/finalepdk.h"

namespace {

// Key layout of an entry detail, by byte offset.
constexpr int EntryNumberBytes = 0;
constexpr int IncidenceBytes = 4;

// Records are loaded here to look at them without touching the detail's own data.
constexpr std::int32_t ScratchBufferSize = 208;

// The value has two uses: the note-ID scan answers it for "no such record", and a key carrying it
// into FX_CreateEData leaves the choice of incidence to the host.
constexpr std::int16_t NoIncidence = -1;

// The key is a plain byte array, so numbers go in and out through memcpy, which needs no alignment
// and breaks no aliasing rule.
void WriteEntryNumber(std::uint8_t* key, std::int32_t entryNumber) {
    std::memcpy(key + EntryNumberBytes, &entryNumber, sizeof entryNumber);
}

void WriteIncidence(std::uint8_t* key, std::int16_t inci) {
    std::memcpy(key + IncidenceBytes, &inci, sizeof inci);
}

// The flag word sits at a byte offset of a packed record, so it is changed through a copy.
void SetEntryFlag32(FCNoteEntry* noteEntry, std::uint32_t mask, bool on) {
    // An entry without a loaded record is passed over silently, so callers need no check of their
    // own, but they also get no sign that the flag was not changed.
    if (!noteEntry || !noteEntry->entryRecord) return;
    fxulong flags = noteEntry->entryRecord->flags;
    __FCBase::Set32BitFlag(&flags, mask, on);
    noteEntry->entryRecord->flags = flags;
}

// Dereferences the note's record unchecked. SaveAt, EraseAt and _ScanForNoteID each test
// noteRecord before they call it.
std::int16_t NoteIDOf(const FCNote* note) { return note->noteRecord->noteID; }

}  // namespace

__FCEntryDetail::__FCEntryDetail(std::uint32_t objectVersion) : __FCBaseData(objectVersion) {}

// Goes through Load, which writes the key first. If the entry has no record of the kind, the key
// still ends up naming the bound entry at incidence 0.
bool __FCEntryDetail::LoadFirst() {
    if (!entry || !entry->entryRecord) return false;
    return Load(entry->entryRecord->entryNumber, 0);
}

// The key is moved on before the load, because LoadDataBlock finds the record by the key. With
// incidence 2 loaded and 3 missing, the key reads 3 during the attempt and 2 again afterwards.
bool __FCEntryDetail::LoadNext() {
    const std::int16_t inci = GetIncidence();
    WriteIncidence(key, static_cast<std::int16_t>(inci + 1));
    if (LoadDataBlock()) return true;
    WriteIncidence(key, inci);
    return false;
}

// SaveNew calls this virtually, so a kind with its own flag bit, such as FCArticulation, overrides
// it and leaves the note-detail bit alone.
void __FCEntryDetail::_SetEntryFlag(FCNoteEntry* noteEntry, bool on) {
    SetEntryFlag32(noteEntry, EntryFlagNoteDetails, on);
}

bool __FCEntryDetail::Load(std::int32_t entryNumber, std::int16_t inci) {
    _SetKey(entryNumber, inci);
    return LoadDataBlock();
}

// Does not touch the entry's flag. A caller that adds records this way has to announce them
// itself, as AddArticulations does after its loop.
bool __FCEntryDetail::SaveAs(std::int32_t entryNumber, std::int16_t inci) {
    _SetKey(entryNumber, inci);
    return Save();
}

// Works on a copy of the key, since the host writes its chosen incidence into the key it is given.
// The detail's own key is replaced only after the host has accepted the record.
bool __FCEntryDetail::SaveNew() {
    if (!dataBlock) dataBlock = Allocate();
    std::uint8_t newKey[sizeof key];
    std::memcpy(newKey, key, sizeof key);
    WriteIncidence(newKey, NoIncidence);
    if (FX_CreateEData(Tag(), newKey, dataBlock, DataSize(), FrameworkVersion) == 0) return false;
    std::memcpy(key, newKey, sizeof key);
    // Only a bound detail can announce its kind. An unbound one creates the record and leaves the
    // entry's flag to the caller.
    if (entry) _SetEntryFlag(entry, true);
    return true;
}

// Uses a load of incidence 0 as the test for existence and throws the loaded bytes away. The local
// key starts as zeros, so nothing of the detail's own key enters the question.
bool __FCEntryDetail::_HasAnyMod(FCNote* note) {
    if (!note || !_FitsScratchBuffer()) return false;
    std::uint8_t firstKey[sizeof key] = {};
    WriteEntryNumber(firstKey, note->_GetEntryNumber());
    WriteIncidence(firstKey, 0);
    alignas(8) std::uint8_t scratch[ScratchBufferSize];
    std::int32_t size = DataSize();
    return FX_LoadEData(Tag(), firstKey, scratch, &size, FrameworkVersion) != 0;
}

std::int32_t __FCEntryDetail::GetEntryNumber() const {
    std::int32_t entryNumber = 0;
    std::memcpy(&entryNumber, key + EntryNumberBytes, sizeof entryNumber);
    return entryNumber;
}

std::int16_t __FCEntryDetail::GetIncidence() const {
    return static_cast<std::int16_t>(_GetKeyWord(IncidenceBytes));
}

void __FCEntryDetail::_SetKey(std::int32_t entryNumber, std::int16_t inci) {
    WriteEntryNumber(key, entryNumber);
    WriteIncidence(key, inci);
}

// Has to be asked before any load into a scratch buffer, as a larger record would run past its
// end. A negative size is turned down as well.
bool __FCEntryDetail::_FitsScratchBuffer() {
    const std::int32_t size = DataSize();
    return size >= 0 && size <= ScratchBufferSize;
}

// Walks the entry's records from incidence 0 and compares each record's note ID. With records for
// notes 7, 9 and 12 at incidences 0 to 2, note 9 gives 1; note 5 matches none, the load at
// incidence 3 fails, and the answer is -1.
std::int16_t __FCEntryDetailNoteID::_ScanForNoteID(FCNote* note) {
    if (!note || !note->noteRecord || !_FitsScratchBuffer()) return NoIncidence;
    const std::int16_t noteID = NoteIDOf(note);
    std::uint8_t scanKey[sizeof key] = {};
    WriteEntryNumber(scanKey, note->_GetEntryNumber());
    alignas(8) std::uint8_t scratch[ScratchBufferSize];
    // The counter is 32-bit so that it can pass 32767 and end the loop; a 16-bit one could never
    // exceed the limit.
    for (std::int32_t inci = 0; inci <= INT16_MAX; ++inci) {
        WriteIncidence(scanKey, static_cast<std::int16_t>(inci));
        // A record shorter than the kind leaves zeros behind it, not the previous record.
        std::memset(scratch, 0, sizeof scratch);
        // Set afresh on each pass, because the host call takes the size by address and may leave
        // another value in it.
        std::int32_t size = DataSize();
        if (FX_LoadEData(Tag(), scanKey, scratch, &size, FrameworkVersion) == 0) return NoIncidence;
        if (_MatchesNoteID(scratch, noteID)) return static_cast<std::int16_t>(inci);
    }
    return NoIncidence;
}

// The scan decides between overwriting and creating. Key and flag change only after the host has
// accepted the record, but the note ID is written into the data beforehand and stays there even
// when the save is refused.
bool __FCEntryDetailNoteID::SaveAt(FCNote* note) {
    if (!note || !note->noteRecord || !_FitsScratchBuffer()) return false;
    std::uint8_t noteKey[sizeof key];
    std::memcpy(noteKey, key, sizeof key);
    WriteEntryNumber(noteKey, note->_GetEntryNumber());
    const std::int16_t inci = _ScanForNoteID(note);
    WriteIncidence(noteKey, inci);
    // The data must exist before _StoreNoteID writes the ID into it.
    if (!dataBlock) dataBlock = Allocate();
    _StoreNoteID(NoteIDOf(note));
    // Without a record of the note the host creates one and picks its incidence.
    const bool saved = inci == NoIncidence
                           ? FX_CreateEData(Tag(), noteKey, dataBlock, DataSize(), FrameworkVersion) != 0
                           : FX_SaveEData(Tag(), noteKey, dataBlock, DataSize(), FrameworkVersion) != 0;
    if (!saved) return false;
    std::memcpy(key, noteKey, sizeof key);
    _SetNoteEntryFlag(note, true);
    return true;
}

// Finds the record by note ID, deletes it through a copy of the key, and then settles the flag. A
// refused deletion leaves both the detail's key and the flag as they were.
bool __FCEntryDetailNoteID::EraseAt(FCNote* note) {
    if (!note || !note->noteRecord || !_FitsScratchBuffer()) return false;
    const std::int32_t entryNumber = note->_GetEntryNumber();
    std::uint8_t noteKey[sizeof key];
    std::memcpy(noteKey, key, sizeof key);
    WriteEntryNumber(noteKey, entryNumber);
    // Without a record of the note the incidence is -1, which the host refuses to delete.
    WriteIncidence(noteKey, _ScanForNoteID(note));
    if (FX_DeleteEData(Tag(), noteKey, FrameworkVersion) == 0) return false;
    // Asked after the deletion, since before it the note's own record would count. The host has
    // closed the gap by then, so any record that remains shows up at incidence 0.
    if (!_HasAnyMod(note)) _SetNoteEntryFlag(note, false);
    _SetKey(entryNumber, NoIncidence);
    return true;
}

// A single loader object steps through the records and a clone of it is stored for each, because
// the next load overwrites the loader's data. The check for a bound entry comes before the old
// elements are freed.
void __FCCollectionEntryDetail::LoadAll(fxulong elementVersion) {
    if (!entry || !entry->entryRecord) return;
    _FreeElements();
    count = 0;
    std::unique_ptr<__FCEntryDetail> loader(CreateElement(elementVersion));
    if (!loader) return;
    loader->entry = entry;
    loader->_SetKey(entry->entryRecord->entryNumber, 0);
    loader->customTag = customTag;
    for (bool loaded = loader->LoadFirst(); loaded; loaded = loader->LoadNext()) Add(loader->CreateClone());
}

// Keeps the remaining elements in step with the host's renumbering. With incidences 0 to 3 and the
// element at 1 destroyed, 2 becomes 1 and 3 becomes 2. The item itself is not above the removed
// incidence, so its key still names the right record for DeleteData.
bool __FCCollectionEntryDetail::DestroyItemAt(int index) {
    auto* item = dynamic_cast<__FCEntryDetail*>(GetItemAt(index));
    if (!item) return false;
    const std::int16_t removed = item->GetIncidence();
    for (int i = 0; i < count; ++i) {
        auto* other = dynamic_cast<__FCEntryDetail*>(GetItemAt(i));
        if (other && other->GetIncidence() > removed)
            other->_SetKey(other->GetEntryNumber(), static_cast<std::int16_t>(other->GetIncidence() - 1));
    }
    item->DeleteData();
    DeleteItemAt(index);
    delete item;
    return count > 0;
}

// The data block is set from the start, so SaveNew finds data without calling Allocate and a new
// articulation can be filled and created without a load.
FCArticulation::FCArticulation(std::uint32_t objectVersion) : __FCEntryDetail(objectVersion) {
    dataBlock = &record;
}

std::uint32_t FCArticulation::Tag() const { return articulation_detail::Tag; }

FCArticulation* FCArticulation::CreateObject(fxulong objectVersion) {
    return new FCArticulation(objectVersion);
}

// The data block must point at this object's own record; the source's address would dangle once
// the source is destroyed.
void FCArticulation::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCArticulation>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    dataBlock = &record;
    loadedSize = DataSize();
}

void FCArticulation::_SetEntryFlag(FCNoteEntry* noteEntry, bool on) {
    SetEntryFlag32(noteEntry, EntryFlagArticulations, on);
}

// The qualified call runs the Load of __FCNoInciOther itself, without virtual dispatch. The cast
// turns a negative stored number into the upper half of the item range: -1 becomes 65535.
FCArticulationDef* FCArticulation::CreateArticulationDef() {
    auto* definition = new FCArticulationDef(FrameworkVersion);
    definition->__FCNoInciOther::Load(static_cast<std::uint16_t>(record.definitionID));
    return definition;
}

FCArticulation* FCArticulations::CreateElement(fxulong elementVersion) {
    return new FCArticulation(elementVersion);
}

// Looks only at the elements already in memory and asks the host nothing, so the collection has to
// be loaded first.
bool FCArticulations::ContainsID(std::int16_t definitionID) const {
    for (int i = 0; i < count; ++i) {
        auto* articulation = dynamic_cast<FCArticulation*>(GetItemAt(i));
        if (articulation && articulation->GetDefinitionID() == definitionID) return true;
    }
    return false;
}

// The old cache is deleted only once a new list with at least one element is ready. An entry for
// which none load keeps the cache it had.
void FCNoteEntry::CacheArticulations() {
    auto articulations = std::make_unique<FCArticulations>();
    articulations->entry = this;
    articulations->LoadAll(FrameworkVersion);
    if (articulations->count <= 0) return;
    delete articulationCache;
    articulationCache = articulations.release();
}

std::int32_t FCNoteEntry::AddArticulations(FCNoteEntry* source, bool skipExisting) {
    if (!source || !entryRecord) return 0;
    FCArticulations own;
    own.entry = this;
    own.LoadAll(FrameworkVersion);
    // Taken once before any copy is saved, so every copy is shifted by the same amount. With two
    // own articulations, source incidences 0 and 1 go to 2 and 3.
    const std::int32_t base = own.count;

    std::unique_ptr<FCArticulations> loaded;
    // A cached list of the source spares the host calls. Otherwise a temporary list is loaded,
    // which `loaded` frees on return.
    auto* sourceList = dynamic_cast<FCArticulations*>(source->articulationCache);
    if (!sourceList) {
        loaded = std::make_unique<FCArticulations>();
        loaded->entry = source;
        loaded->LoadAll(FrameworkVersion);
        sourceList = loaded.get();
    }

    const std::int32_t entryNumber = entryRecord->entryNumber;
    std::int32_t added = 0;
    for (int i = 0; i < sourceList->count; ++i) {
        auto* articulation = dynamic_cast<FCArticulation*>(sourceList->GetItemAt(i));
        if (!articulation) continue;
        if (skipExisting && own.ContainsID(articulation->GetDefinitionID())) continue;
        // A copy keeps its place among the source's articulations, behind this entry's own.
        articulation->entry = this;
        articulation->SaveAs(entryNumber, static_cast<std::int16_t>(articulation->GetIncidence() + base));
        ++added;
    }
    // SaveAs leaves the flags alone, so the articulation bit is set here, once for all the copies.
    if (added > 0) SetEntryFlag32(this, EntryFlagArticulations, true);
    return added;
}
