// Articulation definitions, the records attached to a cell with the MIDI expressions among
// them, and the region browser over MIDI expressions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fcbase.h"
#include "framework/fcbrowsers.h"

class FCCell;
class FCIteratorHandler;
class FCMusicRegion;

// The host's articulation definition record, 48 bytes, as far as the framework reads it; the
// reserved bytes are the host's and travel through load, clone and save unchanged. Every field
// sits at its natural alignment, so the layout has no gaps without packing.
struct ArticulationDefRecord {
    std::uint8_t hostReserved1[2];
    std::uint8_t mainSymbolFont;
    std::uint8_t hostReserved2[7];
    std::uint16_t positioningFlags;
    std::uint8_t hostReserved3[10];
    std::uint8_t mainSymbolFlags;
    std::uint8_t hostReserved4[25];
};

static_assert(sizeof(ArticulationDefRecord) == articulation_definition::Size,
              "the articulation definition record is 48 bytes");
static_assert(offsetof(ArticulationDefRecord, mainSymbolFont) == articulation_definition::MainSymbolFont &&
                  offsetof(ArticulationDefRecord, positioningFlags) ==
                      articulation_definition::PositioningFlags &&
                  offsetof(ArticulationDefRecord, mainSymbolFlags) ==
                      articulation_definition::MainSymbolFlags,
              "articulation definition record field offsets");

// One articulation definition, keyed by its definition number (from 1). The record lives
// inside the object and starts all zero.
class FCArticulationDef : public __FCNoInciOther {
public:
    // The side on which the host places the symbol when it positions it automatically, named
    // by the 3-bit side code the definition stores for it. AUTOPOSSIDE_NONE: automatic
    // positioning is off, or the stored code (5 to 7) names no side.
    enum AUTOPOS_SIDES : int {
        AUTOPOSSIDE_NONE = 0,
        AUTOPOSSIDE_CODE4 = 1,
        AUTOPOSSIDE_CODE0 = 2,
        AUTOPOSSIDE_CODE1 = 3,
        AUTOPOSSIDE_CODE3 = 4,
        AUTOPOSSIDE_CODE2 = 5,
    };

    explicit FCArticulationDef(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCArticulationDef"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(ArticulationDefRecord)); }
    void* Allocate() override { return &record; }
    FCArticulationDef* CreateObject(fxulong objectVersion) override;
    // Copies the source definition's 48 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;

    // Writes the main symbol's font name into the caller's array, always ended with a NUL
    // within its 256 bytes: empty without a host call when the symbol has no font, empty when
    // the host knows no name for the font number, cut to 255 characters when the host fills
    // the whole array.
    void GetMainSymbolFont(char (*name)[256]) const;
    // True when the main symbol's font name equals the given one, both read up to their first
    // NUL (at most 256 bytes of the caller's). A null name matches nothing.
    bool IsMainSymbolFont(const char (*name)[256]) const;
    // AUTOPOSSIDE_NONE while automatic positioning is off; otherwise the side of the stored
    // code: codes 0 to 4 give sides 2, 3, 5, 4 and 1, codes 5 to 7 give AUTOPOSSIDE_NONE.
    AUTOPOS_SIDES GetAutoPosSide() const;

private:
    ArticulationDefRecord record{};
};

// A record attached to a cell (one measure on one staff), numbered by incidence from 0 within
// the cell without gaps. Key: staff, measure and incidence, three signed 16-bit words. The cell
// is the user's; the detail only points at it.
class __FCCellDetail : public __FCBaseData {
public:
    explicit __FCCellDetail(std::uint32_t objectVersion);

    const char* ClassName() const override { return "__FCCellDetail"; }
    // Loads incidence 0 of the cell; false without a host call when no cell is set.
    bool LoadFirst() override;
    // Loads the next incidence of the same cell. When that fails the key goes back to the
    // incidence that loaded last, so a further call tries the same next incidence again.
    bool LoadNext() override;

    FCCell* cell = nullptr;
};

// The host's MIDI expression record, 10 bytes; the bytes after the position are the host's.
#pragma pack(push, 1)
struct MidiExpressionRecord {
    std::int32_t position;
    std::uint8_t hostReserved[6];
};
#pragma pack(pop)

static_assert(sizeof(MidiExpressionRecord) == midi_expression::Size,
              "the MIDI expression record is 10 bytes");

// One MIDI expression of a cell, placed at a position in the measure. The record lives inside
// the object and starts all zero.
class FCMidiExpression : public __FCCellDetail {
public:
    explicit FCMidiExpression(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCMidiExpression"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(MidiExpressionRecord)); }
    void* Allocate() override { return &record; }
    // A new expression with a cleared record and no cell.
    FCMidiExpression* CreateObject(fxulong objectVersion) override;
    // Copies the source expression's 10 bytes, whatever the source's loadedSize, but not its
    // cell.
    void CloneMemoryFrom(__FCBaseData* source) override;

    // Position in the measure, in the units of FCMusicRegion::IsCellPosWithin.
    std::int32_t GetPosition() const { return record.position; }

private:
    MidiExpressionRecord record{};
};

// Visits the MIDI expressions inside a region, cell by cell, in incidence order within a cell.
// The handler sees one working expression that is destroyed after the cell; a handler that
// keeps an expression keeps a clone of it.
class FCBrowserMidiExpressions : public __FCBrowserRegionBase {
public:
    // This browser does not search: always null, and the handler is not called.
    __FCBase* FindFirst(FCIteratorHandler* handler) override;
    // Answers false when the handler asked to stop; a cell without MIDI expressions is done.
    bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) override;
};
