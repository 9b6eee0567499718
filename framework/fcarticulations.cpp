// Articulation definitions (main symbol font, automatic positioning side), cell details with
// their incidence stepping, MIDI expressions and their region browser.
#include "framework/fcarticulations.h"

#include <cstring>

#include "framework/fcregion.h"
#include "pdk/finalepdk.h"

namespace {

// Holds the framework's view of three kinds of host data: articulation definitions, details
// attached to a cell, and the MIDI expressions built on those details. Each concrete object keeps
// its record inside itself, and cloning copies that record and points dataBlock at the copy. Cell
// details are walked by setting staff, measure and incidence in the key and loading until a load
// fails. The browser at the end drives that walk for one cell and passes the expressions inside
// the region to a handler.
constexpr std::size_t FontNameSize = 256;

// The side for each 3-bit side code.
constexpr FCArticulationDef::AUTOPOS_SIDES SidesByCode[8] = {
    FCArticulationDef::AUTOPOSSIDE_CODE0, FCArticulationDef::AUTOPOSSIDE_CODE1,
    FCArticulationDef::AUTOPOSSIDE_CODE2, FCArticulationDef::AUTOPOSSIDE_CODE3,
    FCArticulationDef::AUTOPOSSIDE_CODE4, FCArticulationDef::AUTOPOSSIDE_NONE,
    FCArticulationDef::AUTOPOSSIDE_NONE,  FCArticulationDef::AUTOPOSSIDE_NONE,
};

// Key words of a cell detail, by byte offset.
constexpr int StaffWord = 0;
constexpr int MeasureWord = 2;
constexpr int IncidenceWord = 4;

}  // namespace

FCArticulationDef::FCArticulationDef(std::uint32_t objectVersion) : __FCNoInciOther(objectVersion) {}

std::uint32_t FCArticulationDef::Tag() const { return articulation_definition::Tag; }

FCArticulationDef* FCArticulationDef::CreateObject(fxulong objectVersion) {
    return new FCArticulationDef(objectVersion);
}

void FCArticulationDef::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCArticulationDef>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    // The block must be this object's own record; the source's address would dangle once the
    // source is destroyed.
    dataBlock = &record;
    loadedSize = DataSize();
}

void FCArticulationDef::GetMainSymbolFont(char (*name)[256]) const {
    if (!name) return;
    char* text = *name;
    // Emptied before anything else, so the early return below leaves a valid empty string.
    text[0] = '\0';
    if (record.mainSymbolFlags & articulation_definition::MainSymbolHasNoFont) return;
    if (FX_FontNumToName(record.mainSymbolFont, text, FrameworkVersion) == 0) {
        // The host had the array in hand during the failed call, so it is emptied again.
        text[0] = '\0';
        return;
    }
    // The host may fill the whole array without ending the name.
    text[FontNameSize - 1] = '\0';
}

bool FCArticulationDef::IsMainSymbolFont(const char (*name)[256]) const {
    if (!name) return false;
    char own[FontNameSize];
    GetMainSymbolFont(&own);
    // A symbol without a font yields an empty name here, so it matches an empty name and no other.
    // The comparison is case-sensitive.
    return std::strncmp(own, *name, FontNameSize) == 0;
}

FCArticulationDef::AUTOPOS_SIDES FCArticulationDef::GetAutoPosSide() const {
    // This test has to come first because code 0 is a real side: an all-zero record would
    // otherwise answer AUTOPOSSIDE_CODE0 instead of none.
    if (!(record.positioningFlags & articulation_definition::AutomaticPositioning)) return AUTOPOSSIDE_NONE;
    return SidesByCode[record.positioningFlags & articulation_definition::SideCodeBits];
}

__FCCellDetail::__FCCellDetail(std::uint32_t objectVersion) : __FCBaseData(objectVersion) {}

bool __FCCellDetail::LoadFirst() {
    if (!cell) return false;
    // The casts keep the bits of negative numbers, so a staff of -1 is stored as 0xFFFF. The cell
    // is read only here; moving it later has no effect on the walk until LoadFirst is called
    // again.
    _SetKeyWord(StaffWord, static_cast<std::uint16_t>(cell->staff));
    _SetKeyWord(MeasureWord, static_cast<std::uint16_t>(cell->measure));
    _SetKeyWord(IncidenceWord, 0);
    return LoadDataBlock();
}

bool __FCCellDetail::LoadNext() {
    // Staff and measure stay as LoadFirst left them in the key, so LoadFirst must come first. With
    // incidence 2 loaded, this tries 3 and puts 2 back if there is none.
    const std::uint16_t incidence = _GetKeyWord(IncidenceWord);
    _SetKeyWord(IncidenceWord, static_cast<std::uint16_t>(incidence + 1));
    if (LoadDataBlock()) return true;
    _SetKeyWord(IncidenceWord, incidence);
    return false;
}

FCMidiExpression::FCMidiExpression(std::uint32_t objectVersion) : __FCCellDetail(objectVersion) {}

std::uint32_t FCMidiExpression::Tag() const { return midi_expression::Tag; }

FCMidiExpression* FCMidiExpression::CreateObject(fxulong objectVersion) {
    return new FCMidiExpression(objectVersion);
}

void FCMidiExpression::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCMidiExpression>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    // The cell pointer is left as it was, so a clone that has none needs one before LoadFirst can
    // work.
    dataBlock = &record;
    loadedSize = DataSize();
}

__FCBase* FCBrowserMidiExpressions::FindFirst(FCIteratorHandler*) { return nullptr; }

bool FCBrowserMidiExpressions::RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler,
                                                        FCMusicRegion* region) {
    // True means carry on, so a missing handler or region skips the cell without ending the whole
    // walk.
    if (!handler || !region) return true;
    FCMidiExpression expression(FrameworkVersion);
    expression.cell = cell;
    if (!expression.LoadFirst()) return true;
    bool answer = true;
    do {
        // An expression outside the region is passed over rather than ending the loop, because
        // incidence order need not follow position.
        if (region->IsCellPosWithin(cell, expression.GetPosition())) {
            // The next LoadNext refills this same object, so what the handler sees lasts only for
            // the call. If it answers false at the second of three expressions, the third is never
            // loaded.
            answer = handler->Iterate(&expression);
            if (!answer) break;
        }
    } while (expression.LoadNext());
    return answer;
}
