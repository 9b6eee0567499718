// What the records say about the music, read as an engraver needs it: the clef, key and time
// signature in force, note values, where pitches sit on the staff, which accidentals show, how
// entries group under beams, tuplets, articulations, staff names and measure numbers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost {

// A clef as it looks (sign 'G', 'F', 'C', 'P' percussion, 'T' tab, 'N' none, on its line, with
// an octave change) and the offset that places notes under it.
struct ClefLook {
    char sign = 'G';
    int line = 2;
    int octave = 0;
    int offset = 0;  // the clef definition's: 0 treble, -6 alto, -12 bass
};

ClefLook ClefOf(const Document& document, int clefIndex);
// The clef index in force where the measure starts on the staff, and where it ends.
int ClefAtStart(const Document& document, int staff, int measure);
int ClefAtEnd(const Document& document, int staff, int measure);

// The staff a note of the entry stands on where the score puts it on another staff of the
// part than the entry's (`staff`): a cross-staff note of its voice; none otherwise.
std::optional<int> CrossStaffOf(const Document& document, const EXENTRY& entry, int note, int staff);

std::int16_t KeyOf(const Document& document, int measure);
// The key a staff is written in: the measure's key moved by the staff's transposition, unless
// the score is drawn at concert pitch, and how many steps its notes stand above where the
// written key's root alone puts them (a multiple of seven).
struct StaffKey {
    std::int16_t key = 0;
    int shift = 0;
};
StaffKey KeyOnStaff(const Document& document, int staff, int measure);

// Sharps (positive) or flats (negative) of the key signature.
int KeyFifths(std::int16_t key);
// The staff steps of the key signature's accidentals under the clef, in the order they are
// written.
std::vector<int> KeySteps(int fifths, const ClefLook& clef);

struct TimeSignature {
    int beats = 4;
    int beatType = 4;
    bool operator==(const TimeSignature& o) const { return beats == o.beats && beatType == o.beatType; }
    bool operator!=(const TimeSignature& o) const { return !(*this == o); }
};
// The measure's time signature; where the records give none, the one its length implies
// (4096 EDU read as 4/4, 1536 as 3/8).
TimeSignature TimeOf(const Document& document, int measure);
// Whether a time signature stands at the measure's start: at the first measure and where the
// time changes. A system that begins in the time of the one before shows none.
bool TimeStarts(const Document& document, int measure);
// The beat that beams group by (EDU): a quarter in 4/4, a dotted quarter in 6/8.
std::int32_t BeatOf(const TimeSignature& time);

// A written duration as a note value: 1536 EDU is a quarter (base 1024) with one dot.
struct NoteValue {
    std::int32_t base = 1024;
    int dots = 0;
    int Beams() const;  // flags or beams: 1 for an eighth, 2 for a sixteenth, 0 from a quarter up
};
NoteValue ValueOf(std::int32_t duration);

bool IsRest(const EXENTRY& entry);
int NoteCount(const EXENTRY& entry);  // 0 for a rest

// A note's pitch as a diatonic number (C4 is 28) and its alteration in semitones, from its
// displacement from the key's root and its alteration against the key.
int DiatonicOf(const EXNOTE& note, std::int16_t key);
int AlterationOf(const EXNOTE& note, std::int16_t key);
// The same as the staff writes it.
int DiatonicOf(const EXNOTE& note, const StaffKey& key);
int AlterationOf(const EXNOTE& note, const StaffKey& key);
// Where a diatonic pitch sits on the staff under the clef: 0 the bottom line, 8 the top line.
int StaffStep(int diatonic, const ClefLook& clef);

// Which notes need an accidental, through one measure of one staff in time order: a note shows
// one where its alteration differs from what the key and the earlier notes of the measure at the
// same pitch give, or where the records ask for one. A note tied over from before shows none.
class AccidentalTracker {
public:
    explicit AccidentalTracker(std::int16_t key) : key_(key) {}
    std::optional<int> Shown(int diatonic, int alteration, bool asked, bool tiedOver);

private:
    std::int16_t key_;
    std::map<int, int> altered_;
};

// Whether the score says how its notes are beamed: some entry starts a beam group and some
// entry continues the group of the one before it. A score read without beams starts a group at
// every entry; a document whose entries never say either gives none.
bool ScoreGivesBeams(const Document& document);

// The entries of one layer (by index) that share a beam. Where the score gives beams, its beam
// groups; where it gives none, eighths and shorter in a row without a rest between them,
// within one beat of the time signature, grace notes among themselves. A group of one takes a
// flag.
std::vector<std::vector<std::size_t>> BeamGroups(const std::vector<EXENTRY>& entries,
                                                 const TimeSignature& time, bool scoreGivesBeams);

// The lines that lyrics take under the staff in its measures from `first` to `last`: one for
// each layer and verse sung there, as (layer, verse), in order.
using LyricLine = std::pair<int, int>;
std::vector<LyricLine> LyricLines(const Document& document, int staff, int first, int last);

// A tuplet that starts at an entry: `actual` notes in the time of `normal`, over `span` EDU of
// written durations.
struct TupletLook {
    int actual = 3;
    int normal = 2;
    std::int32_t span = 0;
};
std::optional<TupletLook> TupletOf(const Document& document, const EXENTRY& entry);

// An articulation of an entry: its kind as an index into the score's articulation kinds
// (-1 when the definition names none), whether a fermata is turned under, and its shape.
struct ArticulationLook {
    int kind = -1;
    bool inverted = false;
    int shape = 0;
};
std::vector<ArticulationLook> ArticulationsOf(const Document& document, const EXENTRY& entry);

// The staff's full name without its text tags; empty when it has none.
std::string StaffName(const Document& document, int staff);
// The measure's number as printed, from the first measure number region that holds it; none
// for a measure that does not count in the numbering, as a pickup.
std::string MeasureNumber(const Document& document, int measure);

}  // namespace fxhost
