// Host record layouts shared by the plug-in side and the substitute host: the selection
// record, the menu-item record and the entry frame with its entry, note and tuplet records.
#pragma once

#include <cstddef>
#include <cstdint>

// Tags are four characters read from the most significant byte down.
constexpr std::uint32_t FXTag(char a, char b, char c, char d) {
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

// The version code of the interface the framework speaks; passed with every host call.
constexpr std::uint32_t FrameworkVersion = 0x0F000200;

// The 32-bit word that the documented interface gives as unsigned long: version codes and flag
// words in the signatures a plug-in overrides or passes pointers to. On Windows it is unsigned
// long, so that code written to those signatures compiles for the target; elsewhere, where
// unsigned long is wider, a 32-bit type.
#ifdef _WIN32
typedef unsigned long fxulong;
#else
typedef std::uint32_t fxulong;
#endif
static_assert(sizeof(fxulong) == 4, "fxulong is 32 bits");

#pragma pack(push, 1)

// The host's selection: a run of slots across a run of measures, from a position in the first
// measure to a position in the last (0x7FFFFFFF is a measure's end).
struct EREGION {
    std::uint16_t startSlotContext;
    std::int16_t startSlot;
    std::int16_t startMeasure;
    std::int32_t startPosition;
    std::uint16_t endSlotContext;
    std::int16_t endSlot;
    std::int16_t endMeasure;
    std::int32_t endPosition;
};

// What FinaleExtensionEnumerate writes for one menu item; each text is a bounded 64-byte field.
struct FXMenuItemRecord {
    char displayName[64];
    char description[64];
    char menuText[64];
    std::uint16_t itemWord1;
    std::uint16_t itemWord2;
};

// One note of an entry.
struct EXNOTE {
    std::int16_t displacement;
    std::int16_t raiseLower;
    std::int16_t noteID;
    std::uint32_t noteFlags;
};

constexpr int EXENTRY_NOTE_SLOTS = 12;

// One note entry (a chord or a rest) of an entry frame.
struct EXENTRY {
    std::int32_t entryNumber;
    std::int16_t duration;
    std::uint8_t hostReserved1[2];
    std::uint32_t flags;
    std::uint16_t extraFlags;
    std::int16_t noteCount;
    EXNOTE notes[EXENTRY_NOTE_SLOTS];
    std::int32_t position;
    std::uint8_t hostReserved2[4];
    std::int16_t clefIndex;
};

// One tuplet of an entry frame; tupletData is the host's 30-byte tuplet definition.
struct EXTUPLET {
    std::int16_t entryIndex;
    std::uint8_t hostReserved1[2];
    std::int16_t tupletNumber;
    std::uint8_t hostReserved2[4];
    std::uint8_t tupletData[30];
};

// The entries of one layer of one measure on one staff, lent by the host. A host may allocate
// more than these bytes; everything after tupletCount is the host's.
struct EXTGF2005a {
    std::uint16_t loadArgument;
    std::int16_t staff;
    std::int16_t slot;
    std::int16_t measure;
    std::int16_t layer;
    std::uint8_t hostReserved[4];
    EXENTRY* entries;
    std::int16_t entryCount;
    EXTUPLET* tuplets;
    std::int16_t tupletCount;
};

#pragma pack(pop)

// Entry flags that the binding and the framework use.
constexpr std::uint32_t EXENTRY_FLAG_PLACEHOLDER_NOTE = 0x01000000;
constexpr std::uint32_t EXNOTE_FLAG_NEW_NOTE = 0x80000000;
constexpr std::uint32_t EXNOTE_FLAG_ID_BITS = 0x001F0000;

static_assert(sizeof(EREGION) == 20, "EREGION is 20 bytes");
static_assert(offsetof(EREGION, endSlotContext) == 10 && offsetof(EREGION, endPosition) == 16,
              "EREGION field offsets");
static_assert(sizeof(FXMenuItemRecord) == 196, "the menu-item record is 196 bytes");
static_assert(offsetof(FXMenuItemRecord, itemWord1) == 192, "menu-item words at 192");
static_assert(sizeof(EXNOTE) == 10, "a note record is 10 bytes");
static_assert(sizeof(EXENTRY) == 146, "EXENTRY is 146 bytes");
static_assert(offsetof(EXENTRY, notes) == 16 && offsetof(EXENTRY, position) == 136 &&
                  offsetof(EXENTRY, clefIndex) == 144,
              "EXENTRY field offsets");
static_assert(sizeof(EXTUPLET) == 40 && offsetof(EXTUPLET, tupletData) == 10, "tuplet record");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(EXTGF2005a, entries) == 14 && offsetof(EXTGF2005a, entryCount) == 18 &&
                  offsetof(EXTGF2005a, tuplets) == 20 && offsetof(EXTGF2005a, tupletCount) == 24 &&
                  sizeof(EXTGF2005a) == 26,
              "EXTGF2005a field offsets");
#endif
