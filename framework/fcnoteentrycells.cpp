// Entry cells: loading and saving the frames of every shown layer of one measure on one staff,
// finding entries by position and region, and the note-entry browser over a region.
#include "framework/fcnoteentrycells.h"

#include "framework/fcregion.h"
#include "pdk/finalepdk.h"

namespace {

// The load flag of an ordinary load.
constexpr std::int16_t OrdinaryLoad = 1;

// An entry this far from the target or farther is never the closest.
constexpr std::int64_t FarthestDistance = 20000;

FCNoteEntry* EntryAt(const __FCCollection& collection, int index) {
    return static_cast<FCNoteEntry*>(collection.GetItemAt(index));
}

// The layers the cell uses: as many as the host has, but never more than the table holds.
int LayersServed() {
    const std::int32_t layers = FX_GetMaxLayers(FrameworkVersion);
    if (layers <= 0) return 0;
    return layers < FCNoteEntryCell::MaxLayers ? static_cast<int>(layers) : FCNoteEntryCell::MaxLayers;
}

}  // namespace

FCNoteEntryCell::~FCNoteEntryCell() { _FreeFrames(); }

void FCNoteEntryCell::_FreeFrames() {
    _FreeElements();
    count = 0;
    // The whole table, not just the host's current layer count: a frame is released even if
    // the host reports fewer layers now than when it was loaded.
    for (EXTGF2005a*& frame : frames) {
        if (frame) FX_FreeTGF(frame, FrameworkVersion);
        frame = nullptr;
    }
}

bool FCNoteEntryCell::Load() {
    _FreeFrames();
    const int layers = LayersServed();
    for (int k = 0; k < layers; ++k) {
        const auto layer = static_cast<std::int16_t>(k);
        if (FX_GetShowLayer(layer, FrameworkVersion) == 0) continue;
        const auto slot =
            static_cast<std::int16_t>(FX_InstToSlot(static_cast<std::int16_t>(staff), 0, FrameworkVersion));
        frames[k] = reinterpret_cast<EXTGF2005a*>(
            FX_LoadTGF(0, slot, static_cast<std::int16_t>(measure), layer, OrdinaryLoad, FrameworkVersion));
        if (!frames[k]) {
            _FreeFrames();
            return false;
        }
    }
    _SetupEntries();
    return true;
}

void FCNoteEntryCell::_SetupEntries() {
    _FreeElements();
    count = 0;
    for (EXTGF2005a* frame : frames) {
        if (!frame || !frame->entries) continue;
        EXENTRY* records = frame->entries;
        FCNoteEntry* previous = nullptr;
        for (int j = 0; j < frame->entryCount; ++j) {
            auto* entry = new FCNoteEntry(&records[j], frame, previous);
            Add(entry);
            previous = entry;
        }
    }
}

bool FCNoteEntryCell::Save() {
    bool ok = true;
    // The layers the host has now; frames of layers beyond them are kept, and freed as usual.
    const int layers = LayersServed();
    for (int k = 0; k < layers; ++k)
        if (frames[k] && FX_SaveTGF(frames[k], FrameworkVersion) == 0) ok = false;
    return ok;
}

FCNoteEntry* FCNoteEntryCell::FindClosestPos(std::int32_t position) {
    FCNoteEntry* best = nullptr;
    std::int64_t distance = FarthestDistance;
    for (int i = 0; i < count; ++i) {
        FCNoteEntry* entry = EntryAt(*this, i);
        if (!entry || !entry->entryRecord) continue;
        const std::int64_t difference = std::int64_t{entry->entryRecord->position} - position;
        const std::int64_t d = difference < 0 ? -difference : difference;
        if (d < distance) {
            best = entry;
            distance = d;
        }
    }
    return best;
}

FCNoteEntry* FCNoteEntryCell::GetRegionItemAt(int index, FCMusicRegion* region) {
    FCNoteEntry* entry = EntryAt(*this, index);
    if (!entry || !entry->entryRecord || !region) return nullptr;
    const std::int32_t position = entry->entryRecord->position;
    if (measure == region->startMeasure && position < region->startPosition) return nullptr;
    if (measure == region->endMeasure && position > region->endPosition) return nullptr;
    return entry;
}

__FCBase* FCBrowserNoteEntries::FindFirst(FCIteratorHandler*) { return nullptr; }

bool FCBrowserNoteEntries::RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler,
                                                    FCMusicRegion* region) {
    if (!cell || !handler || !region) return true;
    FCNoteEntryCell entries(cell->measure, cell->staff);
    // A cell whose frames cannot be loaded is empty: it offers nothing and the walk goes on.
    entries.Load();
    bool result = true;
    for (int i = 0; i < entries.count; ++i) {
        FCNoteEntry* entry = entries.GetRegionItemAt(i, region);
        if (entry) {
            result = handler->Iterate(entry);
            entry->_PackEXENTRYNotes();
        }
        if (!result) break;
    }
    if (handler->saveAfterIterate) entries.Save();
    return result;
}
