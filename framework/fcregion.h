// The music region (a copy of the host's selection record) and the cells of a region.
#pragma once

#include <cstdint>

#include "framework/fccollections.h"
#include "pdk/fxrecords.h"

class FCCell;
class FCNoteEntry;

// A rectangle of the score: a run of slots across a run of measures, from a position in the
// first measure to a position in the last, with the number of the document it was taken from.
// A plain value object: it owns nothing.
class FCMusicRegion : public __FCBase {
public:
    // With a record, SetEnigmaRegion; with null, an empty region (which counts as partial)
    // and no host call.
    explicit FCMusicRegion(EREGION* record = nullptr);

    const char* ClassName() const override { return "FCMusicRegion"; }

    // Copies the selection record and notes the current document. A null record changes
    // nothing.
    void SetEnigmaRegion(EREGION* record);
    // Becomes the region that covers the whole current document.
    void SetFullDocument();

    bool IsMeasureIncluded(std::int16_t measure) const;
    // Compares staff numbers with the staves shown in the first and last slot, asking the
    // host each time: slots 1 to 3 showing staves 5, 2 and 7 include staves 5 to 7, not 2.
    bool IsStaffIncluded(std::int16_t staff) const;
    // Positions in the first and last measure are checked against the start and end
    // positions; positions in the measures between are always inside.
    bool IsCellPosWithin(FCCell* cell, std::int32_t position) const;
    // The same test for an entry: its measure and staff, and its record's position.
    bool IsEntryPosWithin(FCNoteEntry* entry) const;
    // True unless the region runs from a measure's start (0) to a measure's end (0x7FFFFFFF).
    bool IsPartial() const;
    bool IsCurrentDocument() const;

    std::uint16_t startSlotContext = 0;
    std::int16_t startSlot = 0;
    std::int16_t startMeasure = 0;
    std::int32_t startPosition = 0;
    std::uint16_t endSlotContext = 0;
    std::int16_t endSlot = 0;
    std::int16_t endMeasure = 0;
    std::int32_t endPosition = 0;
    std::int16_t documentID = 0;

private:
    void _CopyRecord(const EREGION& record);
};

// One measure on one staff, by staff number (not slot).
class FCCell : public __FCBase {
public:
    FCCell(std::int32_t cellMeasure, std::int32_t cellStaff) : measure(cellMeasure), staff(cellStaff) {}

    const char* ClassName() const override { return "FCCell"; }

    std::int32_t measure;
    std::int32_t staff;
};

// The cells of a region, measure by measure and within a measure in slot order. The
// collection owns its cells.
class FCCells : public __FCCollection {
public:
    const char* ClassName() const override { return "FCCells"; }

    // Replaces the contents by one cell per measure and slot of the region.
    void ApplyRegion(FCMusicRegion* region);
    // Visit only the cells of one measure or one staff; stop at the first false.
    int ForEachAtMeasure(int measure, FCIteratorHandler* handler);
    int ForEachAtStaff(int staff, FCIteratorHandler* handler);

private:
    template <class Test>
    int _ForEachCellWhere(Test test, FCIteratorHandler* handler);
};
