// What a picture draws of the material a document keeps beside its records: slurs, ornaments
// and dynamics of notes, and the wedges, metronome marks, pedal marks, octave lines, chord
// symbols and endings of measures, read from the kept elements as the score wrote them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost {

// One element of a kept XML text: its name, its attributes' text and the text right after its
// start tag, decoded.
struct KeptElement {
    std::string_view name;
    std::string_view attributes;
    std::string text;
    std::string Attribute(std::string_view attribute) const;
};

// Every element of the text in document order; a text cut short yields what came before.
std::vector<KeptElement> KeptElements(std::string_view xml);

// A mark a note's notations hold that the records do not.
struct NoteMark {
    enum class Kind { SlurStart, SlurStop, Ornament, Dynamics } kind = Kind::SlurStart;
    int number = 1;         // a slur's number, pairing its start and stop
    std::string placement;  // "above", "below" or empty where the score leaves it to the engraver
    std::string name;       // an ornament's element name; the letters of a dynamics mark
};

// The marks of an entry's notes (of its rest, for a rest), in the order the score gives them.
std::vector<NoteMark> NoteMarksOf(const Document& document, const EXENTRY& entry);

// A mark of a measure that stands at a time of its own.
struct MeasureMark {
    enum class Kind { Wedge, Metronome, Pedal, OctaveShift, Harmony, Ending } kind = Kind::Wedge;
    std::int32_t position = 0;  // EDU from the measure's start
    bool atEnd = false;         // at the measure's end: an ending closed by the right barline
    std::string type;           // "crescendo", "stop", "start", "up", "change", "discontinue"...
    int number = 1;             // pairing a start with its stop
    std::string placement;
    // What it shows: a chord symbol's name, an ending's number, a metronome's beats per minute,
    // an octave line's size.
    std::string text;
    std::string beatUnit;  // a metronome's note value ("quarter") and its dots
    int beatDots = 0;
};

// The marks kept for the staff in the measure, in the order the score gives them.
std::vector<MeasureMark> MeasureMarksOf(const Document& document, int staff, int measure);

}  // namespace fxhost
