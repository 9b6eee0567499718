// What a score held beyond what the host's records model, kept beside the records so that
// writing the score gives it back where it stood. It is the host's own: no service reads it, and
// a plug-in sees only the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdk/fxrecords.h"

namespace fxhost {

// How a kept piece relates to the records.
enum class PieceKind : std::uint8_t {
    Own,         // holds nothing the records model: written as it stands
    Shows,       // shows the model's value `state`: written while the model still has it
    Marker,      // no text: tells the writer to write its own element here
    Attributes,  // the holder's own attributes, as ` name="value"...`
    DefaultX,    // the value of the holder's default-x, while its measure is laid out as read
    TieStart,    // a tie or tied start, while the note keeps its tie and pitch `state`
    TieStop,     // a tie or tied stop, while the note keeps its pitch `state`
    GroupOpen,   // the start tag of one <notations> element; its children follow it
    TupletMark,  // a <tuplet> notation, while the entry's tuplet is `state`
    Marks,       // <articulations> or <fermata>, while the entry's marks hash to `state`
    Lyric,       // a <lyric>, while one of the entry's syllables hashes to `state`
};

// The texts of kept pieces, one after another in blocks that never move: a score keeps
// something of nearly every note, and a text of its own for each would cost an allocation each.
class KeptTexts {
public:
    // A lasting copy of `text`.
    std::string_view Add(std::string_view text);

private:
    // Each block is given its capacity when it is made and never grows beyond it, so its text
    // stays where it is; a deque moves none of them.
    std::deque<std::string> blocks_;
    std::string* filling_ = nullptr;
};

// One element (or the attributes of one) as the score wrote it: valid UTF-8 XML, in the texts
// of the material that holds it. `slot` is its place among its holder's children, in the order
// MusicXML gives them.
struct KeptPiece {
    std::uint8_t slot = 0;
    PieceKind kind = PieceKind::Own;
    std::int32_t state = 0;
    std::string_view xml;
};

using KeptPieces = std::vector<KeptPiece>;

// The state a kept key shows: the key as the part writes it (fifths and mode), so that it is
// written again only while the records' key and the staff's transposition still write it so.
constexpr std::int32_t WrittenKeyState(int fifths, bool minor) {
    return (minor ? key_signature::MinorMode << key_signature::ModeShift : 0) |
           (fifths & key_signature::FifthsBits);
}

// The state a kept clef shows: the staff it names (0 for all), how it looks, and its clef index,
// so that it is written again only while the clef in force is that index and its definition
// still looks so. Staff and index each fit a byte; the look fits thirteen bits.
constexpr std::int32_t ClefShapeCode(char sign, int line, int octave) {
    return (sign & 0x7F) << 6 | (line & 7) << 3 | ((octave + 3) & 7);
}
constexpr std::int32_t ClefState(int staff, std::int32_t shapeCode, int index) {
    return (staff & 0xFF) << 24 | shapeCode << 8 | (index & 0xFF);
}
constexpr int ClefStateStaff(std::int32_t state) { return int(std::uint32_t(state) >> 24); }
constexpr int ClefStateIndex(std::int32_t state) { return state & 0xFF; }
constexpr std::int32_t ClefStateShape(std::int32_t state) { return (state >> 8) & 0xFFFF; }

// Kept pieces that lie together, in their order; a view into the store that holds them.
struct KeptSpan {
    const KeptPiece* begin = nullptr;
    const KeptPiece* end = nullptr;
    bool empty() const { return begin == end; }
};

// Where an element of a measure stood: before its first attributes block, note, backup or
// forward; among them at a time; or after the last note, backup or forward.
enum class KeptPlace : std::uint8_t { Leading, Among, Trailing };

// An element of a measure that stands at a time rather than on a note: a barline, a chord
// symbol, a print, a sound, a direction, or an attributes block among the notes.
struct KeptEvent {
    enum class Kind : std::uint8_t { Element, Direction, Attributes } kind = Kind::Element;
    KeptPlace place = KeptPlace::Among;
    // The time where the score's cursor stood, in EDU: timeNum / timeDen.
    std::int64_t timeNum = 0, timeDen = 1;
    // The element whole, in the texts of the material that holds it: a score may keep an
    // element at nearly every time, and a text of its own for each would cost an allocation and
    // more than the element's own size.
    std::string_view xml;
    // A direction: a hash of each expression it shows, `expressionCount` of the material's
    // expression hashes from `firstExpression` (those are written from the records, so the
    // direction is written whole only while all of them are as read), and what is left of it
    // once they are written on their own (empty when nothing is), in the texts too.
    std::uint32_t firstExpression = 0, expressionCount = 0;
    std::string_view remainder;
    // An attributes block: its children.
    KeptPieces pieces;
};

// What a part kept of one measure.
struct KeptMeasure {
    std::string attributes;  // of <measure> beside number, width and implicit: ` name="value"...`
    // The number as written, while the records give `numberShown`; the width as written (empty
    // where the score gave none), while the measure is laid out as it was read.
    std::string number, numberShown;
    std::string width;
    KeptPieces startAttributes;  // the children of the attributes block that opens the measure
    std::vector<KeptEvent> events;
};

// What a part kept of its listing.
struct KeptPart {
    std::string id;
    std::string listedBefore;  // part-list elements (part groups) before its score-part
    KeptPieces listing;        // the children of its score-part
};

// All a score kept, by where it stood. Parts and their measures are found by staff number:
// the part's first staff for what belongs to the part, or the staff an element names. Notes
// are found by entry number and note ID (0 for a rest), so that they follow their entries
// whatever a plug-in changes.
struct KeptMaterial {
    bool fromScore = false;           // whether the document was read from a score at all
    std::string namespaces;           // the root's namespace declarations, each with a space before it
    std::string header;               // work, movement number and title
    std::string identification;       // its children before <encoding>
    std::string identificationAfter;  // and after
    std::string defaults;             // <defaults>, empty when the score had none
    std::int64_t divisions = 0;       // the score's divisions where it kept to one value; else 0

    std::string credits;                        // every <credit>
    std::string listedAfter;                    // part-list elements after the last score-part
    std::map<int, KeptPart> parts;              // by the part's first staff
    std::map<std::pair<int, int>, int> voices;  // the score's voice number of each (staff, layer)
    // Each measure's layout as read, by measure number (0 unused): its width and the beat chart
    // it had. While a measure keeps both, its notes stand where the score placed them.
    struct Layout {
        std::int16_t width = 0;
        std::uint32_t chart = 0;  // the chart's generation; 0 for none
    };
    std::vector<Layout> layouts;
    // The hashes of the expressions kept directions show, each direction's together.
    std::vector<std::uint32_t> expressionHashes;

    // The texts of every kept piece. Copies of the material share them: they are only added to,
    // by the reader that fills the material.
    std::shared_ptr<KeptTexts> texts = std::make_shared<KeptTexts>();

    const KeptMeasure* FindMeasure(int staff, int measure) const;
    KeptMeasure& Measure(int staff, int measure) { return measures_[{staff, measure}]; }
    std::map<std::pair<int, int>, KeptMeasure>& Measures() { return measures_; }

    // The pieces of every note lie in one store, each note's together: a note names its run of
    // `count` pieces from `first`. Adding notes in ascending order of entry number and note ID,
    // as reading does, appends.
    KeptPieces notePieces;
    void AddNote(std::int32_t entryNumber, std::int16_t noteID, std::uint32_t first, std::uint32_t count);
    // The note's pieces; empty when it kept none.
    KeptSpan FindNote(std::int32_t entryNumber, std::int16_t noteID) const;

private:
    static std::uint64_t NoteKey(std::int32_t entryNumber, std::int16_t noteID) {
        return std::uint64_t(std::uint32_t(entryNumber)) << 16 | std::uint16_t(noteID);
    }
    std::map<std::pair<int, int>, KeptMeasure> measures_;  // by (staff, measure)
    // Each note's run of pieces, in key order.
    struct NoteRun {
        std::uint64_t key = 0;
        std::uint32_t first = 0, count = 0;
    };
    std::vector<NoteRun> notes_;
};

}  // namespace fxhost
