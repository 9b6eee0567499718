// Engraving the music of the records: the clef, key and time signatures, and one measure of one
// staff with its notes, rests and marks, at the places the host's layout gives them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/hostdocument.h"
#include "picture/measurecolumns.h"
#include "picture/notation.h"
#include "picture/scorelooks.h"
#include "picture/svgdevice.h"

namespace fxhost {

struct LaidLayer;

// Pixels per EVPU, and so per staff space of 24 EVPU.
constexpr double PixelsPerEvpu = 0.5;
constexpr double Space = 24 * PixelsPerEvpu;

// The y of a staff step (0 the bottom line, 8 the top line) on a staff whose top line is at `top`.
inline double StepY(double top, double step) { return top + (8 - step) * Space / 2; }

// The notehead of a note value.
Glyph HeadGlyph(const NoteValue& value);

// A tie's outline from (x1, y) to (x2, y), bowed upwards or downwards: two curves that meet at
// the ends.
std::string TiePath(double x1, double x2, double y, bool up);

// Widths in pixels that the signatures take, their gap after them included.
double ClefWidth(const ClefLook& clef, bool change);
double KeyWidth(int fifths, int previousFifths);
double TimeWidth(const TimeSignature& time, TimeSymbol symbol);

// Where a measure of a staff is drawn, in pixels.
struct MeasurePlace {
    int staff = 1;
    int measure = 1;
    double left = 0;                          // where the measure's beat chart begins
    double right = 0;                         // and where its width ends
    const MeasureColumns* columns = nullptr;  // where its entries stand from `left`
    double stretch = 1;                       // how much the system's justification widens it
    double top = 0;                           // the staff's top line
    // The top line of every staff the system holds, by staff number: where a cross-staff note
    // stands.
    const std::map<int, double>* staffTops = nullptr;
    // Where the staff's next measure begins when the same system holds it; ties into a measure
    // the system does not hold run out to `systemEnd`.
    std::optional<double> nextLeft;
    const MeasureColumns* nextColumns = nullptr;  // of the next measure, where `nextLeft` is set
    double systemEnd = 0;
    bool scoreGivesBeams = false;  // beams by the score's groups rather than by the beat
    // The lines of lyrics under the staff, each a layer's verse, from `lyricsY` (the first
    // line's baseline) down.
    std::vector<LyricLine> lyricLines;
    double lyricsY = 0;
    // Where each line's syllables so far end, with the gap the next one keeps, carried from
    // measure to measure along the staff; none where no one carries it.
    std::map<LyricLine, double>* lyricsEnd = nullptr;

    // Where an entry at the position stands, in this measure or the next.
    double X(std::int32_t position) const { return left + columns->Offset(position) * stretch; }
    double NextX(std::int32_t position) const { return *nextLeft + nextColumns->Offset(position) * stretch; }
};

constexpr double LyricFontSize = 12;
constexpr double LyricSpacing = 1.6 * Space;  // from one line's baseline to the next one's

// Draws through the device, each mark in a group or with a class that says what it is.
class Engraver {
public:
    Engraver(SvgDevice& device, const Document& document) : device_(device), document_(document) {}

    void Clef(const ClefLook& clef, double x, double top, bool change);
    // The key signature, after naturals for what it cancels of the previous one.
    void Key(int fifths, int previousFifths, const ClefLook& clef, double x, double top);
    void Time(const TimeSignature& time, TimeSymbol symbol, double x, double top);
    // A barline at x of the staff, the one that closes the measure or (`opening`) the one that
    // opens it, its lines drawn right from x and a repeat's dots inside the measure; how far
    // right of x it reaches.
    double Barline(const BarlineLook& look, bool opening, double x, double top, int measure);
    // A brace whose right edge is at `right`, and a group's bracket in its style centred on x,
    // from the top line of one staff to the bottom line of another.
    void Brace(double right, double top, double bottom);
    void Bracket(const std::string& symbol, double x, double top, double bottom);
    // An accidental in parentheses ('(') or brackets ('['), from x on, at `scale` of its size.
    void EnclosedAccidental(Glyph accidental, char enclosure, double x, double y, double scale);
    // A rest for `count` measures between `left` and `right`: a thick bar on the middle line
    // with the count above the staff.
    void MultipleRest(int count, double left, double right, double top);
    // The measure's entries on every shown layer, with a clef where the clef changes inside it;
    // gives them as laid out, for the marks around them.
    std::vector<LaidLayer> Measure(const MeasurePlace& place);

private:
    SvgDevice& device_;
    const Document& document_;
};

}  // namespace fxhost
