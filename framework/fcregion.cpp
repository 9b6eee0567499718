// Region tests against the host's slot order, and the cells of a region.
#include "framework/fcregion.h"

#include "framework/fcnoteentries.h"
#include "pdk/finalepdk.h"

namespace {

// Both the storing of documentID and its later comparison go through this 16-bit cast, so
// IsCurrentDocument compares like with like.
std::int16_t CurrentDocument() {
    return static_cast<std::int16_t>(FX_GetCurrentEnigmaDocument(FrameworkVersion));
}

}  // namespace

FCMusicRegion::FCMusicRegion(EREGION* record) {
    if (record) SetEnigmaRegion(record);
}

// Leaves documentID alone, so each caller has to set it after the copy.
void FCMusicRegion::_CopyRecord(const EREGION& record) {
    startSlotContext = record.startSlotContext;
    startSlot = record.startSlot;
    startMeasure = record.startMeasure;
    startPosition = record.startPosition;
    endSlotContext = record.endSlotContext;
    endSlot = record.endSlot;
    endMeasure = record.endMeasure;
    endPosition = record.endPosition;
}

void FCMusicRegion::SetEnigmaRegion(EREGION* record) {
    if (!record) return;
    _CopyRecord(*record);
    documentID = CurrentDocument();
}

void FCMusicRegion::SetFullDocument() {
    // The host fills all three areas; only the third, the whole document, is read.
    std::uint32_t area = 0;
    EREGION current{};
    EREGION whole{};
    FX_GetCurERegions(&area, &current, &whole, FrameworkVersion);
    _CopyRecord(whole);
    documentID = CurrentDocument();
}

// Both ends count: a region from measure 3 to 5 includes 3, 4 and 5.
bool FCMusicRegion::IsMeasureIncluded(std::int16_t measure) const {
    return startMeasure <= measure && measure <= endMeasure;
}

bool FCMusicRegion::IsStaffIncluded(std::int16_t staff) const {
    const std::int32_t first = FX_SlotToInst(startSlot, startSlotContext, FrameworkVersion);
    // A staff below the first one is settled here, without the second host call.
    if (staff < first) return false;
    const std::int32_t last = FX_SlotToInst(endSlot, endSlotContext, FrameworkVersion);
    return staff <= last;
}

bool FCMusicRegion::IsCellPosWithin(FCCell* cell, std::int32_t position) const {
    if (!cell) return false;
    const auto measure = static_cast<std::int16_t>(cell->measure);
    if (!IsMeasureIncluded(measure) || !IsStaffIncluded(static_cast<std::int16_t>(cell->staff))) return false;
    // In a region of a single measure both this test and the next apply, and both limits are
    // inside: from 1024 to 2048, positions 1024 and 2048 pass and 2049 fails.
    if (measure == startMeasure && startPosition > position) return false;
    if (measure == endMeasure && position > endPosition) return false;
    return true;
}

bool FCMusicRegion::IsEntryPosWithin(FCNoteEntry* entry) const {
    // An entry detached by a layer's silent reload has no record, hence no position to test, and
    // counts as outside.
    if (!entry || !entry->entryRecord) return false;
    FCCell cell(entry->measure, entry->staff);
    return IsCellPosWithin(&cell, entry->entryRecord->position);
}

// Only RegionMeasureEnd counts as a measure's end: a region from 0 to 4096 is partial even where
// the last measure is 4096 long.
bool FCMusicRegion::IsPartial() const { return startPosition != 0 || endPosition != RegionMeasureEnd; }

bool FCMusicRegion::IsCurrentDocument() const { return documentID == CurrentDocument(); }

void FCCells::ApplyRegion(FCMusicRegion* region) {
    // The old cells go before the null test, so a null region empties the collection.
    _FreeElements();
    count = 0;
    if (!region) return;
    // Every slot is converted with the start slot's context.
    for (int measure = region->startMeasure; measure <= region->endMeasure; ++measure) {
        // Measures 2 to 3 over slots 1 to 2 give four cells: measure 2 with slots 1 and 2, then
        // measure 3 with slots 1 and 2.
        for (int slot = region->startSlot; slot <= region->endSlot; ++slot) {
            const std::int32_t staff = FX_SlotToInst(slot, region->startSlotContext, FrameworkVersion);
            Add(new FCCell(measure, staff));
        }
    }
}

template <class Test>
int FCCells::_ForEachCellWhere(Test test, FCIteratorHandler* handler) {
    if (!handler) return 0;
    int tally = 0;
    for (int index = 0; index < count; ++index) {
        auto* cell = dynamic_cast<FCCell*>(GetItemAt(index));
        if (!cell || !test(*cell)) continue;
        // The cell answered with false ends the visit and is not counted: answers of true, true,
        // false give 2. Cells the test rejects neither count nor stop the visit.
        if (!handler->Iterate(cell)) break;
        ++tally;
    }
    return tally;
}

int FCCells::ForEachAtMeasure(int measure, FCIteratorHandler* handler) {
    return _ForEachCellWhere([measure](const FCCell& cell) { return cell.measure == measure; }, handler);
}

int FCCells::ForEachAtStaff(int staff, FCIteratorHandler* handler) {
    return _ForEachCellWhere([staff](const FCCell& cell) { return cell.staff == staff; }, handler);
}
