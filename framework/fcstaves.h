// Staff records with their transposition and full name, and clef definitions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fcbase.h"

class FCString;

// The host's staff record, 114 bytes, as far as the framework reads it; the reserved bytes
// are the host's and travel through load, clone and save unchanged.
struct StaffRecord {
    std::uint8_t hostReserved1[20];
    std::uint16_t transposition;
    std::uint8_t hostReserved2[8];
    std::uint16_t fullNameTextBlock;
    std::uint8_t hostReserved3[82];
};

static_assert(sizeof(StaffRecord) == staff_record::Size, "the staff record is 114 bytes");
static_assert(offsetof(StaffRecord, transposition) == staff_record::Transposition &&
                  offsetof(StaffRecord, fullNameTextBlock) == staff_record::FullNameTextBlock,
              "staff record field offsets");

// One staff record, keyed by the staff number. The record lives inside the object and starts
// all zero; derived staff records (the staff as it applies at one entry) share its layout.
// CreateFullNameString hands a new FCString to the caller, who owns it.
class FCStaff : public __FCNoInciOther {
public:
    explicit FCStaff(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCStaff"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(StaffRecord)); }
    void* Allocate() override { return &record; }
    FCStaff* CreateObject(fxulong objectVersion) override;
    // Copies the source staff's 114 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;

    // The transposition word packs an interval and an alteration in one of two ways. With bit
    // 0x2000 set, bits 0-7 hold the interval (signed 8-bit) and bits 8-11 the alteration
    // (signed 4-bit): 0x2F01 is interval 1, alteration -1. Otherwise bits 6-11 hold the
    // interval and bits 0-5 the alteration, both signed 6-bit: 0x0042 is 1 and 2. Bits 12, 14
    // and 15 take no part.
    int GetTransposeInterval() const;
    int GetTransposeAlteration() const;

    // The text of the staff's full-name text block; empty when the block or its raw text
    // cannot be loaded.
    FCString* CreateFullNameString();

protected:
    StaffRecord record{};
};

// The host's clef definition record, 18 bytes, as far as the framework reads it.
struct ClefDefRecord {
    std::int16_t clefOffset;
    std::uint8_t hostReserved[16];
};

static_assert(sizeof(ClefDefRecord) == clef_definition::Size, "the clef definition record is 18 bytes");

// One clef definition, a global record numbered by the clef index. The record lives inside
// the object and starts all zero, so a clef that fails to load reads as offset 0.
class FCClefDef : public __FCGlobals {
public:
    explicit FCClefDef(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCClefDef"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(ClefDefRecord)); }
    void* Allocate() override { return &record; }
    FCClefDef* CreateObject(fxulong objectVersion) override;
    // Copies the source definition's 18 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;

    // Displacement offset of the clef, added to a note's displacement.
    std::int16_t GetClefOffset() const { return record.clefOffset; }

private:
    ClefDefRecord record{};
};
