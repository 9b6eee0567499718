// The marks of a staff that belong to its entries rather than to one note's drawing: slurs,
// ornaments, dynamics, words, chord symbols, metronome marks, hairpins, pedal marks, octave
// lines and endings, stacked above and below the staff so that none lands on another, on the
// notes, or on the staff.
#pragma once

#include <vector>

#include "document/hostdocument.h"
#include "picture/entrylayout.h"
#include "picture/svgdevice.h"

namespace fxhost {

// One measure of a staff as the engraver laid it out.
struct MeasureLaid {
    int measure = 1;
    double start = 0;  // the barline before it, or where a system's music begins
    double left = 0;   // where its beat chart begins
    double end = 0;    // the barline after it
    const MeasureColumns* columns = nullptr;
    double stretch = 1;  // how much the system's justification widens it
    std::vector<LaidLayer> layers;
};

// The measures of one staff in one copy of a system.
struct StaffLaid {
    int staff = 1;
    double top = 0;  // the staff's top line
    double musicStart = 0, systemEnd = 0;
    // Where lyrics are sung under the staff, the first line's baseline and the last's.
    bool lyrics = false;
    double lyricsTop = 0, lyricsBottom = 0;
    std::vector<MeasureLaid> measures;
};

// Draws the staff's marks, each mark a group or element with its class and the measure it
// starts in (`data-measure`); a slur, hairpin or line that runs on from the system before, or
// on into the next, is drawn to the system's edge and its piece after the break says
// `data-continued`.
void DrawMarks(SvgDevice& device, const Document& document, const StaffLaid& staff);

// The room (pixels) a staff's marks take beyond its notes over measures `first` to `last`.
struct MarkRoom {
    double above = 0, below = 0;
};
MarkRoom RoomForMarks(const Document& document, int staff, int first, int last, bool lyrics);

// How far the notes of a staff, their stems and articulations reach below its bottom line
// (pixels) over measures `first` to `last`: where lyrics may begin under it.
double ReachBelow(const Document& document, int staff, int first, int last);

}  // namespace fxhost
