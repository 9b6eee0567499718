// Host record layouts shared by the plug-in side and the substitute host: the selection
// record, the menu-item record and the entry frame with its entry, note and tuplet records;
// the tags, sizes, field offsets and flag bits of the record families both sides read.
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

// The end of a measure as a selection's position.
constexpr std::int32_t RegionMeasureEnd = 0x7FFFFFFF;

// Key item 0xFFFF in a create call asks the host for the next free item number.
constexpr std::uint16_t NewItemKey = 0xFFFF;

// Bits of EXENTRY::flags. A group start begins a group whose following entries take their stem
// direction from it; in a score document it also begins a beam, and the entries after it up to
// the next group start are beamed to it.
constexpr std::uint32_t EntryFlagStemUp = 0x00000001;
constexpr std::uint32_t EntryFlagGraceSlash = 0x00000004;  // a grace note with a slashed stem
constexpr std::uint32_t EntryFlagGrace = 0x00000008;       // a grace note: takes no time
constexpr std::uint32_t EntryFlagCueSize = 0x00000010;     // a cue note, drawn small
constexpr std::uint32_t EntryFlagStemGiven = 0x00000020;   // the stem points as the score says
constexpr std::uint32_t EntryFlagGroupStart = 0x00000800;
constexpr std::uint32_t EntryFlagSpecialAlterations = 0x00001000;  // special alteration records exist
constexpr std::uint32_t EntryFlagLyrics = 0x00004000;              // lyric syllable records exist
constexpr std::uint32_t EntryFlagTuplet = 0x00080000;              // tuplet detail records exist
constexpr std::uint32_t EntryFlagArticulations = 0x00200000;       // articulation records exist
constexpr std::uint32_t EntryFlagNoteDetails = 0x00400000;         // note detail records exist
constexpr std::uint32_t EntryFlagPlaceholderNote = 0x01000000;     // a rest sent with one note record
constexpr std::uint32_t EntryFlagNotes = 0x40000000;               // clear: the entry is a rest

// Bits of EXNOTE::noteFlags.
constexpr std::uint32_t NoteFlagIdBits = 0x001F0000;      // the note's ID, 5 bits from bit 16
constexpr std::uint32_t NoteFlagAccidental = 0x01000000;  // the note shows its accidental
constexpr std::uint32_t NoteFlagTie = 0x40000000;
constexpr std::uint32_t NoteFlagNewNote = 0x80000000;

// The record families by tag, size and the offsets of the fields both sides read; a field
// marked "host's" is one the framework leaves to the host.

// The measure record (26 bytes), keyed by measure number.
namespace measure_record {
constexpr std::uint32_t Tag = FXTag('S', 'O', 'M', 'S');
constexpr std::size_t Size = 26;
constexpr std::size_t Width = 0;
constexpr std::size_t KeySignature = 2;
constexpr std::size_t AuxFlags = 8;
constexpr std::size_t MeFlags = 10;
constexpr std::size_t NewFlags = 16;
}  // namespace measure_record

// The measure record's key signature word: the number of sharps (negative: flats) as a signed
// low byte and the mode in the high byte; a word from 512 up is no standard key. 0x0102 is
// B minor, 0x00FE B-flat major.
namespace key_signature {
constexpr std::uint16_t FifthsBits = 0x00FF;
constexpr int ModeShift = 8;
constexpr int MinorMode = 1;
constexpr std::uint16_t FirstNonstandard = 512;
}  // namespace key_signature

// The staff record (114 bytes), keyed by staff number. Bit 0x2000 of the transposition word
// selects the 8-bit interval packing.
namespace staff_record {
constexpr std::uint32_t Tag = FXTag('S', 'O', 'I', 'S');
constexpr std::size_t Size = 114;
constexpr std::size_t Transposition = 20;
constexpr std::size_t FullNameTextBlock = 30;
constexpr std::uint16_t TranspositionWideInterval = 0x2000;
}  // namespace staff_record

// The staff record as it applies at one entry, keyed by staff, measure and position.
constexpr std::uint32_t CurrentStaffSpecTag = FXTag('S', 'O', 'S', 'C');

// Clef definitions (18 bytes), global records numbered by clef index.
namespace clef_definition {
constexpr std::uint32_t Tag = FXTag('g', 'b', 'c', 'f');
constexpr std::size_t Size = 18;
constexpr std::size_t ClefOffset = 0;
}  // namespace clef_definition

// Text blocks (26 bytes) name the raw text that holds their characters.
namespace text_block {
constexpr std::uint32_t Tag = FXTag('S', 'O', 'T', 'X');
constexpr std::size_t Size = 26;
constexpr std::size_t RawTextNumber = 0;
}  // namespace text_block

// Raw texts: NUL-terminated 8-bit text with Enigma tags, keyed by number; the text of
// expressions lives under its own tag.
namespace raw_text {
constexpr std::uint32_t Tag = FXTag('t', 'x', 'b', 'l');
constexpr std::uint32_t ExpressionTag = FXTag('t', 'x', 'x', 'p');
}  // namespace raw_text

// Expressions (24 bytes, by measure and incidence).
namespace expression_record {
constexpr std::uint32_t Tag = FXTag('S', 'O', 'D', 'Y');
constexpr std::size_t Size = 24;
constexpr std::size_t Definition = 0;
constexpr std::size_t Position = 4;  // signed 32-bit, host's: EDU from the measure's start
constexpr std::size_t Staff = 8;
constexpr std::size_t Flags = 10;
constexpr std::uint16_t NotTextExpression = 0x2000;  // the definition is no text expression's
}  // namespace expression_record

// Text expression definitions (8 bytes), by definition number.
namespace text_expression_definition {
constexpr std::uint32_t Tag = FXTag('S', 'O', 'D', 'T');
constexpr std::size_t Size = 8;
constexpr std::size_t TextBlock = 0;
}  // namespace text_expression_definition

// Articulation definitions (48 bytes, by definition number); the tag's second byte is no
// printable character.
namespace articulation_definition {
constexpr std::uint32_t Tag = FXTag('O', 0x04, 'I', 'X');
constexpr std::size_t Size = 48;
constexpr std::size_t Kind = 0;  // 16-bit, host's: the mark the definition shows
constexpr std::size_t MainSymbolFont = 2;
constexpr std::size_t FermataInverted = 4;  // host's, one byte
constexpr std::size_t FermataShape = 5;     // host's, one byte
constexpr std::size_t PositioningFlags = 10;
constexpr std::size_t MainSymbolFlags = 22;
constexpr std::uint16_t AutomaticPositioning = 0x08;
constexpr std::uint16_t SideCodeBits = 0x07;
constexpr std::uint8_t MainSymbolHasNoFont = 0x02;
}  // namespace articulation_definition

// Articulations on entries: entry details of 10 bytes, the articulation definition's number
// first.
namespace articulation_detail {
constexpr std::uint32_t Tag = FXTag('e', 'd', 'I', 'M');
constexpr std::size_t Size = 10;
constexpr std::size_t Definition = 0;  // 16-bit
}  // namespace articulation_detail

// MIDI expressions (10 bytes), keyed by staff, measure and incidence.
namespace midi_expression {
constexpr std::uint32_t Tag = FXTag('d', 't', 'M', 'E');
constexpr std::size_t Size = 10;
}  // namespace midi_expression

// Measure number regions in the 196-byte layout: measure m of the region prints as
// prefix, m + numberOffset, suffix.
namespace measure_number_region {
constexpr std::uint32_t Tag = FXTag('S', 'O', 'M', 'N');
constexpr std::size_t Size = 196;
constexpr std::size_t StartMeasure = 132;
constexpr std::size_t EndLimit = 134;  // last measure plus 1
constexpr std::size_t NumberOffset = 140;
constexpr std::size_t Prefix = 142;
constexpr std::size_t PrefixSize = 24;
constexpr std::size_t Suffix = 166;
constexpr std::size_t SuffixSize = Size - Suffix;
}  // namespace measure_number_region

// The page record (28 bytes), keyed by page number from 1.
namespace page_record {
constexpr std::uint32_t Tag = FXTag('S', 'O', 'P', 'G');
constexpr std::size_t Size = 28;
constexpr std::size_t FirstSystem = 8;
constexpr std::size_t FirstMeasure = 10;
}  // namespace page_record

// Tuplet detail records: the 30-byte tuplet definition of an entry, keyed by the entry's
// number (bytes 0-3) and the tuplet's number among the entry's tuplets (bytes 4-5).
namespace tuplet_detail {
constexpr std::uint32_t Tag = FXTag('E', 0x03, 'T', 'P');
constexpr std::size_t Size = 30;
}  // namespace tuplet_detail

// The tuplet definition: `actual` notes of `unit` EDU in the time of `normal` notes of
// `normalUnit`, starting at the entry the record belongs to.
namespace tuplet_fields {
constexpr std::size_t Actual = 0;
constexpr std::size_t Unit = 2;
constexpr std::size_t Normal = 4;
constexpr std::size_t NormalUnit = 6;
}  // namespace tuplet_fields

// A note-level detail kind: per-note data of an entry that names its note by ID in its first
// two bytes.
namespace note_detail {
constexpr std::uint32_t Tag = FXTag('n', 'd', 't', 'l');
}  // namespace note_detail

// Lyric syllables on entries: entry details (keyed by entry number and incidence), one per
// verse that has a syllable on the entry. The syllable's text is a raw text under its own tag.
namespace lyric_detail {
constexpr std::uint32_t Tag = FXTag('L', 'Y', 'R', 'S');
constexpr std::uint32_t TextTag = FXTag('t', 'x', 'l', 'y');
constexpr std::size_t Size = 8;
constexpr std::size_t Verse = 0;          // 16-bit, from 1
constexpr std::size_t Syllabic = 2;       // 16-bit: one of Syllabics
constexpr std::size_t Flags = 4;          // 16-bit: Extend
constexpr std::size_t Text = 6;           // 16-bit: the raw text's number
constexpr std::uint16_t Extend = 0x0001;  // an extender line follows the syllable
}  // namespace lyric_detail

// The syllabic kinds by their MusicXML names, in the order lyric records number them.
constexpr const char* Syllabics[] = {"single", "begin", "middle", "end"};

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
