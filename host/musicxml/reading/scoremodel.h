// The score model: what reading a score gives, part by part, before it is laid down as host
// records. Plain values, with the XML nodes its messages point at.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "document/hostdocument.h"
#include "document/scorerecords.h"
#include "musicxml/fraction.h"

namespace fxhost::musicxml {

// The staff's transposition: what is added to written notes to give concert pitch.
struct Transposition {
    int diatonic = 0;
    int chromatic = 0;
    bool operator==(const Transposition& o) const {
        return diatonic == o.diatonic && chromatic == o.chromatic;
    }
};

// A note's kept pieces, from `first` in the reader's store.
struct Kept {
    std::uint32_t first = 0, count = 0;
};

struct Pitch {
    int diatonic = 0;  // octave * 7 + step from C, at concert pitch
    int alter = 0;     // semitones
    bool tie = false;
    bool accidental = false;
    // The transposition in force where the note was read, and the note, for a message where a
    // later change of transposition (which the staff record does not keep) leaves it unwritable.
    Transposition transposition;
    pugi::xml_node note;
    std::int32_t written = 0;  // the pitch as the score writes it: PitchState
    bool saysMore = false;     // its alteration is written otherwise than its semitones
    Kept kept;                 // the note's kept pieces
};

// A note at concert pitch as a score writes it under a transposition: its step (octave * 7 +
// step from C), octave, and the semitones its step is altered by.
struct SpelledPitch {
    int diatonic = 0, octave = 0, alter = 0;
};
inline SpelledPitch WrittenUnder(const Pitch& pitch, const Transposition& transposition) {
    const int concert = FloorDiv(pitch.diatonic, 7) * 12 + StepSemitones(pitch.diatonic) + pitch.alter;
    const int written = pitch.diatonic - transposition.diatonic;
    const int octave = FloorDiv(written, 7);
    return {written, octave, concert - transposition.chromatic - (octave * 12 + StepSemitones(written))};
}

struct Articulation {
    int kind = 0;  // index in ArticulationKinds
    int inverted = 0;
    int shape = 0;
    bool operator<(const Articulation& o) const {
        return std::tie(kind, inverted, shape) < std::tie(o.kind, o.inverted, o.shape);
    }
    bool operator==(const Articulation& o) const {
        return kind == o.kind && inverted == o.inverted && shape == o.shape;
    }
};

struct Tuplet {
    int actual = 0, unit = 0, normal = 0;
};

// A lyric syllable of an entry.
struct Lyric {
    int verse = 1;
    int syllabic = 0;  // index in Syllabics
    int flags = 0;     // lyric_detail::Extend
    std::string text;
};

struct Entry {
    int staff = 0, measure = 0, layer = 0;
    Fraction start;  // quarters from the measure's start
    std::int32_t position = 0;
    std::int16_t duration = 0;  // EDU, as written: tuplets keep their written value
    bool rest = false;
    // Its notes: `noteCount` of the reader's pitches from `firstNote`. A chord's notes are read one
    // after another into the entry read last, so they lie together.
    std::size_t firstNote = 0;
    int noteCount = 0;
    std::vector<Articulation> articulations;
    std::optional<Tuplet> tuplet;
    std::uint32_t flags = 0;  // grace, cue size, stem and beam group, as the entry record holds them
    std::vector<Lyric> lyrics;
    Kept keptRest;  // a rest's kept pieces
};

struct Expression {
    int measure = 0, staff = 0;
    std::int32_t position = 0;
    bool dynamics = false;
    std::string text;
};

struct ClefChange {
    int measure = 0;
    Fraction at;
    int clef = 0;
};

// A key as the file gives it, which may lie beyond seven sharps or flats.
struct Key {
    int fifths = 0;   // at concert pitch
    int written = 0;  // as written, in a transposing part
    bool minor = false;
};

// The key within seven sharps or flats that sounds the same, as the records hold it: 8 is -4,
// -11 and 13 are 1.
inline int WithinSeven(int fifths) {
    while (fifths > 7) fifths -= 12;
    while (fifths < -7) fifths += 12;
    return fifths;
}

// A transposition in fifths of key: what is added to a concert key to write it.
inline int KeyShift(const Transposition& transposition) {
    return 7 * -transposition.chromatic + 12 * transposition.diatonic;
}

struct Measure {
    std::optional<std::int16_t> width;
    std::string number;
    bool implicit = false;
    std::optional<Key> key;                   // at the measure's start
    std::optional<Key> laterKey;              // a change within the measure, the last one the part gives
    int laterKeyStaff = 0;                    // the first staff of the part that gives it
    std::optional<std::pair<int, int>> time;  // beats and beat type
    Fraction end;                             // the latest point any part reaches
    pugi::xml_node node;
};

struct Staff {
    int partStaff = 0, partStaves = 1;
    std::string name;  // for the part's first staff
    bool named = false;
    std::optional<Transposition> transposition;  // the staff record's
    std::vector<ClefChange> clefs;
};

// The whole score: staves, measures, entries with their pitches, expressions, and the clefs
// the staves use.
struct ScoreModel {
    std::vector<Staff> staves;  // staff n at index n - 1
    std::vector<Measure> measures;
    std::vector<Entry> entries;
    std::vector<Pitch> pitches;  // of every entry, in the order read
    std::vector<Expression> expressions;
    std::vector<ClefShape> clefShapes;  // by index, the standard ones first

    // The index of the clef's shape, added where it is new.
    int ClefIndex(const ClefShape& shape);
};

// What the document leaves out of the score, with how often; looked up by views, so that
// counting one more makes no string. The plural's ending is in brackets: "nested tuplet[s]".
using Skipped = std::map<std::string, int, std::less<>>;
inline void Count(Skipped& skipped, std::string_view what) {
    auto found = skipped.find(what);
    if (found == skipped.end()) found = skipped.emplace(what, 0).first;
    ++found->second;
}

inline constexpr int MaxStavesPerPart = 16;
inline constexpr int MaxStaves = 999;
inline constexpr int MaxMeasures = 32767;
inline constexpr int MaxNotesPerEntry = EXENTRY_NOTE_SLOTS;
inline constexpr int Layers = 4;
// Raw text numbers and the incidences of a measure's expressions are signed 16-bit: at most
// 32767 distinct expression texts, and 32767 expressions in a measure (incidences 0 to 32766).
inline constexpr std::size_t MaxExpressionTexts = 32767;
inline constexpr int MaxExpressionsPerMeasure = 32767;

inline const ClefShape StandardClefs[] = {{'G', 2, 0}, {'C', 3, 0}, {'C', 4, 0}, {'F', 4, 0}};

}  // namespace fxhost::musicxml
