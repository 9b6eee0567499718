// The score writer: what it reads of the document, the plan of each measure as a stream of
// events with exact durations, and the writer that plans (exportplan.cpp, measurepoints.cpp)
// and writes (musicxmlexport.cpp, notewriting.cpp) them, with what the score kept beside the
// records where it stood.
#pragma once

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/hostdocument.h"
#include "document/keptmaterial.h"
#include "document/recordfields.h"
#include "document/scorerecords.h"
#include "musicxml/fraction.h"
#include "musicxml/keptslots.h"

namespace fxhost::musicxml {

// The text being written, appended to one string: a score is written in one pass, and a stream
// would cost a call through its buffer and locale for every piece. Whole numbers come out in
// decimal without grouping, whatever the program's locale; a character as itself.
class XmlOut {
public:
    XmlOut& operator<<(std::string_view text) {
        text_.append(text);
        return *this;
    }
    XmlOut& operator<<(const char* text) { return *this << std::string_view(text); }
    XmlOut& operator<<(const std::string& text) { return *this << std::string_view(text); }
    XmlOut& operator<<(char c) {
        text_ += c;
        return *this;
    }
    template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
    XmlOut& operator<<(Number value) {
        static_assert(!std::is_same_v<Number, bool> && sizeof(Number) > 1,
                      "a number, not a flag or a character");
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, written.ptr);
        return *this;
    }
    bool empty() const { return text_.empty(); }
    const std::string& Text() const { return text_; }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

// EVPU to tenths of a staff space (24 EVPU).
std::string Tenths(double evpu);

// The inside of a <clef> element: its sign, line and octave change.
void WriteClefShape(XmlOut& out, const ClefShape& shape);

// A part: its staves in score order, and its name.
struct Part {
    std::vector<int> staves;
    std::string name;
};

// What the writer keeps of a staff.
struct StaffInfo {
    int part = -1;
    int index = 0;  // within the part
    StaffTransposition transposition;
    std::uint16_t transpositionWord = 0;  // as the staff record holds it
    int initialClef = 0;
};

// A written pitch.
struct Written {
    int step = 0;  // from C
    int octave = 4;
    int alter = 0;
    bool operator<(const Written& o) const {
        return std::tie(step, octave, alter) < std::tie(o.step, o.octave, o.alter);
    }
};

// An articulation as its definition shows it.
struct ArticulationMark {
    int kind = -1;  // index in ArticulationKinds; -1 when the definition does not say
    int inverted = 0;
    int shape = 0;
};

// One element of a measure's stream.
struct Event {
    enum class Kind { Backup, Forward, Clef, Direction, Entry, Kept, Attributes } kind = Kind::Entry;
    // The cursor move, the direction's offset, the entry's duration, or where a clef change, a
    // kept element or an attributes block stands (EDU).
    Fraction amount;
    int staffIndex = 0;
    int clef = 0;
    bool dynamics = false;
    std::string text;        // a direction's words; an element of the writer's own (a system break)
    std::uint32_t hash = 0;  // a direction's ExpressionHash
    // A kept element as the score wrote it (or what is left of it); `text` when empty.
    std::string_view xml;
    // Forwards that move within a layer, which say its voice.
    bool inLayer = false;
    // Attributes blocks: whether the block opens the measure; the clef changes it writes (staff
    // index, clef), and with them the clef of each staff where the block stands; its kept children.
    bool opens = false;
    std::vector<std::pair<int, int>> clefs;
    std::vector<int> clefsInForce;
    const KeptPieces* pieces = nullptr;
    // Entries.
    const EXENTRY* entry = nullptr;
    int layer = 0;
    double offset = 0;  // EVPU from the measure's start
    int tupletActual = 0, tupletNormal = 0;
    bool tupletStart = false, tupletStop = false;
    std::vector<Written> pitches;
    std::vector<bool> tieStops;
    std::vector<ArticulationMark> marks;
    // The entry's beam as its flags tell it, and the beams of the notes beamed to it on either
    // side (0 where there is none), from which its own beams are written.
    BeamState beam = BeamState::Alone;
    int beams = 0, beamsBefore = 0, beamsAfter = 0;
};

// The kept pieces of a holder, slot by slot in their order: each call takes those of one slot
// and leaves behind those of earlier slots not asked for.
class Slots {
public:
    explicit Slots(KeptSpan pieces) : at_(pieces.begin), end_(pieces.end) {}
    explicit Slots(const KeptPieces* pieces)
        : at_(pieces ? pieces->data() : nullptr), end_(pieces ? pieces->data() + pieces->size() : nullptr) {}
    template <typename Slot>
    KeptSpan Take(Slot slot) {
        while (at_ != end_ && at_->slot < SlotOf(slot)) ++at_;
        const KeptPiece* begin = at_;
        while (at_ != end_ && at_->slot == SlotOf(slot)) ++at_;
        return {begin, at_};
    }

private:
    const KeptPiece* at_;
    const KeptPiece* end_;
};

// Items matched by a key, each key's in their order: Take answers the first item of a key that
// no earlier Take answered, so that matching many items with many keys costs a search each
// rather than a walk over all of them.
class FirstUntaken {
public:
    FirstUntaken() = default;
    // `keys[i]` is the key of item i.
    explicit FirstUntaken(const std::vector<std::uint32_t>& keys) { Match(keys); }
    // Starts again with these items, none taken, in the room of the items before.
    void Match(const std::vector<std::uint32_t>& keys);
    // The index of the first item with `key` not taken yet, now taken; -1 where every one is.
    std::ptrdiff_t Take(std::uint32_t key);
    // Gives back the item with `key` taken last, so that it is the next such item taken again.
    void GiveBack(std::uint32_t key);
    bool Taken(std::size_t item) const { return taken_[item]; }

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byKey_;  // (key, item), in order
    std::vector<std::uint32_t> takenOfRun_;  // at the first of each key's run: how many were taken
    std::vector<bool> taken_;                // by item
};

class AttributeLines;
class NoteSlots;

// Writes one document: plans every measure of every part first (the divisions depend on all
// durations), then writes the text.
class Writer {
public:
    explicit Writer(const Document& document) : document_(document), kept_(document.Kept()) {}
    std::string Write();

private:
    void FindParts();
    std::vector<Event> Plan(std::size_t part, int measure);
    void PlanLayer(std::size_t part, int measure, int staffIndex, int layer,
                   const std::vector<EXENTRY>& entries, std::vector<Event>& events, Fraction& cursor,
                   Fraction& end, std::vector<Event>& points);
    // What stands at a time in a measure rather than on an entry (measurepoints.cpp): the clef
    // changes of a staff; its kept elements and markings, in time order, with the kept elements
    // that stood before or after all notes set aside; and the clef changes an attributes block
    // takes over from `clefs` (by staff index).
    std::vector<Event> ClefChanges(std::size_t part, int measure, int staffIndex);
    std::vector<Event> StaffPoints(std::size_t part, int measure, int staffIndex, std::vector<Event>& leading,
                                   std::vector<Event>& trailing);
    void TakeClefChanges(Event& block, std::vector<std::vector<Event>>& clefs);
    // A block after the measure's last note takes the clef changes its kept clefs show at the
    // start of the next measure.
    void TakeNextClefChanges(Event& block, std::size_t part, int measure);
    void MoveTo(Fraction target, Fraction& cursor, Fraction& end, std::vector<Event>& events, int layer = -1,
                int staffIndex = 0);
    void Place(Event point, Fraction& cursor, Fraction& end, std::vector<Event>& events);
    Written WrittenPitch(const EXNOTE& note, std::int16_t key, const StaffTransposition& transposition) const;
    std::vector<ArticulationMark> MarksOf(const EXENTRY& entry) const;
    ClefShape ShapeOf(int clef) const;
    std::int16_t KeyOf(int measure) const;
    std::pair<int, int> TimeOf(int measure) const;
    void Need(Fraction edu);
    void WriteHeader(XmlOut& out);
    void WriteMeasureStart(XmlOut& out, std::size_t part, int measure, const std::string& number);
    void WriteAttributes(XmlOut& out, const Event& event, std::size_t part, int measure);
    void WriteAttributeClefs(AttributeLines& lines, const Event& event, std::size_t part, bool first,
                             KeptSpan keptClefs);
    void WriteTranspositions(AttributeLines& lines, std::size_t part, bool first, KeptSpan transposes);
    // The key the part writes in the measure: its fifths (concert plus the transposition's) and
    // whether it is minor.
    std::pair<int, bool> WrittenKey(std::size_t part, int measure) const;
    void WriteKey(XmlOut& out, std::size_t part, int measure);
    void WriteEvent(XmlOut& out, const Event& event, std::size_t part, int measure);
    void WriteEntry(XmlOut& out, const Event& event, std::size_t part, int measure);
    void WriteNote(XmlOut& out, const Event& event, int k, std::size_t part, int measure,
                   const std::vector<KeptSpan>& kept);
    // The pieces of WriteNote, in the order of a note's children. The ties a note has, for its
    // notations.
    struct NoteTies {
        std::int32_t pitchState = 0;  // 0 for a rest
        bool start = false, stop = false;
    };
    void WriteNoteStart(XmlOut& out, const Event& event, KeptSpan pieces, int measure);
    NoteTies WritePitchAndDuration(NoteSlots& note, const Event& event, int k, std::size_t part);
    void WriteTypeAndModification(NoteSlots& note, const Event& event, int k, std::int32_t pitchState);
    void WriteStemAndBeams(NoteSlots& note, const Event& event, int k, std::size_t part);
    void WriteNotationsAndLyrics(NoteSlots& note, const Event& event, int k, const NoteTies& ties,
                                 const std::vector<KeptSpan>& kept);
    std::string Notations(const Event& event, int k, KeptSpan pieces, std::int32_t pitch, bool tieStop,
                          bool marksKept, bool tupletKept);
    std::string Lyrics(const Event& event, const std::vector<KeptSpan>& kept);
    std::string Divisions(Fraction edu) const;
    bool FitsTheScoresDivisions(const Event& event) const;
    void AlignMoves(std::vector<Event>& events) const;
    // Whether the event moves the cursor or stands at an offset: its amount is a duration.
    static bool Moves(const Event& event) {
        return event.kind == Event::Kind::Backup || event.kind == Event::Kind::Forward ||
               event.kind == Event::Kind::Direction || event.kind == Event::Kind::Entry;
    }
    // Whether the measure has the width and beat chart it was read with; asked of every note, so
    // found for every measure first.
    void FindLayoutsAsRead();
    bool LaidOutAsRead(int measure) const;
    // The voice of a layer: the score's, or one of four for each staff of the part.
    int VoiceOf(const Event& event, std::size_t part) const;

    // What planning a measure reads and changes beyond the document: the ties pending and the
    // clef in force on each staff.
    struct PlanState {
        std::map<std::pair<int, int>, std::vector<Written>> ties;
        std::map<int, int> clefs;
    };
    // A measure's plan, or, where it is not held, the state to make it again from.
    struct PlannedMeasure {
        std::vector<Event> events;
        std::optional<PlanState> state;
    };

    const Document& document_;
    const KeptMaterial& kept_;
    std::vector<int> systems_;  // the first measure of each system, as the host lays them out
    std::vector<Part> parts_;
    std::vector<std::string> ids_;  // of each part
    std::map<int, StaffInfo> staves_;
    std::map<std::pair<int, int>, std::vector<Written>> ties_;  // by (staff, layer): pending ties
    std::map<int, int> clefs_;                                  // by staff: clef in force
    std::pair<std::size_t, int> keyWrittenAhead_{0, 0};         // (part, measure) whose key is written
    std::int64_t divisions_ = 1;                                // per quarter
    std::vector<bool> laidOutAsRead_;                           // by measure
    // The kept pieces of each note of the entry being written, and its kept lyrics with their
    // hashes: reused from entry to entry.
    std::vector<KeptSpan> keptNotes_;
    std::vector<const KeptPiece*> keptLyrics_;
    std::vector<std::uint32_t> lyricHashes_;
    FirstUntaken untakenLyrics_;
};

}  // namespace fxhost::musicxml
