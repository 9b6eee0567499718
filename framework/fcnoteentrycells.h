// The note entries of one measure on one staff over every shown layer, and the region browser
// that visits a region's note entries cell by cell.
#pragma once

#include <cstdint>

#include "framework/fcbrowsers.h"
#include "framework/fcnoteentries.h"
#include "pdk/fxrecords.h"

class FCCell;
class FCIteratorHandler;
class FCMusicRegion;

// The entries of one measure on one staff: one frame per layer the host shows, and one
// FCNoteEntry per entry record, layer by layer (layer 0 first). The previous/next links chain
// the entries of one layer only.
//
// Ownership: the cell owns its frames (lent by the host from FX_LoadTGF until the cell calls
// FX_FreeTGF) and its entry objects, which point into those frames and own no record. Entry
// and note objects live until the next Load or the destructor.
class FCNoteEntryCell : public __FCNoteEntryCollection {
public:
    // The size of the frame table. A host that reports more layers is served the first 20.
    static constexpr int MaxLayers = 20;

    FCNoteEntryCell(std::int32_t cellMeasure, std::int32_t cellStaff)
        : measure(cellMeasure), staff(cellStaff) {}
    ~FCNoteEntryCell() override;

    const char* ClassName() const override { return "FCNoteEntryCell"; }

    // Replaces everything the cell held by the frames of every shown layer and their entries.
    // A refused frame leaves the cell empty (frames loaded so far are released) and answers
    // false.
    bool Load();
    // Replaces the entry objects by one per entry record of every loaded frame.
    void _SetupEntries();
    // Saves the loaded frames of the layers below the host's layer count, asked anew, even
    // after one is refused; nothing is reloaded. False when the host refused any frame.
    bool Save();
    // The entry whose position lies closest to `position`, the earliest of equally close ones;
    // null when every entry lies 20000 or more away, and for an empty cell. Entries at 0 and
    // 512 with a target of 256 give the one at 0.
    FCNoteEntry* FindClosestPos(std::int32_t position);
    // The entry at that index unless this is the region's first measure and the entry lies
    // before its start position, or its last measure and the entry lies after its end position
    // (both bounds inclusive). Null for an index outside the collection and without a region.
    FCNoteEntry* GetRegionItemAt(int index, FCMusicRegion* region);

    // Slot k holds the frame of layer k, or null when the layer is hidden or not loaded; owned.
    EXTGF2005a* frames[MaxLayers] = {};
    std::int32_t measure;
    std::int32_t staff;

private:
    // Releases the entries and every frame of the table.
    void _FreeFrames();
};

// Visits the note entries of a region cell by cell: each cell's entries are loaded, the ones
// inside the region handed to the handler, the cell saved when the handler's saveAfterIterate
// is set, and the cell thrown away. It holds nothing between calls.
class FCBrowserNoteEntries : public __FCBrowserRegionBase {
public:
    // This browser does not search: always null, and the handler is not called.
    __FCBase* FindFirst(FCIteratorHandler* handler) override;
    // Notes that the handler marked deleted leave their records after each call. False, ending
    // the walk, when the handler answered false.
    bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) override;
};
