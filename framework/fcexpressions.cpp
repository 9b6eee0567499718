// Expression and staff list records, the visibility of an expression on a staff, and loading
// the expressions of a cell.
#include "framework/fcexpressions.h"

#include <cstring>
#include <limits>

#include "framework/fcregion.h"
#include "framework/fctexts.h"
#include "pdk/finalepdk.h"

namespace {

// The tags of the entries of the four kinds of staff list, modes 0 to 3.
constexpr std::uint32_t StaffListTags[] = {
    FXTag('o', 't', 'D', 'C'),
    FXTag('o', 't', 'd', 'c'),
    FXTag('o', 't', 'I', 'O'),
    FXTag('o', 't', 'i', 'o'),
};

}  // namespace

FCStaffListElement::FCStaffListElement(std::uint32_t objectVersion) : __FCInciOther(objectVersion) {}

// A list's SetMode puts the tag of its kind into customTag; without one the element falls back to
// the first table entry.
std::uint32_t FCStaffListElement::Tag() const { return customTag != 0 ? customTag : StaffListTags[0]; }

FCStaffListElement* FCStaffListElement::CreateObject(fxulong objectVersion) {
    return new FCStaffListElement(objectVersion);
}

// The clone's data block is pointed at its own record, so the clone stays usable after the source
// is gone.
void FCStaffListElement::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCStaffListElement>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    dataBlock = &record;
    loadedSize = DataSize();
}

// The range check keeps the mode inside the four-entry table: mode 2 gives 'otIO', mode 4 gives 0.
std::uint32_t FCStaffListElement::GetModeTag(STAFFLIST_MODES mode) {
    return mode >= STAFFLISTMODE_DC && mode <= STAFFLISTMODE_IO_LOWERCASE ? StaffListTags[mode] : 0;
}

FCStaffListElement* FCStaffListElements::CreateElement(fxulong elementVersion) {
    return new FCStaffListElement(elementVersion);
}

FCExpression::FCExpression(std::uint32_t objectVersion) : __FCInciOther(objectVersion) {}

std::uint32_t FCExpression::Tag() const { return expression_record::Tag; }

FCExpression* FCExpression::CreateObject(fxulong objectVersion) { return new FCExpression(objectVersion); }

void FCExpression::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCExpression>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    dataBlock = &record;
    loadedSize = DataSize();
}

bool FCExpression::GetNonTextFlag() const {
    return (record.flags & expression_record::NotTextExpression) != 0;
}

FCTextExpressionDef* FCExpression::CreateTextExpressionDef() {
    if (GetNonTextFlag()) return nullptr;
    auto* definition = new FCTextExpressionDef(FrameworkVersion);
    definition->Load(record.definitionNumber);
    return definition;
}

// The staff list is loaded anew on each call and dropped on return. The cheap answers come first,
// because LoadAllInCell asks this for every expression of the measure.
bool FCExpression::IsVisibleOnStaff(std::int16_t staff, FCStaffListElement::STAFFLIST_MODES mode) {
    if (staff == record.staff) return true;
    if (record.staffListNumber == 0) return false;
    FCStaffListElements list;
    // The mode has to be set before the load, as it chooses the tag the entries are read under.
    list.SetMode(mode);
    list.LoadAllForItem(record.staffListNumber, FrameworkVersion);
    for (int index = 0; index < list.count; ++index) {
        auto* element = static_cast<FCStaffListElement*>(list.GetItemAt(index));
        if (element && element->GetStaff() == staff) return true;
    }
    return false;
}

FCExpression* FCExpressions::CreateElement(fxulong elementVersion) {
    return new FCExpression(elementVersion);
}

// For a cell in measure 5, staff 3, take expressions at incidences 0 (staff 3), 1 (staff 1, no
// list) and 2 (staff 1, with a list naming staff 3). The collection receives 0 and 2.
void FCExpressions::LoadAllInCell(FCCell* cell, FCStaffListElement::STAFFLIST_MODES mode,
                                  fxulong elementVersion) {
    _FreeElements();
    count = 0;
    if (!cell) return;
    FCExpression* work = CreateElement(elementVersion);
    work->customTag = customTag;
    const auto measure = static_cast<std::uint16_t>(cell->measure);
    const auto staff = static_cast<std::int16_t>(cell->staff);
    // An int counter can pass 32767 and end the loop, which a 16-bit one could not.
    for (int inci = 0; inci <= std::numeric_limits<std::int16_t>::max(); ++inci) {
        // The first missing incidence ends the search, as the places are numbered from 0 without a
        // break.
        if (!work->Load(measure, static_cast<std::int16_t>(inci))) break;
        // A clone is stored because the next load overwrites the work object.
        if (work->IsVisibleOnStaff(staff, mode)) Add(work->CreateClone());
    }
    delete work;
}
