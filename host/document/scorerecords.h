// The records a score document is made of beyond what the framework reads, and the pitch
// arithmetic on them: what reading a score writes, and what writing and drawing it read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost {

// The bytes of host records that the framework leaves to the host, as a score document uses
// them. A generated document leaves them zero, which readers take as "not given".
namespace score_measure {
constexpr std::size_t TimeBeats = 4;     // signed 16-bit; 0 when no time signature is in force
constexpr std::size_t TimeBeatType = 6;  // signed 16-bit
constexpr std::size_t Flags = 18;        // one byte
constexpr std::uint8_t Implicit = 0x01;  // the measure does not count in the numbering
}  // namespace score_measure

namespace score_staff {
constexpr std::size_t PartStaff = 40;    // 16-bit: the staff's index within its part, from 0
constexpr std::size_t PartStaves = 42;   // 16-bit: the number of staves of the part
constexpr std::size_t InitialClef = 44;  // 16-bit: the clef index in force at the start
}  // namespace score_staff

// Clef definitions: the framework reads the offset; the host keeps what the clef looks like.
namespace score_clef {
constexpr std::size_t Sign = 2;          // 'G', 'F', 'C', 'P' percussion, 'T' tab, 'J', 'N' none
constexpr std::size_t Line = 3;          // signed byte, 0 for a clef without a line
constexpr std::size_t OctaveChange = 4;  // signed byte
}  // namespace score_clef

// What a clef looks like, as its definition keeps it: the treble clef is 'G' on line 2.
struct ClefShape {
    char sign = 'G';
    int line = 2;
    int octave = 0;
    bool operator==(const ClefShape& o) const {
        return sign == o.sign && line == o.line && octave == o.octave;
    }
};

// The marks a score's articulation definitions can show, by their MusicXML names (the
// definition's host kind is 1 + the index here); the last one is written in <notations> rather
// than <articulations>. A fermata's host shape is the index in FermataShapes.
constexpr const char* ArticulationKinds[] = {
    "accent",        "strong-accent",      "staccato", "tenuto", "detached-legato",
    "staccatissimo", "spiccato",           "scoop",    "plop",   "doit",
    "falloff",       "breath-mark",        "caesura",  "stress", "unstress",
    "soft-accent",   "other-articulation", "fermata"};
constexpr std::size_t FermataKind = std::size(ArticulationKinds) - 1;
constexpr const char* FermataShapes[] = {"normal",        "angled",     "square",     "double-angled",
                                         "double-square", "double-dot", "half-curve", "curlew"};

// The entries of every layer of the staff's measure, in position order; those at one position
// in the order of their layers.
std::vector<const EXENTRY*> EntriesInTime(const Document& document, int staff, int measure);

// An expression on a staff of a measure, as its records hold it: where it stands, whether it is
// set in the music font (a dynamics mark), and its text without tags.
struct Expression {
    std::int32_t position = 0;  // EDU from the measure's start
    bool dynamics = false;
    std::string text;
};

// The measure's expressions with a text on the staff, in the order of their records; one whose
// definition, text block or text is missing shows nothing and is left out.
std::vector<Expression> ExpressionsOf(const Document& document, int measure, int staff);

// The printed number of every measure, index 0 unused: the first region that holds a measure
// numbers it; a measure outside every region prints as its own number.
std::vector<std::string> MeasureNumberTexts(const Document& document);

// The first font command of a raw text ("fontMus", "fontTxt" or "font"); empty when none.
std::string FontCommand(const std::string& text);

// One lyric syllable of an entry, as its record and its raw text hold it.
struct Syllable {
    int verse = 1;
    int syllabic = 0;  // an index into Syllabics
    int flags = 0;     // lyric_detail::Extend
    std::string text;
};

// The entry's syllables in the order of their records; none without the lyrics flag.
std::vector<Syllable> SyllablesOf(const Document& document, const EXENTRY& entry);

// The number of beams a written duration takes: one for an eighth (dotted or not), two for a
// 16th, none from a quarter on.
inline int BeamsOf(std::int32_t duration) {
    int beams = 0;
    for (std::int32_t base = 1024; base > duration && base > 4; base /= 2) ++beams;
    return beams;
}

// The runs of a layer's entries (by index) that share a beam: a group start begins a beam
// group, and its notes short enough for a beam are beamed in runs; a rest inside a run leaves
// it whole, a longer note or a change between grace and main notes ends it. A run of one takes
// a flag.
std::vector<std::vector<std::size_t>> BeamedRuns(const std::vector<EXENTRY>& entries);

// Pitch arithmetic on the records. Steps count from C (C = 0 ... B = 6); a diatonic number is
// octave * 7 + step, so C4 is 28.

// The root of a key as a step from C: each sharp a fifth up, each flat a fifth down, and a minor
// key's root a third below its relative major. 0x0001 (G major) gives 4, 0x0100 (A minor) 5.
inline int KeyRootStep(std::int16_t keyValue) {
    const int fifths = std::int8_t(std::uint16_t(keyValue) & key_signature::FifthsBits);
    const bool minor = (std::uint16_t(keyValue) >> key_signature::ModeShift) == key_signature::MinorMode;
    return (((fifths * 4) % 7 + 7) % 7 + (minor ? 5 : 0)) % 7;
}

// What the key signature adds to a step: in D major (0x0002) F and C gain 1; past seven sharps
// or flats the order goes round again, so a step can gain 2.
inline int KeyAlteration(std::int16_t keyValue, int step) {
    const int fifths = std::int8_t(std::uint16_t(keyValue) & key_signature::FifthsBits);
    int sum = 0;
    for (int n = 0; n < fifths; ++n)
        if ((3 + 4 * n) % 7 == step) ++sum;  // F C G D A E B
    for (int n = 0; n < -fifths; ++n)
        if ((6 + 3 * n) % 7 == step) --sum;  // B E A D G C F
    return sum;
}

// Semitones of a step above C in the major scale.
inline int StepSemitones(int step) {
    constexpr int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    return semitones[((step % 7) + 7) % 7];
}

inline int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// The transposition word of the staff record in its 8-bit packing: the interval (written minus
// concert, in diatonic steps) in bits 0-7 and the key alteration (written minus concert, in
// fifths) in bits 8-11. A B-flat trumpet, written a major second up, is interval 1 and
// alteration 2: 0x2201.
inline std::uint16_t PackTransposition(int interval, int alteration) {
    if (interval == 0 && alteration == 0) return 0;
    return std::uint16_t(staff_record::TranspositionWideInterval | ((alteration & 0x0F) << 8) |
                         (interval & 0xFF));
}

// A staff's transposition as its record holds it, written minus concert.
struct StaffTransposition {
    int interval = 0;    // diatonic steps
    int alteration = 0;  // fifths of key
    int chromatic = 0;   // semitones
};

// The transposition word in either packing: the 8-bit one above, or the 6-bit one
// with the interval in bits 6-11 and the alteration in bits 0-5. A fifth is 4 steps and 7
// semitones, so the semitones follow: 7 * chromatic = alteration + 12 * interval, and a major
// second up (interval 1, alteration 2) is 2 semitones.
inline StaffTransposition UnpackTransposition(std::uint16_t word) {
    const auto bits = [word](int shift, int width) {
        const int value = (word >> shift) & ((1 << width) - 1);
        return (value & (1 << (width - 1))) ? value - (1 << width) : value;
    };
    StaffTransposition result;
    if (word == 0) return result;
    if (word & staff_record::TranspositionWideInterval) {
        result.interval = bits(0, 8);
        result.alteration = bits(8, 4);
    } else {
        result.interval = bits(6, 6);
        result.alteration = bits(0, 6);
    }
    // The nearest whole number of semitones, halves up.
    result.chromatic = FloorDiv(2 * (result.alteration + 12 * result.interval) + 7, 14);
    return result;
}

}  // namespace fxhost
