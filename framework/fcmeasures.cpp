// Measure record accessors (flag words, barline fields, positioning codes), the measure's key
// signature, loading measures for a region; measure number regions in both record layouts and
// the printed measure number.
#include "framework/fcmeasures.h"

#include <cstdio>
#include <cstring>

#include "framework/fckeysignatures.h"
#include "framework/fcregion.h"
#include "pdk/finalepdk.h"

namespace {

// Key and time signature display each use one bit in auxFlags and one in meFlags. Together the two
// bits give three states: neither set, the meFlags bit set, or the auxFlags bit set.
constexpr std::uint16_t AuxTimeSigState2 = 0x0010;
constexpr std::uint16_t AuxKeySigState2 = 0x0020;
// Belongs to auxFlags. MeKeySigState1 has the same value but is a bit of meFlags, so a mask must
// be used with its own word.
constexpr std::uint16_t AuxShowFullNames = 0x0800;
// These three bits form one code and are replaced together, not switched one by one.
constexpr std::uint16_t AuxPositioningBits = 0x0007;
constexpr std::uint16_t MeTimeSigState1 = 0x0400;
constexpr std::uint16_t MeKeySigState1 = 0x0800;

// Hosts up to this version have no show-full-names bit.
constexpr std::uint32_t LastVersionWithoutFullNames = 0x0FFFFFFF;

// Positioning mode 0, 1, 2 as stored.
constexpr std::uint16_t PositioningCodes[3] = {4, 0, 6};

}  // namespace

FCMeasure::FCMeasure(std::uint32_t objectVersion) : __FCNoInciOther(objectVersion) {}

// ownedRecord is the key signature object GetKeySignature creates; it is null if that was never
// needed, and deleting null does nothing.
FCMeasure::~FCMeasure() { delete ownedRecord; }

std::uint32_t FCMeasure::Tag() const { return measure_record::Tag; }

FCMeasure* FCMeasure::CreateObject(fxulong objectVersion) { return new FCMeasure(objectVersion); }

// Only the record is copied. The key signature object stays with the source and the clone makes
// its own on demand, so no two measures delete the same one.
void FCMeasure::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCMeasure>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    dataBlock = &record;
    loadedSize = DataSize();
}

void FCMeasure::_SetAuxFlag(std::uint16_t mask, bool on) { Set16BitFlag(&record.auxFlags, mask, on); }

void FCMeasure::_SetMeFlag(std::uint16_t mask, bool on) { Set16BitFlag(&record.meFlags, mask, on); }

void FCMeasure::_SetNewFlag(std::uint16_t mask, bool on) { Set16BitFlag(&record.newFlags, mask, on); }

// Both bits are written for each state, so no bit of the former state survives. A value outside
// the three states changes nothing.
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

// The auxFlags bit is tested first, so a record with both bits set reads as state 2.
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

// Checks the style and converts it to its stored code. A style out of range gives false, on which
// _SetStyleField leaves the word as it was.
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

// The four bits can hold 0 to 15, but only 0 to 6 are styles; 7 to 15 read as style 0. For 0x0A3F
// the result is style 3.
FCMeasure::BARLINE_STYLES FCMeasure::_GetStyleField(std::uint16_t word) {
    const int code = (word >> 4) & 0x0F;
    return code <= BARLINESTYLE_6 ? static_cast<BARLINE_STYLES>(code) : BARLINESTYLE_0;
}

// The style shares meFlags with the display bits 0x0400 and 0x0800, which lie outside bits 4-7 and
// so are kept.
void FCMeasure::SetBarline(BARLINE_STYLES style) { _SetStyleField(&record.meFlags, style); }

FCMeasure::BARLINE_STYLES FCMeasure::GetBarline() const { return _GetStyleField(record.meFlags); }

// The left barline uses the same bit positions as SetBarline, but in newFlags.
void FCMeasure::SetLeftBarline(BARLINE_STYLES style) { _SetStyleField(&record.newFlags, style); }

FCMeasure::BARLINE_STYLES FCMeasure::GetLeftBarline() const { return _GetStyleField(record.newFlags); }

// On a host without the bit the call does nothing, and the getter answers false whatever the
// record holds there.
void FCMeasure::SetShowFullNames(bool on) {
    if (RunningFinaleVersion > LastVersionWithoutFullNames) _SetAuxFlag(AuxShowFullNames, on);
}

bool FCMeasure::GetShowFullNames() const {
    return RunningFinaleVersion > LastVersionWithoutFullNames && (record.auxFlags & AuxShowFullNames) != 0;
}

// The range check also guards the table index. With auxFlags 0x0825, mode 2 clears the code 5 and
// stores 6, which gives 0x0826.
void FCMeasure::SetPositioningNotesMode(POSITIONING_MODES mode) {
    if (mode < POSITIONINGMODE_0 || mode > POSITIONINGMODE_2) return;
    record.auxFlags =
        static_cast<std::uint16_t>((record.auxFlags & ~AuxPositioningBits) | PositioningCodes[mode]);
}

// Only codes 4 and 0 have a mode of their own; every other code reads as mode 2. A code such as 5
// therefore becomes 6 if the mode is read and set again.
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

// Hands out one object that the measure owns and reuses, so the caller must not delete it or use
// it after the measure is gone. Each call refreshes it from the record, which replaces whatever
// was put in its keyValue; changes to the object do not reach the record.
FCKeySignature* FCMeasure::GetKeySignature() {
    if (loadedSize <= 0) return nullptr;
    if (!ownedRecord) ownedRecord = new FCKeySignature(FrameworkVersion);
    ownedRecord->keyValue = record.keySignature;
    return ownedRecord;
}

__FCBaseData* FCMeasure::CreateBeatChart(bool) { return nullptr; }

FCMeasure* FCMeasures::CreateElement(fxulong elementVersion) { return new FCMeasure(elementVersion); }

// Old elements go before the region is checked, so a null region leaves the collection empty, as
// does a region whose start lies after its end.
void FCMeasures::LoadRegion(FCMusicRegion* region, fxulong elementVersion) {
    _FreeElements();
    count = 0;
    if (!region) return;
    FCMeasure* work = CreateElement(elementVersion);
    for (int measure = region->startMeasure; measure <= region->endMeasure; ++measure) {
        // A measure that cannot be loaded is left out and the loop goes on to the next number. A
        // clone is stored because the work object is loaded again on the next pass.
        if (work->Load(static_cast<std::uint16_t>(measure))) Add(work->CreateClone());
    }
    delete work;
}

// Where the fields of the measure number region record sit in each layout.
struct FCMeasureNumberRegion::Layout {
    // Also what DataSize reports, and so how many bytes are exchanged with the host.
    std::size_t size;
    std::size_t blockOffset;  // within the object's storage
    std::size_t startMeasure;
    // Holds the first measure after the region, not its last one.
    std::size_t endLimit;
    // Holds what is added to a measure's number to get the printed one, so 0 means start number 1.
    std::size_t numberOffset;
    std::size_t prefix;
    // The text field runs from here to the end of the record, which is how SuffixRoom measures it.
    std::size_t suffix;
};

namespace {

// Hosts from this version on keep regions in the 196-byte layout.
constexpr std::uint32_t FirstVersionWithLongRegions = 0x0F000000;

// Taken from the long record and used by PrefixRoom for both layouts.
constexpr std::size_t PrefixBytes = sizeof(MeasureNumberRegionRecord::prefix);

// Characters of a signed 32-bit number with its sign: -2147483648.
constexpr int LongestNumber = 11;

// Characters up to the first NUL, but at most `room`.
int BoundedLength(const char* text, int room) {
    // Looks at no more than `room` bytes, so a field without a NUL is not read past its end. With
    // room 5, "ab" gives 2 and five characters without a NUL give 5.
    const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(room));
    return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : room;
}

}  // namespace

FCMeasureNumberRegion::FCMeasureNumberRegion(std::uint32_t objectVersion) : __FCNoInciOther(objectVersion) {}

// The choice follows the running host's version on every call and is not stored in the object. The
// order of the table must match the index below: the long layout first, the 88 one second.
const FCMeasureNumberRegion::Layout& FCMeasureNumberRegion::_LayoutInForce() {
    static constexpr Layout layouts[2] = {
        {sizeof(MeasureNumberRegionRecord), 0, offsetof(MeasureNumberRegionRecord, startMeasure),
         offsetof(MeasureNumberRegionRecord, endLimit), offsetof(MeasureNumberRegionRecord, numberOffset),
         offsetof(MeasureNumberRegionRecord, prefix), offsetof(MeasureNumberRegionRecord, suffix)},
        {sizeof(MeasureNumberRegionRecord88), BlockBytes + 1,
         offsetof(MeasureNumberRegionRecord88, startMeasure), offsetof(MeasureNumberRegionRecord88, endLimit),
         offsetof(MeasureNumberRegionRecord88, numberOffset), offsetof(MeasureNumberRegionRecord88, prefix),
         offsetof(MeasureNumberRegionRecord88, suffix)},
    };
    return layouts[RunningFinaleVersion >= FirstVersionWithLongRegions ? 0 : 1];
}

// Each layout has its own stretch of the storage, so the address tells which layout a block
// belongs to. _HoldsLayoutInForce relies on that.
std::uint8_t* FCMeasureNumberRegion::_Block() { return storage + _LayoutInForce().blockOffset; }

const std::uint8_t* FCMeasureNumberRegion::_Block() const { return storage + _LayoutInForce().blockOffset; }

// Copies the word out bytewise, since a block may start at an address that is not aligned for a
// 16-bit read.
std::int16_t FCMeasureNumberRegion::_GetWord(std::size_t offset) const {
    std::int16_t value = 0;
    std::memcpy(&value, _Block() + offset, sizeof value);
    return value;
}

void FCMeasureNumberRegion::_SetWord(std::size_t offset, std::int16_t value) {
    std::memcpy(_Block() + offset, &value, sizeof value);
}

// Moves an existing data block to the layout in force. A null pointer stays null, so an object
// without data does not pass for a filled one.
void FCMeasureNumberRegion::_UseBlockInForce() {
    if (dataBlock) dataBlock = _Block();
}

// Compares addresses, not contents. A null data block never equals the block's address, so an
// object without data answers false.
bool FCMeasureNumberRegion::_HoldsLayoutInForce() const { return dataBlock == _Block(); }

std::uint32_t FCMeasureNumberRegion::Tag() const { return measure_number_region::Tag; }

std::int32_t FCMeasureNumberRegion::DataSize() { return static_cast<std::int32_t>(_LayoutInForce().size); }

void* FCMeasureNumberRegion::Allocate() { return _Block(); }

FCMeasureNumberRegion* FCMeasureNumberRegion::CreateObject(fxulong objectVersion) {
    return new FCMeasureNumberRegion(objectVersion);
}

// Copies only the block of the layout in force. The clone's data block then points there, so Save
// accepts it as long as that layout stays in force.
void FCMeasureNumberRegion::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCMeasureNumberRegion>(source);
    if (!other) return;
    std::memcpy(_Block(), other->_Block(), _LayoutInForce().size);
    dataBlock = _Block();
    loadedSize = DataSize();
}

// The switch has to come before the load: otherwise the data block could still point at the other
// layout's stretch while DataSize gives the size of this one.
bool FCMeasureNumberRegion::Load(std::uint16_t item) {
    _UseBlockInForce();
    return __FCNoInciOther::Load(item);
}

bool FCMeasureNumberRegion::LoadNext() {
    _UseBlockInForce();
    return __FCNoInciOther::LoadNext();
}

// Data filled under one layout is not written under the other, where offsets and size differ. In
// that case, or without data, the answer is false and the base class is not called.
bool FCMeasureNumberRegion::Save() { return _HoldsLayoutInForce() && __FCNoInciOther::Save(); }

bool FCMeasureNumberRegion::SaveNew() { return _HoldsLayoutInForce() && __FCNoInciOther::SaveNew(); }

std::int16_t FCMeasureNumberRegion::GetStartMeasure() const {
    return _GetWord(_LayoutInForce().startMeasure);
}

void FCMeasureNumberRegion::SetStartMeasure(std::int16_t measure) {
    _SetWord(_LayoutInForce().startMeasure, measure);
}

// Turns the stored limit back into the last measure: a stored 9 means the region ends with measure
// 8.
std::int16_t FCMeasureNumberRegion::GetEndMeasure() const {
    return static_cast<std::int16_t>(_GetWord(_LayoutInForce().endLimit) - 1);
}

// Measure 8 is stored as 9. The narrowing casts here and in the getter undo each other at the top
// of the range: 32767 is stored as -32768 and reads back as 32767.
void FCMeasureNumberRegion::SetEndMeasure(std::int16_t measure) {
    _SetWord(_LayoutInForce().endLimit, static_cast<std::int16_t>(measure + 1));
}

std::int16_t FCMeasureNumberRegion::GetStartNumber() const {
    return static_cast<std::int16_t>(_GetWord(_LayoutInForce().numberOffset) + 1);
}

// Stores the number less one, so start number 1 becomes offset 0 and start number 5 becomes 4.
void FCMeasureNumberRegion::SetStartNumber(std::int16_t number) {
    _SetWord(_LayoutInForce().numberOffset, static_cast<std::int16_t>(number - 1));
}

// Points into the object's own storage, so the text changes with the next load and ends with the
// object. It may lack a closing NUL and should be read with PrefixRoom as the limit.
const char* FCMeasureNumberRegion::GetPrefix() const {
    return reinterpret_cast<const char*>(_Block() + _LayoutInForce().prefix);
}

const char* FCMeasureNumberRegion::GetSuffix() const {
    return reinterpret_cast<const char*>(_Block() + _LayoutInForce().suffix);
}

int FCMeasureNumberRegion::PrefixRoom() { return static_cast<int>(PrefixBytes - 1); }

// The characters between the suffix offset and the end of the record, less one for the NUL. The
// result depends on the layout in force.
int FCMeasureNumberRegion::SuffixRoom() {
    const Layout& layout = _LayoutInForce();
    return static_cast<int>(layout.size - layout.suffix - 1);
}

// Both ends count as inside. A region whose end lies before its start contains no measure.
bool FCMeasureNumberRegion::ContainsMeasure(std::int16_t measure) const {
    return GetStartMeasure() <= measure && measure <= GetEndMeasure();
}

FCMeasureNumberRegion* FCMeasureNumberRegions::CreateElement(fxulong elementVersion) {
    return new FCMeasureNumberRegion(elementVersion);
}

// The first region in collection order that contains the measure decides, even if later ones
// contain it too. The start number is the one measure 1 would get: start number 5 prints measure
// 10 as 5 + 10 - 1 = 14, wherever the region begins. Without a matching region `out` is not
// written.
int FCMeasureNumberRegions::CalcMeasureNumber(int measure, char* out) {
    for (int index = 0; index < count; ++index) {
        auto* region = dynamic_cast<FCMeasureNumberRegion*>(GetItemAt(index));
        if (!region || !region->ContainsMeasure(static_cast<std::int16_t>(measure))) continue;
        // 32-bit arithmetic that wraps at the ends of the range instead of overflowing.
        const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(region->GetStartNumber()) +
                                                      static_cast<std::uint32_t>(measure) - 1u);
        // Each text is cut to what its field holds, also when the host stored it without a
        // NUL, so the printed text never needs more room than documented.
        const int prefixLength = BoundedLength(region->GetPrefix(), FCMeasureNumberRegion::PrefixRoom());
        const int suffixLength = BoundedLength(region->GetSuffix(), FCMeasureNumberRegion::SuffixRoom());
        // The most the text can take, with the closing NUL. The caller's buffer must have at least
        // this many characters, as snprintf is given this size and cannot know the real one.
        const int room =
            FCMeasureNumberRegion::PrefixRoom() + LongestNumber + FCMeasureNumberRegion::SuffixRoom() + 1;
        // The precisions stop the reading of prefix and suffix at the lengths found above, so
        // neither text needs a NUL.
        std::snprintf(out, static_cast<std::size_t>(room), "%.*s%d%.*s", prefixLength, region->GetPrefix(),
                      number, suffixLength, region->GetSuffix());
        return index;
    }
    return -1;
}
