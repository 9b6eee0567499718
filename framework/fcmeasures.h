// Measure records and the collection of measures, whole or for a region; measure number
// regions and the printed measure numbers they give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fcbase.h"
#include "framework/fccollections.h"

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

static_assert(sizeof(MeasureRecord) == measure_record::Size, "the measure record is 26 bytes");
static_assert(offsetof(MeasureRecord, keySignature) == measure_record::KeySignature &&
                  offsetof(MeasureRecord, auxFlags) == measure_record::AuxFlags &&
                  offsetof(MeasureRecord, meFlags) == measure_record::MeFlags &&
                  offsetof(MeasureRecord, newFlags) == measure_record::NewFlags,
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
    FCMeasure* CreateObject(fxulong objectVersion) override;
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
    FCMeasure* CreateElement(fxulong elementVersion) override;
    // Loads each measure of the region by number; a measure that does not load is skipped.
    void LoadRegion(FCMusicRegion* region, fxulong elementVersion);
};

// The host's measure number region record in its 196-byte layout (hosts from 0x0F000000 on),
// as far as the framework reads it. The prefix is NUL-terminated within its 24 bytes, the
// suffix within the rest of the record.
struct MeasureNumberRegionRecord {
    std::uint8_t hostReserved1[132];
    std::int16_t startMeasure;
    // The last measure of the region plus 1.
    std::int16_t endLimit;
    std::uint8_t hostReserved2[4];
    // The start number minus 1: measure m prints as m + numberOffset.
    std::int16_t numberOffset;
    char prefix[24];
    char suffix[30];
};

static_assert(sizeof(MeasureNumberRegionRecord) == measure_number_region::Size,
              "the measure number region record is 196 bytes");
static_assert(offsetof(MeasureNumberRegionRecord, startMeasure) == measure_number_region::StartMeasure &&
                  offsetof(MeasureNumberRegionRecord, endLimit) == measure_number_region::EndLimit &&
                  offsetof(MeasureNumberRegionRecord, numberOffset) == measure_number_region::NumberOffset &&
                  offsetof(MeasureNumberRegionRecord, prefix) == measure_number_region::Prefix &&
                  offsetof(MeasureNumberRegionRecord, suffix) == measure_number_region::Suffix,
              "measure number region record field offsets");

// The same record in the 88-byte layout of older hosts.
struct MeasureNumberRegionRecord88 {
    std::uint8_t hostReserved1[6];
    std::int16_t startMeasure;
    std::int16_t endLimit;
    std::uint8_t hostReserved2[6];
    std::int16_t numberOffset;
    std::uint8_t hostReserved3[4];
    char prefix[24];
    char suffix[42];
};

static_assert(sizeof(MeasureNumberRegionRecord88) == 88,
              "the older measure number region record is 88 bytes");
static_assert(offsetof(MeasureNumberRegionRecord88, startMeasure) == 6 &&
                  offsetof(MeasureNumberRegionRecord88, endLimit) == 8 &&
                  offsetof(MeasureNumberRegionRecord88, numberOffset) == 16 &&
                  offsetof(MeasureNumberRegionRecord88, prefix) == 22 &&
                  offsetof(MeasureNumberRegionRecord88, suffix) == 46,
              "older measure number region record field offsets");

// One measure number region: a run of measures with the start number, prefix and suffix their
// printed numbers get, keyed by the region's item number (from 1). The record has two layouts
// and RunningFinaleVersion decides at every call which one is in force: 196 bytes from
// 0x0F000000 on, 88 below. The object holds a block for each, the 196-byte one first, each
// followed by a NUL of its own, so that reading a prefix or suffix that the host stored
// without one never leaves the object. Both blocks live inside the object and start all zero.
class FCMeasureNumberRegion : public __FCNoInciOther {
public:
    explicit FCMeasureNumberRegion(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCMeasureNumberRegion"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override;
    // The block of the layout in force.
    void* Allocate() override;
    FCMeasureNumberRegion* CreateObject(fxulong objectVersion) override;
    // Copies DataSize() bytes of the source's block in force into this object's, whatever the
    // source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;
    // Loading always uses the block of the layout in force, also when the version changed
    // since the last load.
    bool Load(std::uint16_t item) override;
    bool LoadNext() override;
    // Refused without a host call when the layout in force is not the one the record was
    // loaded or cloned in: that block holds nothing of the record.
    bool Save() override;
    bool SaveNew() override;

    std::int16_t GetStartMeasure() const;
    void SetStartMeasure(std::int16_t measure);
    // The record keeps the last measure plus 1: measures 5 to 8 store 9.
    std::int16_t GetEndMeasure() const;
    void SetEndMeasure(std::int16_t measure);
    // The record keeps the start number minus 1.
    std::int16_t GetStartNumber() const;
    void SetStartNumber(std::int16_t number);
    // The texts inside the record. The prefix has at most 24 bytes and the suffix runs to the
    // record's end; either may lack its NUL there (the block's own NUL then ends it), so a
    // bounded reader takes at most PrefixRoom() or SuffixRoom() characters.
    const char* GetPrefix() const;
    const char* GetSuffix() const;
    // Characters of the text the record can hold: 23 for the prefix, 29 or 41 for the suffix.
    static int PrefixRoom();
    static int SuffixRoom();
    // True for measures from GetStartMeasure() to GetEndMeasure(), both included.
    bool ContainsMeasure(std::int16_t measure) const;

private:
    struct Layout;
    static const Layout& _LayoutInForce();
    std::uint8_t* _Block();
    const std::uint8_t* _Block() const;
    std::int16_t _GetWord(std::size_t offset) const;
    void _SetWord(std::size_t offset, std::int16_t value);
    void _UseBlockInForce();
    bool _HoldsLayoutInForce() const;

    static constexpr std::size_t BlockBytes = sizeof(MeasureNumberRegionRecord);
    static constexpr std::size_t OlderBlockBytes = sizeof(MeasureNumberRegionRecord88);
    // The 196-byte block and its NUL, then the 88-byte block and its NUL.
    std::uint8_t storage[BlockBytes + 1 + OlderBlockBytes + 1] = {};
};

// Measure number regions, in the order the collection holds them; loaded whole, every region
// record of the document in item order. The collection owns its regions.
class FCMeasureNumberRegions : public __FCCollectionData {
public:
    const char* ClassName() const override { return "FCMeasureNumberRegions"; }
    FCMeasureNumberRegion* CreateElement(fxulong elementVersion) override;

    // Writes the printed number of the measure, "%s%d%s" of prefix, number and suffix, into
    // `out` and answers the index of the region used: the first that contains the measure's
    // low 16 bits. The number is the start number + measure - 1 with the full measure, so
    // measure 65541 in a region of measures 5 to 8 that starts at 1 prints 65541. Without a
    // region for the measure, answers -1 and leaves `out` as it was. `out` needs room for
    // 23 + 11 + FCMeasureNumberRegion::SuffixRoom() characters and a NUL.
    int CalcMeasureNumber(int measure, char* out);
};
