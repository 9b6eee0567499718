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
double TimeWidth(const TimeSignature& time);

// Where a measure of a staff is drawn, in pixels.
struct MeasurePlace {
    int staff = 1;
    int measure = 1;
    double left = 0;                          // where the measure's beat chart begins
    double right = 0;                         // and where its width ends
    const MeasureColumns* columns = nullptr;  // where its entries stand from `left`
    double top = 0;                           // the staff's top line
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
    void Time(const TimeSignature& time, double x, double top);
    // The measure's entries on every shown layer, with a clef where the clef changes inside it;
    // gives them as laid out, for the marks around them.
    std::vector<LaidLayer> Measure(const MeasurePlace& place);

private:
    SvgDevice& device_;
    const Document& document_;
};

}  // namespace fxhost
