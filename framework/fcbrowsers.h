// Browsers: visits of records one at a time through one reusable record object, and walks of
// a region cell by cell.
#pragma once

#include <cstdint>

#include "framework/fcbase.h"
#include "framework/fccollections.h"

class FCCell;
class FCMeasure;
class FCMusicRegion;

// Common base of the browsers. A browser holds nothing between visits.
class __FCBrowserBase : public __FCIteratorBase {
public:
    const char* ClassName() const override { return "__FCBrowserBase"; }
};

// Visits every record of one class without keeping them: the first record is loaded into a
// working object, handed to the handler, stepped to the next record and so on; the working
// object is destroyed at the end, except the one FindFirst hands to its caller.
class __FCBrowserBaseData : public __FCBrowserBase {
public:
    const char* ClassName() const override { return "__FCBrowserBaseData"; }
    // PreProcess, then per record Iterate inside PreProcessIfExist/PostProcessIfExist, then
    // PostProcess. Answers the number of records for which Iterate answered true.
    int ForEach(FCIteratorHandler* handler) override;
    // The first record that Match accepts, handed over to the caller, or null.
    __FCBase* FindFirst(FCIteratorHandler* handler) override;
    // A new, empty record object of the browsed class, owned by the caller.
    virtual __FCBaseData* CreateAnObject() = 0;
};

// Browses item-numbered records.
class __FCBrowserNoInciOther : public __FCBrowserBaseData {
public:
    const char* ClassName() const override { return "__FCBrowserNoInciOther"; }
    __FCNoInciOther* CreateAnObject() override = 0;

    // A new object loaded with that item number, owned by the caller, or null.
    __FCNoInciOther* LoadAnElement(std::uint16_t item);
    // Visits the records from that item number on, with no pre- or post-processing calls.
    int ToEndFrom(std::uint16_t item, FCIteratorHandler* handler);
    // The number of records, counted from the first record (item 1, as LoadFirst loads it)
    // by stepping until the host has no next one. Item numbers of these records start at 1,
    // so for measures the count is the number of the document's last measure.
    int GetCount();
};

// Browses the measures of the document.
class FCBrowserMeasures : public __FCBrowserNoInciOther {
public:
    const char* ClassName() const override { return "FCBrowserMeasures"; }
    // A new FCMeasure built with the framework's version.
    __FCNoInciOther* CreateAnObject() override;
};

// Walks a region cell by cell, by staff number from the staff of the first slot to the staff
// of the last; a subclass visits what lies in each cell.
class __FCBrowserRegionBase : public __FCBrowserBase {
public:
    // Answers the number of cells whose visit answered true; stops at the first false.
    int ForEachInRegion(FCIteratorHandler* handler, FCMusicRegion* region);
    // The same over the whole current document.
    int ForEach(FCIteratorHandler* handler) override;
    // Visits the records of one cell that lie inside the region; false ends the whole walk.
    // The cell is lent for the call only.
    virtual bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler,
                                          FCMusicRegion* region) = 0;
};
