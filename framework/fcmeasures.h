// Measure records and the collection of measures, whole or for a region.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fcbase.h"
#include "fccollections.h"

class FCKeySignature;
class FCMusicRegion;

// The host's measure record, 26 bytes, as far as the framework reads it; the reserved bytes
// are the host's and travel through load, clone and save unchanged. Every field sits at its
// natural alignment, so the layout has no gaps without packing.
struct MeasureRecord {
    std::int16_t width;
    std::int16_t keySignature;
    std::uint8_t hostReserved1[4];
    std::uint16_t auxFlags;
    std::uint16_t meFlags;
    std::uint8_t hostReserved2[4];
    std::uint16_t newFlags;
    std::uint8_t hostReserved3[8];
};

static_assert(sizeof(MeasureRecord) == 26, "the measure record is 26 bytes");
static_assert(offsetof(MeasureRecord, keySignature) == 2 && offsetof(MeasureRecord, auxFlags) == 8 &&
                  offsetof(MeasureRecord, meFlags) == 10 && offsetof(MeasureRecord, newFlags) == 16,
              "measure record field offsets");

// One measure record, keyed by the measure number (from 1). The record lives inside the
// object; the accessors change it in memory only, and Save writes it back. The measure owns
// the key-signature object that GetKeySignature makes (ownedRecord) and destroys it with
// itself; a clone neither shares nor copies it.
class FCMeasure : public __FCNoInciOther {
public:
    // No override, the state-1 bit, the state-2 bit (key and time signature have their own
    // pair of bits).
    enum DISPLAY_STATES : int {
        DISPLAYSTATE_0 = 0,
        DISPLAYSTATE_1 = 1,
        DISPLAYSTATE_2 = 2,
    };
    // Stored unchanged in a 4-bit style field.
    enum BARLINE_STYLES : int {
        BARLINESTYLE_0 = 0,
        BARLINESTYLE_1 = 1,
        BARLINESTYLE_2 = 2,
        BARLINESTYLE_3 = 3,
        BARLINESTYLE_4 = 4,
        BARLINESTYLE_5 = 5,
        BARLINESTYLE_6 = 6,
    };
    // Stored as 3-bit codes: mode 0 as 4, mode 1 as 0, mode 2 as 6.
    enum POSITIONING_MODES : int {
        POSITIONINGMODE_0 = 0,
        POSITIONINGMODE_1 = 1,
        POSITIONINGMODE_2 = 2,
    };

    explicit FCMeasure(std::uint32_t objectVersion);
    ~FCMeasure() override;

    const char* ClassName() const override { return "FCMeasure"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(MeasureRecord)); }
    void* Allocate() override { return &record; }
    FCMeasure* CreateObject(std::uint32_t objectVersion) override;
    // Copies the source measure's 26 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;

    std::int16_t GetWidth() const { return record.width; }
    void SetWidth(std::int16_t width) { record.width = width; }

    void _SetAuxFlag(std::uint16_t mask, bool on);
    void _SetMeFlag(std::uint16_t mask, bool on);
    void _SetNewFlag(std::uint16_t mask, bool on);

    // Any other value changes nothing. Reading, the state-2 bit wins over the state-1 bit.
    void SetKeySignatureDisplay(DISPLAY_STATES state);
    DISPLAY_STATES GetKeySignatureDisplay() const;
    void SetTimeSignatureDisplay(DISPLAY_STATES state);
    DISPLAY_STATES GetTimeSignatureDisplay() const;

    // Writes the style's code for styles 0 to 6 and answers true; otherwise writes 0 and
    // answers false.
    bool _GetBarlineMask(BARLINE_STYLES style, std::uint16_t* code) const;
    // Setters ignore styles outside 0 to 6; getters read stored codes 7 to 15 as style 0.
    void SetBarline(BARLINE_STYLES style);
    BARLINE_STYLES GetBarline() const;
    void SetLeftBarline(BARLINE_STYLES style);
    BARLINE_STYLES GetLeftBarline() const;

    // The show-full-names bit exists only in hosts above 0x0FFFFFFF; with an older host the
    // setter does nothing and the getter answers false.
    void SetShowFullNames(bool on);
    bool GetShowFullNames() const;

    // Any other mode changes nothing; stored codes other than 4 and 0 read as mode 2.
    void SetPositioningNotesMode(POSITIONING_MODES mode);
    POSITIONING_MODES GetPositioningNotesMode() const;

    // The measure's key signature, refreshed from the record at every call and owned by the
    // measure; null when the measure holds no loaded record.
    FCKeySignature* GetKeySignature();
    // This framework has no beat-chart records: always null.
    __FCBaseData* CreateBeatChart(bool create);

    FCKeySignature* ownedRecord = nullptr;

private:
    void _SetDisplay(DISPLAY_STATES state, std::uint16_t auxMask, std::uint16_t meMask);
    DISPLAY_STATES _GetDisplay(std::uint16_t auxMask, std::uint16_t meMask) const;
    void _SetStyleField(std::uint16_t* word, BARLINE_STYLES style);
    static BARLINE_STYLES _GetStyleField(std::uint16_t word);

    MeasureRecord record{};
};

// The measure records of the document or of a region; the collection owns its measures.
class FCMeasures : public __FCCollectionData {
public:
    const char* ClassName() const override { return "FCMeasures"; }
    FCMeasure* CreateElement(std::uint32_t elementVersion) override;
    // Loads each measure of the region by number; a measure that does not load is skipped.
    void LoadRegion(FCMusicRegion* region, std::uint32_t elementVersion);
};
