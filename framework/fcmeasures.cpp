// Measure record accessors (flag words, barline fields, positioning codes), the measure's key
// signature, and loading measures for a region.
#include "fcmeasures.h"

#include <cstring>

#include "fckeysignatures.h"
#include "fcregion.h"
#include "finalepdk.h"

namespace {

constexpr std::uint32_t MeasureTag = FXTag('S', 'O', 'M', 'S');

constexpr std::uint16_t AuxTimeSigState2 = 0x0010;
constexpr std::uint16_t AuxKeySigState2 = 0x0020;
constexpr std::uint16_t AuxShowFullNames = 0x0800;
constexpr std::uint16_t AuxPositioningBits = 0x0007;
constexpr std::uint16_t MeTimeSigState1 = 0x0400;
constexpr std::uint16_t MeKeySigState1 = 0x0800;

// Hosts up to this version have no show-full-names bit.
constexpr std::uint32_t LastVersionWithoutFullNames = 0x0FFFFFFF;

// Positioning mode 0, 1, 2 as stored.
constexpr std::uint16_t PositioningCodes[3] = {4, 0, 6};

}  // namespace

FCMeasure::FCMeasure(std::uint32_t objectVersion) : __FCNoInciOther(objectVersion) {}

FCMeasure::~FCMeasure() { delete ownedRecord; }

std::uint32_t FCMeasure::Tag() const { return MeasureTag; }

FCMeasure* FCMeasure::CreateObject(std::uint32_t objectVersion) { return new FCMeasure(objectVersion); }

void FCMeasure::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = dynamic_cast<FCMeasure*>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    dataBlock = &record;
    loadedSize = DataSize();
}

void FCMeasure::_SetAuxFlag(std::uint16_t mask, bool on) { Set16BitFlag(&record.auxFlags, mask, on); }

void FCMeasure::_SetMeFlag(std::uint16_t mask, bool on) { Set16BitFlag(&record.meFlags, mask, on); }

void FCMeasure::_SetNewFlag(std::uint16_t mask, bool on) { Set16BitFlag(&record.newFlags, mask, on); }

void FCMeasure::_SetDisplay(DISPLAY_STATES state, std::uint16_t auxMask, std::uint16_t meMask) {
    switch (state) {
        case DISPLAYSTATE_0:
            _SetAuxFlag(auxMask, false);
            _SetMeFlag(meMask, false);
            break;
        case DISPLAYSTATE_1:
            _SetAuxFlag(auxMask, false);
            _SetMeFlag(meMask, true);
            break;
        case DISPLAYSTATE_2:
            _SetAuxFlag(auxMask, true);
            _SetMeFlag(meMask, false);
            break;
        default:
            break;
    }
}

FCMeasure::DISPLAY_STATES FCMeasure::_GetDisplay(std::uint16_t auxMask, std::uint16_t meMask) const {
    if (record.auxFlags & auxMask) return DISPLAYSTATE_2;
    if (record.meFlags & meMask) return DISPLAYSTATE_1;
    return DISPLAYSTATE_0;
}

void FCMeasure::SetKeySignatureDisplay(DISPLAY_STATES state) {
    _SetDisplay(state, AuxKeySigState2, MeKeySigState1);
}

FCMeasure::DISPLAY_STATES FCMeasure::GetKeySignatureDisplay() const {
    return _GetDisplay(AuxKeySigState2, MeKeySigState1);
}

void FCMeasure::SetTimeSignatureDisplay(DISPLAY_STATES state) {
    _SetDisplay(state, AuxTimeSigState2, MeTimeSigState1);
}

FCMeasure::DISPLAY_STATES FCMeasure::GetTimeSignatureDisplay() const {
    return _GetDisplay(AuxTimeSigState2, MeTimeSigState1);
}

bool FCMeasure::_GetBarlineMask(BARLINE_STYLES style, std::uint16_t* code) const {
    if (style < BARLINESTYLE_0 || style > BARLINESTYLE_6) {
        *code = 0;
        return false;
    }
    *code = static_cast<std::uint16_t>(style);
    return true;
}

// Bits 4-7 of the word hold the style: 0x0A5F with style 3 becomes 0x0A3F.
void FCMeasure::_SetStyleField(std::uint16_t* word, BARLINE_STYLES style) {
    std::uint16_t code = 0;
    if (!_GetBarlineMask(style, &code)) return;
    *word = static_cast<std::uint16_t>((*word & 0xFF0F) | (code << 4));
}

FCMeasure::BARLINE_STYLES FCMeasure::_GetStyleField(std::uint16_t word) {
    const int code = (word >> 4) & 0x0F;
    return code <= BARLINESTYLE_6 ? static_cast<BARLINE_STYLES>(code) : BARLINESTYLE_0;
}

void FCMeasure::SetBarline(BARLINE_STYLES style) { _SetStyleField(&record.meFlags, style); }

FCMeasure::BARLINE_STYLES FCMeasure::GetBarline() const { return _GetStyleField(record.meFlags); }

void FCMeasure::SetLeftBarline(BARLINE_STYLES style) { _SetStyleField(&record.newFlags, style); }

FCMeasure::BARLINE_STYLES FCMeasure::GetLeftBarline() const { return _GetStyleField(record.newFlags); }

void FCMeasure::SetShowFullNames(bool on) {
    if (RunningFinaleVersion > LastVersionWithoutFullNames) _SetAuxFlag(AuxShowFullNames, on);
}

bool FCMeasure::GetShowFullNames() const {
    return RunningFinaleVersion > LastVersionWithoutFullNames && (record.auxFlags & AuxShowFullNames) != 0;
}

void FCMeasure::SetPositioningNotesMode(POSITIONING_MODES mode) {
    if (mode < POSITIONINGMODE_0 || mode > POSITIONINGMODE_2) return;
    record.auxFlags =
        static_cast<std::uint16_t>((record.auxFlags & ~AuxPositioningBits) | PositioningCodes[mode]);
}

FCMeasure::POSITIONING_MODES FCMeasure::GetPositioningNotesMode() const {
    switch (record.auxFlags & AuxPositioningBits) {
        case 4:
            return POSITIONINGMODE_0;
        case 0:
            return POSITIONINGMODE_1;
        default:
            return POSITIONINGMODE_2;
    }
}

FCKeySignature* FCMeasure::GetKeySignature() {
    if (loadedSize <= 0) return nullptr;
    if (!ownedRecord) ownedRecord = new FCKeySignature(FrameworkVersion);
    ownedRecord->keyValue = record.keySignature;
    return ownedRecord;
}

__FCBaseData* FCMeasure::CreateBeatChart(bool) { return nullptr; }

FCMeasure* FCMeasures::CreateElement(std::uint32_t elementVersion) { return new FCMeasure(elementVersion); }

void FCMeasures::LoadRegion(FCMusicRegion* region, std::uint32_t elementVersion) {
    _FreeElements();
    count = 0;
    if (!region) return;
    FCMeasure* work = CreateElement(elementVersion);
    for (int measure = region->startMeasure; measure <= region->endMeasure; ++measure) {
        if (work->Load(static_cast<std::uint16_t>(measure))) Add(work->CreateClone());
    }
    delete work;
}
