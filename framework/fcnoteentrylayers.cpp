// Entry layers: loading, redirecting, saving and reloading the frames of one layer over a run of
// measures, cloning its entries and tuplets to another place, and the region walk over them.
#include "framework/fcnoteentrylayers.h"

#include <cstring>

#include "framework/fcbrowsers.h"
#include "framework/fcregion.h"
#include "pdk/finalepdk.h"

namespace {

// The load flag: 1 for an ordinary load, 0 for the reloads and redirections that build on one.
constexpr std::int16_t OrdinaryLoad = 1;
constexpr std::int16_t QuietLoad = 0;

// Returns null when the host hands over no frame, which the callers test. A frame obtained here
// stays loaded until it is passed to FX_FreeTGF.
EXTGF2005a* LoadFrame(std::uint16_t loadArgument, std::int16_t slot, std::int16_t measure, std::int16_t layer,
                      std::int16_t flag) {
    return reinterpret_cast<EXTGF2005a*>(
        FX_LoadTGF(loadArgument, slot, measure, layer, flag, FrameworkVersion));
}

// FX_LoadTGF takes a slot rather than a staff number, so each load from a staff number converts it
// here first.
std::int16_t SlotOf(std::int16_t staff) {
    return static_cast<std::int16_t>(FX_InstToSlot(staff, 0, FrameworkVersion));
}

FCNoteEntry* EntryAt(const __FCCollection& collection, int index) {
    return static_cast<FCNoteEntry*>(collection.GetItemAt(index));
}

// An entry number of 0 marks a record the host has not numbered yet. Save uses this to decide
// whether a frame must be reloaded.
bool HasUnnumberedEntry(const EXTGF2005a& frame) {
    const EXENTRY* records = frame.entries;
    if (!records) return false;
    for (int j = 0; j < frame.entryCount; ++j)
        if (records[j].entryNumber == 0) return true;
    return false;
}

// The flags go through a local fxulong because Set32BitFlag works on the address of one. The other
// bits of the record keep their values.
void SetTupletFlag(EXENTRY* record, bool on) {
    fxulong flags = record->flags;
    __FCBase::Set32BitFlag(&flags, EntryFlagTuplet, on);
    record->flags = flags;
}

}  // namespace

FCNoteEntryLayer::FCNoteEntryLayer(std::int16_t layerIndex, std::int16_t staffNumber,
                                   std::int16_t firstMeasure, std::int16_t lastMeasure)
    : layer(layerIndex), staff(staffNumber), startMeasure(firstMeasure), endMeasure(lastMeasure) {
    // An end measure of -1 means up to the last measure: with 40 measures and a start of 3, the
    // layer covers 3 to 40, which is 38 frames.
    if (endMeasure == -1) {
        FCBrowserMeasures measures;
        endMeasure = static_cast<std::int16_t>(measures.GetCount());
    }
}

FCNoteEntryLayer::~FCNoteEntryLayer() {
    _FreeFrames();
    frameCount = 0;
}

// The entries go before the frames because they point into them. Detached entries are destroyed
// here too, so no entry pointer obtained earlier survives a call. frameCount bounds the loop and
// is left as it was; callers reset it or let _StartFrames set it again.
void FCNoteEntryLayer::_FreeFrames() {
    _FreeElements();
    count = 0;
    detachedEntries._FreeElements();
    detachedEntries.count = 0;
    if (frames) {
        for (int i = 0; i < frameCount; ++i) {
            if (frames[i]) FX_FreeTGF(frames[i], FrameworkVersion);
            frames[i] = nullptr;
        }
    }
    frames.reset();
}

// Both ends count, so measures 5 to 8 give 4 slots. make_unique sets every slot to null, and a
// slot skipped for a hidden layer stays that way. The old frames must be released first, because
// replacing the table would lose the only pointers to them.
bool FCNoteEntryLayer::_StartFrames() {
    const int n = endMeasure - startMeasure + 1;
    if (n <= 0) {
        frameCount = 0;
        return false;
    }
    frameCount = n;
    frames = std::make_unique<EXTGF2005a*[]>(static_cast<std::size_t>(n));
    return true;
}

// All or nothing: one refused frame releases those already loaded. A hidden layer is no failure,
// though: with skipHidden set it gives null slots, no entries and the answer true.
bool FCNoteEntryLayer::Load() {
    _FreeFrames();
    if (!_StartFrames()) return false;
    for (int i = 0; i < frameCount; ++i) {
        if (skipHidden && FX_GetShowLayer(layer, FrameworkVersion) == 0) continue;
        frames[i] =
            LoadFrame(0, SlotOf(staff), static_cast<std::int16_t>(startMeasure + i), layer, OrdinaryLoad);
        if (!frames[i]) {
            _FreeFrames();
            frameCount = 0;
            return false;
        }
    }
    _SetupEntries();
    return true;
}

// Loads the frames at the new place and replaces their entries with copies of those at the present
// one. The fields still name the source during the loop and change only after every measure has
// succeeded, so a failure leaves them as they were. The copies stay in memory until Save.
bool FCNoteEntryLayer::_LoadRedir(std::int16_t newLayer, std::int16_t newStaff,
                                  std::int16_t newStartMeasure) {
    _FreeFrames();
    if (!_StartFrames()) return false;
    for (int i = 0; i < frameCount; ++i) {
        if (skipHidden && FX_GetShowLayer(layer, FrameworkVersion) == 0) continue;
        frames[i] = LoadFrame(0, SlotOf(newStaff), static_cast<std::int16_t>(newStartMeasure + i), newLayer,
                              QuietLoad);
        EXTGF2005a* source =
            frames[i]
                ? LoadFrame(0, SlotOf(staff), static_cast<std::int16_t>(startMeasure + i), layer, QuietLoad)
                : nullptr;
        // A missing source frame is as fatal as a missing target: the target would otherwise
        // keep entries that are not the copies the caller asked for.
        if (!source) {
            _FreeFrames();
            frameCount = 0;
            return false;
        }
        _CopyEntries(source, frames[i]);
        FX_FreeTGF(source, FrameworkVersion);
    }
    staff = newStaff;
    // Must be worked out before startMeasure changes, as it needs the old length: 3 to 6 moved to
    // 10 ends at 10 + (6 - 3) = 13.
    endMeasure = static_cast<std::int16_t>(newStartMeasure + (endMeasure - startMeasure));
    startMeasure = newStartMeasure;
    layer = newLayer;
    _SetupEntries();
    return true;
}

void FCNoteEntryLayer::_SetupEntries() {
    _FreeElements();
    count = 0;
    if (!frames) return;
    // Set once, outside the measure loop, so the links run across barlines: the last entry of one
    // measure leads to the first of the next measure that has entries.
    FCNoteEntry* previous = nullptr;
    for (int i = 0; i < frameCount; ++i) {
        EXTGF2005a* frame = frames[i];
        if (!frame || !frame->entries) continue;
        EXENTRY* records = frame->entries;
        for (int j = 0; j < frame->entryCount; ++j) {
            auto* entry = new FCNoteEntry(&records[j], frame, previous);
            Add(entry);
            previous = entry;
        }
    }
}

// Swaps a frame for a freshly loaded one while keeping the entry and note objects, so pointers
// held to them stay good. The old frame is freed on success, so the caller must store the returned
// pointer in its place.
EXTGF2005a* FCNoteEntryLayer::_SilentTGFUpdate(EXTGF2005a* frame) {
    if (!frame) return nullptr;
    EXTGF2005a* fresh = LoadFrame(frame->loadArgument, frame->slot, frame->measure, frame->layer, QuietLoad);
    // Without a fresh copy the entries stay over the old frame, which stays loaded.
    if (!fresh) return frame;

    EXENTRY* records = fresh->entries;
    for (int e = 0; e < count; ++e) {
        FCNoteEntry* entry = EntryAt(*this, e);
        if (!entry || entry->frame != frame) continue;
        // Looked up while the entry still points at the old frame, since the index is the record's
        // place in that frame's array. The same index then picks the record in the fresh array.
        const std::int32_t index = entry->_CalcTGFIndex();
        if (index >= 0 && records && index < fresh->entryCount) {
            entry->frame = fresh;
            entry->entryRecord = &records[index];
            for (int k = 0; k < entry->count; ++k) {
                auto* note = static_cast<FCNote*>(entry->GetItemAt(k));
                if (note && note->index >= 0 && note->index < EXENTRY_NOTE_SLOTS)
                    note->noteRecord = &entry->entryRecord->notes[note->index];
            }
        } else {
            // Detaching moves the later entries down one place, so the step back makes the loop
            // visit this index again: after entry 2 goes, the former entry 3 is examined as the
            // new entry 2.
            _DetachEntry(e--);
        }
    }
    FX_FreeTGF(frame, FrameworkVersion);
    return fresh;
}

// The entry moves to detachedEntries instead of being destroyed, so a pointer someone still holds
// stays usable until _FreeFrames empties that list.
void FCNoteEntryLayer::_DetachEntry(int index) {
    auto* entry = EntryAt(*this, index);
    DeleteItemAt(index);
    // The entries beside it are linked to each other, as if it had never been there.
    if (entry->previous) entry->previous->next = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
    entry->previous = nullptr;
    entry->next = nullptr;
    // Nothing may point into the released frame.
    entry->frame = nullptr;
    entry->entryRecord = nullptr;
    // Comes after the record is set to null, so the rebuild yields no notes and drops the note
    // objects that pointed into the old frame.
    entry->_UpdateNoteCollection();
    detachedEntries.Add(entry);
}

bool FCNoteEntryLayer::Save() {
    bool ok = true;
    if (!frames) return ok;
    for (int i = 0; i < frameCount; ++i) {
        EXTGF2005a* frame = frames[i];
        if (!frame) continue;
        // Asked before the save, so the answer describes the frame as it was handed to the host.
        const bool hasNew = HasUnnumberedEntry(*frame);
        const bool saved = FX_SaveTGF(frame, FrameworkVersion) != 0;
        ok = ok && saved;
        // Reloaded for the numbers the host gave the new entries. A frame the host refused has
        // none to give, and a reload would only throw the unsaved entries away.
        if (hasNew && saved) frames[i] = _SilentTGFUpdate(frame);
    }
    return ok;
}

// The entries are copied from frames loaded anew, not from the ones this layer holds. The caller
// owns the returned layer, which is not yet saved; if the redirection fails, it comes back without
// entries and still naming the old place.
FCNoteEntryLayer* FCNoteEntryLayer::CreateCloneEntries(std::int16_t newLayer, std::int16_t newStaff,
                                                       std::int16_t newStartMeasure) {
    auto* clone = new FCNoteEntryLayer(layer, staff, startMeasure, endMeasure);
    // The clone copies this layer's entries, so this layer's view of hidden layers applies.
    clone->skipHidden = skipHidden;
    clone->_LoadRedir(newLayer, newStaff, newStartMeasure);
    return clone;
}

// Entries are paired by index, so both layers must have the same count. The definitions go
// straight to the host under the destination entries' numbers, which must therefore be assigned
// beforehand, while the tuplet flag changes only in the loaded record.
bool FCNoteEntryLayer::CloneTuplets(FCNoteEntryLayer* source) {
    if (!source || source->count != count) return false;
    for (int i = 0; i < count; ++i) {
        const FCNoteEntry* from = EntryAt(*source, i);
        FCNoteEntry* to = EntryAt(*this, i);
        if (!from || !from->entryRecord || !to || !to->entryRecord) continue;
        const std::uint32_t sourceFlags = from->entryRecord->flags;
        if ((sourceFlags & EntryFlagTuplet) == 0) continue;

        int stored = 0;
        EDTTuplet2005 tuplet;
        // Tuplet numbers run from 0 without gaps, and the first one missing ends the loop. The n
        // >= 0 test stops it should the 16-bit counter wrap past 32767.
        for (std::int16_t n = 0; n >= 0 && from->_GetTupletDef(n, &tuplet); ++n) {
            std::uint8_t key[8] = {};
            const std::int32_t entryNumber = to->entryRecord->entryNumber;
            // Key bytes 0-3 hold the entry number and 4-5 the tuplet number; 6-7 stay zero.
            std::memcpy(key, &entryNumber, sizeof entryNumber);
            std::memcpy(key + 4, &n, sizeof n);
            if (FX_SaveEData(tuplet_detail::Tag, key, &tuplet, static_cast<std::int32_t>(sizeof tuplet),
                             FrameworkVersion) != 0)
                ++stored;
        }
        // The flag follows what the host accepted: one stored definition out of three sets it,
        // none clears it.
        SetTupletFlag(to->entryRecord, stored > 0);
    }
    return true;
}

std::int32_t FCNoteEntryLayer::CalcFrameDuration(int measure) {
    if (measure < startMeasure || measure > endMeasure || !frames) return 0;
    // Slots count from the layer's first measure: in a layer starting at 5, measure 7 is slot 2.
    const int slot = measure - startMeasure;
    if (slot >= frameCount || !frames[slot]) return 0;
    return static_cast<std::int32_t>(FX_GetTGFDuration(frames[slot], FrameworkVersion));
}

// Answers how many entries the handler accepted. The one it refuses ends the walk uncounted, so a
// refusal at the third entry gives 2. Unlike the cell browser, this neither packs deleted notes
// nor saves; both are left to the caller.
int FCNoteEntryLayer::ForEachInRegion(FCIteratorHandler* handler, FCMusicRegion* region) {
    if (!handler || !region) return 0;
    int visited = 0;
    for (int i = 0; i < count; ++i) {
        FCNoteEntry* entry = EntryAt(*this, i);
        if (!entry || !region->IsEntryPosWithin(entry)) continue;
        if (!handler->Iterate(entry)) break;
        ++visited;
    }
    return visited;
}
