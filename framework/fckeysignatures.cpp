// Key signature arithmetic: sharps, flats and the letter of the key's root.
#include "framework/fckeysignatures.h"

namespace {

// Root letter indexes by number of sharps (or 7 minus the number of flats, modulo 7); entry 7
// repeats entry 0 and serves 7, 14, ... flats.
constexpr std::int16_t MajorRoots[8] = {2, 6, 3, 0, 4, 1, 5, 2};
// Minor roots lie two letters below the major ones: no accidentals give 0 (A), and three flats
// read entry 7 - 3 = 4, which is 2 (C).
constexpr std::int16_t MinorRoots[8] = {0, 4, 1, 5, 2, 6, 3, 0};

}  // namespace

FCKeySignature* FCKeySignature::CreateObject(fxulong objectVersion) {
    return new FCKeySignature(objectVersion);
}

void FCKeySignature::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCKeySignature>(source);
    if (!other) return;
    keyValue = other->keyValue;
    dataBlock = &keyValue;
    loadedSize = DataSize();
}

// The unsigned reading matters: a negative keyValue such as -1 becomes 65535 and is rejected,
// where a signed comparison would accept it.
bool FCKeySignature::_IsStandard() const {
    return static_cast<std::uint16_t>(keyValue) < key_signature::FirstNonstandard;
}

// The cast to a signed byte turns the low byte into a count: 0xFD becomes -3, three flats.
std::int8_t FCKeySignature::_Accidentals() const {
    return static_cast<std::int8_t>(static_cast<std::uint16_t>(keyValue) & key_signature::FifthsBits);
}

bool FCKeySignature::_IsMinor() const {
    return (static_cast<std::uint16_t>(keyValue) >> key_signature::ModeShift) == key_signature::MinorMode;
}

std::int16_t FCKeySignature::CalcSharps() const {
    if (!_IsStandard()) return -1;
    const std::int8_t accidentals = _Accidentals();
    return static_cast<std::int16_t>(accidentals > 0 ? accidentals : 0);
}

// The result is wider than the count, so even -128 can be negated without overflow.
std::int16_t FCKeySignature::CalcFlats() const {
    if (!_IsStandard()) return -1;
    const std::int8_t accidentals = _Accidentals();
    return static_cast<std::int16_t>(accidentals < 0 ? -accidentals : 0);
}

// One flat in major reads entry 6, which is 5 (F). Seven flats leave remainder 0 and read entry 7,
// the repeated first root.
std::int16_t FCKeySignature::CalcScaleRootIndex() const {
    if (!_IsStandard()) return -1;
    const std::int16_t* roots = _IsMinor() ? MinorRoots : MajorRoots;
    const int sharps = CalcSharps();
    const int flats = CalcFlats();
    if (flats != 0) return roots[7 - flats % 7];
    return roots[sharps % 7];
}
