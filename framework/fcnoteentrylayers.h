// The note entries of one layer of one staff over a run of measures, one entry frame per measure.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/fcnoteentries.h"
#include "pdk/fxrecords.h"

class FCIteratorHandler;
class FCMusicRegion;

// The entries of one layer of one staff from startMeasure to endMeasure: one frame per measure,
// and one FCNoteEntry per entry record of every frame, chained in collection order across the
// whole range (across empty and skipped frames too).
//
// Ownership: the layer owns its frames (lent by the host from FX_LoadTGF until the layer calls
// FX_FreeTGF) and its entry objects, which point into those frames and own no record. Entry and
// note objects live until the next Load, _LoadRedir or the destructor; a Save that reloads a
// frame re-points them into the reloaded one, or detaches an entry it lacks (_SilentTGFUpdate).
class FCNoteEntryLayer : public __FCNoteEntryCollection {
public:
    // Loads nothing. An endMeasure of exactly -1 means the document's last measure.
    FCNoteEntryLayer(std::int16_t layerIndex, std::int16_t staffNumber, std::int16_t firstMeasure,
                     std::int16_t lastMeasure);
    ~FCNoteEntryLayer() override;

    const char* ClassName() const override { return "FCNoteEntryLayer"; }

    // Replaces everything the layer held by the frames of its own place and their entries. A
    // hidden layer (with skipHidden) leaves every slot null and answers true; an empty range or
    // a refused frame leaves the layer empty (frames loaded so far are released) and answers
    // false.
    bool Load();
    // Loads the frames of another place (measures newStartMeasure on, as many as the own range
    // has) and fills each with copies of the own place's entries of the matching measure, then
    // takes that place over. Nothing is saved. A refused target or source frame leaves the
    // layer empty, at its own place, and answers false.
    bool _LoadRedir(std::int16_t newLayer, std::int16_t newStaff, std::int16_t newStartMeasure);
    // Replaces the entry objects by one per entry record of every loaded frame, in slot order.
    void _SetupEntries();
    // Reloads a saved frame and re-points its entries into the fresh copy, which it answers;
    // the old frame is released. An entry whose record the fresh frame does not have leaves
    // the collection and the previous/next chain, its neighbours linked to each other; the
    // layer keeps it, over no record and without notes, until the next Load, _LoadRedir or the
    // destructor, so that a caller's pointer to it stays valid. When the host refuses the
    // reload, the old frame is kept and answered.
    EXTGF2005a* _SilentTGFUpdate(EXTGF2005a* frame);
    // Saves every loaded frame, even after one is refused; a frame that held entries the host
    // had not numbered is reloaded, so that the entry objects see their numbers. False when
    // the host refused any frame.
    bool Save();
    // A new layer, owned by the caller, holding copies of this layer's entries at another
    // place (see _LoadRedir); it has no frames and no entries when that failed. To clone with
    // tuplets: CreateCloneEntries, Save on the clone, CloneTuplets(this) on the clone, Save.
    FCNoteEntryLayer* CreateCloneEntries(std::int16_t newLayer, std::int16_t newStaff,
                                         std::int16_t newStartMeasure);
    // Stores the tuplets of the source's entries under the numbers of this layer's entries,
    // matched by index, and sets or clears their tuplet flags accordingly. False, storing
    // nothing, when the layers hold different numbers of entries.
    bool CloneTuplets(FCNoteEntryLayer* source);
    // The host's duration of the frame of that measure; 0 outside the range and for a measure
    // whose frame was skipped or not loaded.
    std::int32_t CalcFrameDuration(int measure);
    // Calls the handler for every entry inside the region, in collection order; stops at the
    // first false. Answers the number of true answers.
    int ForEachInRegion(FCIteratorHandler* handler, FCMusicRegion* region);

    std::int16_t layer;
    std::int16_t staff;
    std::int16_t startMeasure;
    std::int16_t endMeasure;
    // A layer the host does not show is not loaded.
    bool skipHidden = true;
    // endMeasure - startMeasure + 1 after a load; 0 before and after a failed one.
    std::int32_t frameCount = 0;
    // Slot i holds the frame of measure startMeasure + i, or null when it was skipped; owned.
    std::unique_ptr<EXTGF2005a*[]> frames;

private:
    // Releases the entries (detached ones too) and every frame, and drops the array.
    void _FreeFrames();
    // Takes the entry at the index out of the collection and the chain into detachedEntries.
    void _DetachEntry(int index);
    // Makes an array of frameCount null slots for the range; false for an empty range.
    bool _StartFrames();

    // Entries a silent reload found no record for; owned.
    __FCCollection detachedEntries;
};
