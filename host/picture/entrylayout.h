// Where the entries of one measure of one staff go before anything is drawn: noteheads beside
// or across the stem, the accidentals that show, stem directions and lengths, beams and tuplets.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "picture/engraver.h"

namespace fxhost {

constexpr double StemWidth = 0.12 * Space;
constexpr double StemLength = 3.5 * Space;
constexpr double BeamThickness = 0.48 * Space;
constexpr double BeamDistance = 0.75 * Space;  // from one beam's edge to the next one's

// One note of a chord.
struct Head {
    int step = 0;        // on the staff: 0 the bottom line
    int staffShift = 0;  // where the score puts the note on another staff: the steps to it
    int diatonic = 0;    // C4 is 28
    double x = 0;        // the notehead's left edge
    int note = 0;        // the note record's index in the entry
    std::optional<int> accidental;
    int accidentalColumn = 0;  // 0 next to the chord, each further column left of it
    char enclosure = 0;        // '(' or '[' around the accidental, which then takes two columns
    bool tie = false;          // tied to the same pitch in the next entry
};

// One entry, placed.
struct Placed {
    const EXENTRY* entry = nullptr;
    std::int32_t position = 0;
    int clefIndex = 0;
    // The left edge of its notehead or rest: the entry's place on the host's layout, or for a
    // grace note a place before the note it leads to.
    double x = 0;
    NoteValue value;
    bool rest = false;
    bool grace = false;
    bool slashed = false;     // a grace note whose stem takes a slash: alone, or first under its beam
    double scale = 1;         // of every mark of the entry: grace and cue notes are drawn small
    std::vector<Head> heads;  // the lowest first
    Glyph headGlyph = Glyph::NoteheadBlack;
    double headWidth = 0;
    bool hasStem = false;
    bool stemUp = true;
    bool beamed = false;
    bool lowerVoice = false;
    double stemX = 0, stemBaseY = 0, stemEndY = 0;

    double LeftmostX() const;
    double RightmostX() const;
    // The x of an accidental's column, and where the leftmost column begins.
    double AccidentalX(int column) const;
    double AccidentalsLeft() const;
};

struct LaidTuplet {
    std::size_t first = 0, last = 0;  // entries of the layer
    TupletLook look;
    bool above = true;
    TupletDisplay display;
};

// One layer of the measure.
struct LaidLayer {
    int layer = 0;
    // Where several layers share the staff, each is a voice whose stems all go one way.
    std::optional<bool> voiceUp;
    std::vector<Placed> entries;
    std::vector<std::vector<std::size_t>> beamGroups;
    std::vector<LaidTuplet> tuplets;
    // The pitches of the layer's first entry in the next measure, at their x, where the same
    // system holds that measure: what a tie at the measure's end runs to.
    std::map<int, double> nextHeads;
};

// The measure's shown layers with notes or rests, laid out.
std::vector<LaidLayer> LayOutMeasure(const Document& document, const MeasurePlace& place);

// The room (pixels) that grace notes before the first notes of the measure on the staff need
// left of where the host's layout begins the measure; 0 where they fit, or there are none.
double LeadingGraceRoom(const Document& document, int staff, int measure, const MeasureColumns& columns);

}  // namespace fxhost
