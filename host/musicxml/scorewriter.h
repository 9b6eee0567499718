// The score writer: what it reads of the document, the plan of each measure as a stream of
// events with exact durations, and the writer that plans (exportplan.cpp) and writes
// (musicxmlexport.cpp) them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fraction.h"
#include "hostdocument.h"
#include "scorerecords.h"

namespace fxhost::musicxml {

// Fields of host records, read as 0 (or empty) where the record is missing or too short.
inline std::int16_t Word(const RecordBytes* record, std::size_t offset) {
    if (!record || record->size() < offset + 2) return 0;
    std::int16_t value;
    std::memcpy(&value, record->data() + offset, 2);
    return value;
}

inline std::int32_t Long(const RecordBytes* record, std::size_t offset) {
    if (!record || record->size() < offset + 4) return 0;
    std::int32_t value;
    std::memcpy(&value, record->data() + offset, 4);
    return value;
}

inline std::uint8_t Byte(const RecordBytes* record, std::size_t offset) {
    return record && record->size() > offset ? (*record)[offset] : 0;
}

// A NUL-terminated text of the record from `offset`, at most `size` bytes.
inline std::string Chars(const RecordBytes* record, std::size_t offset, std::size_t size) {
    std::string text;
    for (std::size_t i = offset; record && i < record->size() && i < offset + size && (*record)[i]; ++i)
        text += char((*record)[i]);
    return text;
}

// The plain text of a raw text: Enigma tags removed, doubled carets made single.
std::string WithoutTags(const std::string& text);

// The first font command of a raw text ("fontMus", "fontTxt" or "font"); empty when none.
std::string FontCommand(const std::string& text);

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
    enum class Kind { Backup, Forward, Clef, Direction, Entry } kind = Kind::Entry;
    Fraction amount;  // the cursor move, the direction's offset or the entry's duration (EDU)
    int staffIndex = 0;
    int clef = 0;
    bool dynamics = false;
    std::string text;
    // Entries.
    const EXENTRY* entry = nullptr;
    int layer = 0;
    double offset = 0;  // EVPU from the measure's start
    int tupletActual = 0, tupletNormal = 0;
    bool tupletStart = false, tupletStop = false;
    std::vector<Written> pitches;
    std::vector<bool> tieStops;
    std::vector<ArticulationMark> marks;
};

// Writes one document: plans every measure of every part first (the divisions depend on all
// durations), then writes the text.
class Writer {
public:
    explicit Writer(const Document& document) : document_(document) {}
    std::string Write();

private:
    void FindParts();
    std::vector<Event> Plan(std::size_t part, int measure);
    void PlanLayer(std::size_t part, int measure, int staffIndex, int layer,
                   const std::vector<EXENTRY>& entries, std::vector<Event>& events, Fraction& cursor,
                   Fraction& end, std::vector<Event>& points);
    void MoveTo(Fraction target, Fraction& cursor, Fraction& end, std::vector<Event>& events);
    void Place(Event point, Fraction& cursor, Fraction& end, std::vector<Event>& events);
    Written WrittenPitch(const EXNOTE& note, std::int16_t key, const StaffTransposition& transposition) const;
    std::vector<ArticulationMark> MarksOf(const EXENTRY& entry) const;
    ClefShape ShapeOf(int clef) const;
    std::vector<std::string> MeasureNumbers() const;
    std::int16_t KeyOf(int measure) const;
    std::pair<int, int> TimeOf(int measure) const;
    void Need(Fraction edu);
    void WriteAttributes(std::ostringstream& out, std::size_t part, int measure);
    void WriteEvent(std::ostringstream& out, const Event& event, std::size_t part);
    std::string Divisions(Fraction edu) const;

    const Document& document_;
    std::vector<Part> parts_;
    std::map<int, StaffInfo> staves_;
    std::map<std::pair<int, int>, std::vector<Written>> ties_;  // by (staff, layer): pending ties
    std::map<int, int> clefs_;                                  // by staff: clef in force
    std::int64_t divisions_ = 1;                                // per quarter
};

}  // namespace fxhost::musicxml
