// Page records, and the requests that have the host lay out pages and staff systems again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fcbase.h"
#include "framework/fccollections.h"

// The host's page record, tag 'SOPG', 28 bytes, as far as the framework reads it; the reserved
// bytes are the host's and travel through load, clone and save unchanged.
struct PageRecord {
    std::uint8_t hostReserved1[8];
    // Number of the first staff system on the page (systems count from 1 through the score).
    std::int16_t firstSystem;
    // Number of the first measure on the page.
    std::int16_t firstMeasure;
    std::uint8_t hostReserved2[16];
};

static_assert(sizeof(PageRecord) == page_record::Size, "the page record is 28 bytes");
static_assert(offsetof(PageRecord, firstSystem) == page_record::FirstSystem &&
                  offsetof(PageRecord, firstMeasure) == page_record::FirstMeasure,
              "page record field offsets");

// One page of the score, keyed by the page number (from 1). The host writes the page's
// fields when it lays the score out; UpdateLayout asks it to and reads the page again. The
// record lives inside the object and starts all zero.
class FCPage : public __FCNoInciOther {
public:
    explicit FCPage(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCPage"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(PageRecord)); }
    void* Allocate() override { return &record; }
    FCPage* CreateObject(fxulong objectVersion) override;
    // Copies the source page's 28 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;

    std::int16_t GetFirstSystem() const { return record.firstSystem; }
    std::int16_t GetFirstMeasure() const { return record.firstMeasure; }

    // Has the host lay the score out again from this page on (FX_UpdateLayout with the page
    // number and the flag as 0 or 1), then loads this page again; answers that load.
    bool UpdateLayout(bool flag);

private:
    PageRecord record{};
};

// The staff systems of the score. This framework has no staff system records, so the
// collection stays empty; it owns whatever is added to it.
class FCStaffSystems : public __FCCollection {
public:
    const char* ClassName() const override { return "FCStaffSystems"; }

    // Has the host lay out the whole score again: FX_UpdateLayout for page 1 with flag 0.
    void UpdateFullLayout();
};

// The staff lists of the staff systems. This framework loads none of them; the collection
// owns whatever is added to it.
class FCStaffListIncis : public __FCCollection {
public:
    const char* ClassName() const override { return "FCStaffListIncis"; }

    // Loads nothing and changes nothing: always false.
    bool LoadAllSystems() { return false; }
};
