// Browsers over records and over the cells of a region.
#include "framework/fcbrowsers.h"

#include <memory>

#include "framework/fcmeasures.h"
#include "framework/fcregion.h"
#include "pdk/finalepdk.h"

// Visits host records through one working object that is reloaded in place, so records are not
// gathered in memory. The handler steers the walk: a false Iterate ends it, and the record that
// got false is not counted. In ForEach, PostProcess runs even when no record exists, while
// PostProcessIfExist is reserved for visits whose PreProcessIfExist agreed. Region walks load no
// records themselves; they hand cells, measure by measure, to the subclass's
// RegionIterateCellHandler.
int __FCBrowserBaseData::ForEach(FCIteratorHandler* handler) {
    if (!handler || !handler->PreProcess()) return 0;
    std::unique_ptr<__FCBaseData> record(CreateAnObject());
    int tally = 0;
    if (record && record->LoadFirst() && handler->PreProcessIfExist()) {
        while (handler->Iterate(record.get())) {
            ++tally;
            if (!record->LoadNext()) break;
        }
        handler->PostProcessIfExist();
    }
    handler->PostProcess();
    return tally;
}

__FCBase* __FCBrowserBaseData::FindFirst(FCIteratorHandler* handler) {
    if (!handler || !handler->PreProcess()) return nullptr;
    std::unique_ptr<__FCBaseData> record(CreateAnObject());
    if (record && record->LoadFirst() && handler->PreProcessIfExist()) {
        do {
            if (handler->Match(record.get())) {
                handler->PostProcessIfExist();
                // Gives up the smart pointer's ownership; otherwise the record would be destroyed
                // on return.
                return record.release();
            }
        } while (record->LoadNext());
    }
    handler->PostProcess();
    return nullptr;
}

__FCNoInciOther* __FCBrowserNoInciOther::LoadAnElement(std::uint16_t item) {
    std::unique_ptr<__FCNoInciOther> record(CreateAnObject());
    if (!record || !record->Load(item)) return nullptr;
    return record.release();
}

int __FCBrowserNoInciOther::ToEndFrom(std::uint16_t item, FCIteratorHandler* handler) {
    if (!handler) return 0;
    // The walk needs this exact item to exist: with items 1, 2 and 4, starting from 3 visits
    // nothing.
    std::unique_ptr<__FCNoInciOther> record(LoadAnElement(item));
    if (!record) return 0;
    int tally = 0;
    while (handler->Iterate(record.get())) {
        ++tally;
        if (!record->LoadNext()) break;
    }
    return tally;
}

int __FCBrowserNoInciOther::GetCount() {
    std::unique_ptr<__FCNoInciOther> record(CreateAnObject());
    if (!record || !record->LoadFirst()) return 0;
    // Starts at one because LoadFirst has already delivered a record.
    int count = 1;
    while (record->LoadNext()) ++count;
    return count;
}

__FCNoInciOther* FCBrowserMeasures::CreateAnObject() { return new FCMeasure(FrameworkVersion); }

int __FCBrowserRegionBase::ForEachInRegion(FCIteratorHandler* handler, FCMusicRegion* region) {
    if (!region) return 0;
    int tally = 0;
    for (int measure = region->startMeasure; measure <= region->endMeasure; ++measure) {
        int staff = FX_SlotToInst(region->startSlot, region->startSlotContext, FrameworkVersion);
        // The last slot's staff is asked of the host again before every cell.
        while (staff <= FX_SlotToInst(region->endSlot, region->endSlotContext, FrameworkVersion)) {
            FCCell cell(measure, staff);
            // For measures 2 to 3 and staves 1 to 2 the order is (2,1), (2,2), (3,1), (3,2); a
            // false answer at (3,1) returns 2.
            if (!RegionIterateCellHandler(&cell, handler, region)) return tally;
            ++tally;
            ++staff;
        }
    }
    return tally;
}

int __FCBrowserRegionBase::ForEach(FCIteratorHandler* handler) {
    FCMusicRegion region(nullptr);
    region.SetFullDocument();
    return ForEachInRegion(handler, &region);
}
