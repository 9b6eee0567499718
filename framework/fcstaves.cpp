// Staff and clef definition records: transposition fields and the staff's full name.
#include "framework/fcstaves.h"

#include <cstring>

#include "framework/fcstrings.h"
#include "framework/fctexts.h"
#include "pdk/finalepdk.h"

namespace {

// The signed field of `width` bits at `shift`: its unsigned value, minus 2^width when its top
// bit is set. Bits 6-11 of 0x0FFF give -1.
int SignedField(std::uint16_t word, int shift, int width) {
    // The word is unsigned, so the shift brings in zeros and the mask leaves a value from 0 to
    // 2^width - 1. Eight bits holding 0xFB read 251, whose top bit is set, and give 251 - 256 =
    // -5.
    const int value = (word >> shift) & ((1 << width) - 1);
    return (value & (1 << (width - 1))) ? value - (1 << width) : value;
}

}  // namespace

FCStaff::FCStaff(std::uint32_t objectVersion) : __FCNoInciOther(objectVersion) {}

std::uint32_t FCStaff::Tag() const { return staff_record::Tag; }

FCStaff* FCStaff::CreateObject(fxulong objectVersion) { return new FCStaff(objectVersion); }

void FCStaff::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCStaff>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    dataBlock = &record;
    loadedSize = DataSize();
}

int FCStaff::GetTransposeInterval() const {
    const std::uint16_t word = record.transposition;
    // The flag selects one of two layouts of the same low twelve bits. If these hold 0x1FC, the
    // narrow layout reads interval 7 and alteration -4, the wide one interval -4 and alteration 1.
    return (word & staff_record::TranspositionWideInterval) ? SignedField(word, 0, 8)
                                                            : SignedField(word, 6, 6);
}

int FCStaff::GetTransposeAlteration() const {
    const std::uint16_t word = record.transposition;
    // This must test the same flag as GetTransposeInterval, since the fields of the two layouts
    // overlap.
    return (word & staff_record::TranspositionWideInterval) ? SignedField(word, 8, 4)
                                                            : SignedField(word, 0, 6);
}

FCString* FCStaff::CreateFullNameString() {
    FCTextBlock textBlock(FrameworkVersion);
    // The staff record holds the number of a text block, not the name itself, so each call loads
    // that block anew.
    textBlock.Load(record.fullNameTextBlock);
    return textBlock.CreateRawTextString();
}

FCClefDef::FCClefDef(std::uint32_t objectVersion) : __FCGlobals(objectVersion) {}

std::uint32_t FCClefDef::Tag() const { return clef_definition::Tag; }

FCClefDef* FCClefDef::CreateObject(fxulong objectVersion) { return new FCClefDef(objectVersion); }

void FCClefDef::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCClefDef>(source);
    // Without a source to copy from, the object keeps the record it had.
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    dataBlock = &record;
    loadedSize = DataSize();
}
