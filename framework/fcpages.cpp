// Page records and the layout requests for a page onward and for the whole score.
#include "framework/fcpages.h"

#include <cstring>

#include "pdk/finalepdk.h"

FCPage::FCPage(std::uint32_t objectVersion) : __FCNoInciOther(objectVersion) {}

std::uint32_t FCPage::Tag() const { return page_record::Tag; }

FCPage* FCPage::CreateObject(fxulong objectVersion) { return new FCPage(objectVersion); }

void FCPage::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCPage>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    // dataBlock must point at this object's own record, not the source's, so that the copy stays
    // valid once the source is gone.
    dataBlock = &record;
    loadedSize = DataSize();
}

bool FCPage::UpdateLayout(bool flag) {
    FX_UpdateLayout(static_cast<std::int16_t>(GetItemNo()), flag ? 1 : 0, FrameworkVersion);
    // The result tells only whether this load worked. Until it has run, record still holds the
    // first system and measure from before the layout.
    return Load(GetItemNo());
}

void FCStaffSystems::UpdateFullLayout() { FX_UpdateLayout(1, 0, FrameworkVersion); }
