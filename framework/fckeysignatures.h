// Key signatures: one key signature value and the counts of sharps and flats and the root
// letter worked out from it.
#pragma once

#include <cstdint>

#include "framework/fcbase.h"

// One key signature value. Not a host record: its tag is 0 and it is never loaded; its owner
// sets keyValue (a measure copies it from its record). The 2-byte block is keyValue itself,
// inside the object.
//
// keyValue: the low byte, signed, counts sharps (positive) or flats (negative); the high byte
// is the mode, 0 major and 1 minor. Read as unsigned 16-bit, a value of 512 or more is not a
// standard key, and every calculation gives -1 for it.
class FCKeySignature : public __FCBaseData {
public:
    explicit FCKeySignature(std::uint32_t objectVersion) : __FCBaseData(objectVersion) {}

    const char* ClassName() const override { return "FCKeySignature"; }
    std::uint32_t Tag() const override { return 0; }
    std::int32_t DataSize() override { return 2; }
    void* Allocate() override { return &keyValue; }
    FCKeySignature* CreateObject(fxulong objectVersion) override;
    // Copies the source's keyValue whether or not the source was ever filled.
    void CloneMemoryFrom(__FCBaseData* source) override;
    bool LoadFirst() override { return false; }

    std::int16_t CalcSharps() const;
    std::int16_t CalcFlats() const;
    // The root's letter index, A = 0 to G = 6: 2 (C) for no sharps or flats in major,
    // 0 (A) in minor; each sharp moves it a fifth up, each flat a fifth down.
    std::int16_t CalcScaleRootIndex() const;

    std::int16_t keyValue = 0;

private:
    bool _IsStandard() const;
    std::int8_t _Accidentals() const;
    bool _IsMinor() const;
};
