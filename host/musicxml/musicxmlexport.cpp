// Writing MusicXML: each measure of each part is first planned as a stream of notes, cursor
// moves and markings with exact durations; the divisions are then chosen so that all of them
// are whole numbers, and the streams are written out.
#include "musicxmlexport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "hostlayout.h"
#include "musicxmlimport.h"
#include "notespacing.h"
#include "outputfile.h"
#include "textformat.h"

namespace fxhost {

namespace {

// A duration or position in EDU, exactly.
struct Ratio {
    std::int64_t num = 0;
    std::int64_t den = 1;
};

std::int64_t Checked(bool overflowed, std::int64_t value) {
    if (overflowed) throw std::overflow_error("the durations cannot be written exactly");
    return value;
}

std::int64_t Mul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    const bool overflowed = __builtin_mul_overflow(a, b, &r);
    return Checked(overflowed, r);
}

std::int64_t Abs(std::int64_t a) { return a < 0 ? -a : a; }

Ratio Make(std::int64_t num, std::int64_t den) {
    if (den < 0) num = -num, den = -den;
    const std::int64_t divisor = std::gcd(Abs(num), den);
    return divisor > 1 ? Ratio{num / divisor, den / divisor} : Ratio{num, den};
}

Ratio operator+(Ratio a, Ratio b) {
    const std::int64_t common = std::gcd(a.den, b.den);
    std::int64_t sum = 0;
    const bool overflowed =
        __builtin_add_overflow(Mul(a.num, b.den / common), Mul(b.num, a.den / common), &sum);
    Checked(overflowed, 0);
    return Make(sum, Mul(a.den, b.den / common));
}
Ratio operator-(Ratio a, Ratio b) { return a + Ratio{-b.num, b.den}; }
Ratio operator*(Ratio a, Ratio b) {
    const std::int64_t g1 = std::gcd(Abs(a.num), b.den);
    const std::int64_t g2 = std::gcd(Abs(b.num), a.den);
    return Make(Mul(a.num / g1, b.num / g2), Mul(a.den / g2, b.den / g1));
}
bool operator<(Ratio a, Ratio b) { return (b - a).num > 0; }
bool operator==(Ratio a, Ratio b) { return a.num == b.num && a.den == b.den; }

// Nearest whole number, halves rounded up, as the importer rounds.
std::int64_t Round(Ratio r) {
    const std::int64_t twice = 2 * r.num + r.den;
    const std::int64_t den = 2 * r.den;
    return twice / den - ((twice % den != 0) && (twice < 0) ? 1 : 0);
}

Ratio Whole(std::int64_t value) { return Ratio{value, 1}; }

std::int16_t Word(const RecordBytes* record, std::size_t offset) {
    if (!record || record->size() < offset + 2) return 0;
    std::int16_t value;
    std::memcpy(&value, record->data() + offset, 2);
    return value;
}

std::int32_t Long(const RecordBytes* record, std::size_t offset) {
    if (!record || record->size() < offset + 4) return 0;
    std::int32_t value;
    std::memcpy(&value, record->data() + offset, 4);
    return value;
}

std::uint8_t Byte(const RecordBytes* record, std::size_t offset) {
    return record && record->size() > offset ? (*record)[offset] : 0;
}

// A NUL-terminated text of the record from `offset`, at most `size` bytes.
std::string Chars(const RecordBytes* record, std::size_t offset, std::size_t size) {
    std::string text;
    for (std::size_t i = offset; record && i < record->size() && i < offset + size && (*record)[i]; ++i)
        text += char((*record)[i]);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Text

// The plain text of a raw text: Enigma tags removed, doubled carets made single.
std::string WithoutTags(const std::string& text) {
    std::string plain;
    bool inTag = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (inTag) {
            if (text[i] == ')') inTag = false;
        } else if (text[i] != '^') {
            plain += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '^') {
            plain += '^';
            ++i;
        } else {
            inTag = true;
        }
    }
    return plain;
}

// The first font command of a raw text ("fontMus", "fontTxt" or "font"); empty when none.
std::string FontCommand(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '^') continue;
        if (i + 1 < text.size() && text[i + 1] == '^') {
            ++i;
            continue;
        }
        const std::size_t end = text.find_first_of("(,)", i + 1);
        const std::string command =
            text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        if (command == "fontMus" || command == "fontTxt" || command == "font") return command;
        i = text.find(')', i);
        if (i == std::string::npos) break;
    }
    return "";
}

// EVPU to tenths of a staff space (24 EVPU).
std::string Tenths(double evpu) { return Decimal(evpu * 5.0 / 12.0, 4); }

// ---------------------------------------------------------------------------------------------
// What the document holds, as the writer needs it.

struct Transposition {
    int diatonic = 0;   // written minus concert, in steps
    int chromatic = 0;  // written minus concert, in semitones
    int alteration = 0;
};

int SignedBits(int word, int shift, int width) {
    const int value = (word >> shift) & ((1 << width) - 1);
    return (value & (1 << (width - 1))) ? value - (1 << width) : value;
}

Transposition TranspositionOf(std::uint16_t word) {
    Transposition result;
    if (word == 0) return result;
    if (word & 0x2000) {
        result.diatonic = SignedBits(word, 0, 8);
        result.alteration = SignedBits(word, 8, 4);
    } else {
        result.diatonic = SignedBits(word, 6, 6);
        result.alteration = SignedBits(word, 0, 6);
    }
    // A fifth is 4 steps and 7 semitones, so k fifths of key over d steps make
    // 7 * chromatic = k + 12 * d: a major second up (d 1, k 2) is 2 semitones.
    const int sevenfold = result.alteration + 12 * result.diatonic;
    result.chromatic = int(Round(Make(sevenfold, 7)));
    return result;
}

struct Part {
    std::vector<int> staves;
    std::string name;
};

struct StaffInfo {
    int part = -1;
    int index = 0;  // within the part
    Transposition transposition;
    int initialClef = 0;
};

struct ClefShape {
    char sign = 'G';
    int line = 2;
    int octave = 0;
};

// The inside of a <clef> element: its sign, line and octave change.
void WriteClefShape(std::ostringstream& out, const ClefShape& shape) {
    switch (shape.sign) {
        case 'P':
            out << "<sign>percussion</sign>";
            break;
        case 'T':
            out << "<sign>TAB</sign>";
            break;
        case 'J':
            out << "<sign>jianpu</sign>";
            break;
        case 'N':
            out << "<sign>none</sign>";
            break;
        default:
            out << "<sign>" << shape.sign << "</sign>";
    }
    if (shape.line > 0) out << "<line>" << shape.line << "</line>";
    if (shape.octave) out << "<clef-octave-change>" << shape.octave << "</clef-octave-change>";
}

// A written pitch.
struct Written {
    int step = 0;  // from C
    int octave = 4;
    int alter = 0;
    bool operator<(const Written& o) const {
        return std::tie(step, octave, alter) < std::tie(o.step, o.octave, o.alter);
    }
};

struct ArticulationMark {
    int kind = -1;  // index in ArticulationKinds; -1 when the definition does not say
    int inverted = 0;
    int shape = 0;
};

// One element of a measure's stream.
struct Event {
    enum class Kind { Backup, Forward, Clef, Direction, Entry } kind = Kind::Entry;
    Ratio amount;  // the cursor move, the direction's offset or the entry's duration (EDU)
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

class Writer {
public:
    explicit Writer(const Document& document) : document_(document) {}
    std::string Write();

private:
    void FindParts();
    std::vector<Event> Plan(std::size_t part, int measure);
    void PlanLayer(std::size_t part, int measure, int staffIndex, int layer,
                   const std::vector<EXENTRY>& entries, std::vector<Event>& events, Ratio& cursor, Ratio& end,
                   std::vector<Event>& points);
    void MoveTo(Ratio target, Ratio& cursor, Ratio& end, std::vector<Event>& events);
    Written WrittenPitch(const EXNOTE& note, std::int16_t key, const Transposition& transposition) const;
    std::vector<ArticulationMark> MarksOf(const EXENTRY& entry) const;
    ClefShape ShapeOf(int clef) const;
    std::vector<std::string> MeasureNumbers() const;
    std::int16_t KeyOf(int measure) const;
    std::pair<int, int> TimeOf(int measure) const;
    void Need(Ratio edu);
    void WriteAttributes(std::ostringstream& out, std::size_t part, int measure);
    void WriteEvent(std::ostringstream& out, const Event& event, std::size_t part);
    std::string Divisions(Ratio edu) const;

    const Document& document_;
    std::vector<Part> parts_;
    std::map<int, StaffInfo> staves_;
    std::map<std::pair<int, int>, std::vector<Written>> ties_;  // by (staff, layer): pending ties
    std::map<int, int> clefs_;                                  // by staff: clef in force
    std::int64_t divisions_ = 1;                                // per quarter
};

void Writer::FindParts() {
    for (int slot = 1; slot <= document_.SlotCount();) {
        const int staff = document_.StaffAt(slot);
        const RecordBytes* record = document_.Find(staff_record::Tag, RecordKey::Of(std::uint16_t(staff)));
        int count = Word(record, score_staff::PartStaves);
        if (Word(record, score_staff::PartStaff) != 0 || count < 1) count = 1;
        count = std::min(count, document_.SlotCount() - slot + 1);
        Part part;
        for (int k = 0; k < count; ++k) {
            const int member = document_.StaffAt(slot + k);
            const RecordBytes* memberRecord =
                document_.Find(staff_record::Tag, RecordKey::Of(std::uint16_t(member)));
            part.staves.push_back(member);
            StaffInfo& info = staves_[member];
            info.part = int(parts_.size());
            info.index = k;
            info.transposition =
                TranspositionOf(std::uint16_t(Word(memberRecord, staff_record::Transposition)));
            info.initialClef = Word(memberRecord, score_staff::InitialClef);
        }
        // The full name: text block, then its raw text.
        const auto block = std::uint16_t(Word(record, staff_record::FullNameTextBlock));
        if (block) {
            const RecordBytes* blockRecord = document_.Find(text_block::Tag, RecordKey::Of(block));
            const auto raw = std::uint16_t(Word(blockRecord, text_block::RawTextNumber));
            const RecordBytes* text =
                blockRecord ? document_.Find(raw_text::Tag, RecordKey::Of(raw)) : nullptr;
            if (text) part.name = WithoutTags(Chars(text, 0, text->size()));
        }
        parts_.push_back(part);
        slot += count;
    }
}

std::int16_t Writer::KeyOf(int measure) const {
    return Word(document_.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure))),
                measure_record::KeySignature);
}

std::pair<int, int> Writer::TimeOf(int measure) const {
    const RecordBytes* record = document_.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
    return {Word(record, score_measure::TimeBeats), Word(record, score_measure::TimeBeatType)};
}

// The printed number of every measure, index 0 unused: the first region that holds a measure
// numbers it; a measure outside every region prints as its own number.
std::vector<std::string> Writer::MeasureNumbers() const {
    const int count = document_.MeasureCount();
    std::vector<std::string> numbers(std::size_t(count) + 1);
    const auto& records = document_.AllRecords();
    auto regions = records.find(measure_number_region::Tag);
    if (regions != records.end())
        for (const auto& [key, bytes] : regions->second) {
            const int first = std::max<int>(Word(&bytes, measure_number_region::StartMeasure), 1);
            const int last =
                std::min<int>(std::int16_t(Word(&bytes, measure_number_region::EndLimit) - 1), count);
            for (int measure = first; measure <= last; ++measure) {
                std::string& number = numbers[std::size_t(measure)];
                if (!number.empty()) continue;
                number = Chars(&bytes, measure_number_region::Prefix, measure_number_region::PrefixSize) +
                         std::to_string(measure + Word(&bytes, measure_number_region::NumberOffset)) +
                         Chars(&bytes, measure_number_region::Suffix, measure_number_region::SuffixSize);
            }
        }
    for (int measure = 1; measure <= count; ++measure)
        if (numbers[std::size_t(measure)].empty()) numbers[std::size_t(measure)] = std::to_string(measure);
    return numbers;
}

ClefShape Writer::ShapeOf(int clef) const {
    const RecordBytes* record = document_.Find(clef_definition::Tag, RecordKey::Of(std::uint16_t(clef)));
    ClefShape shape;
    const char sign = char(Byte(record, score_clef::Sign));
    if (sign) {
        shape.sign = sign;
        shape.line = std::int8_t(Byte(record, score_clef::Line));
        shape.octave = std::int8_t(Byte(record, score_clef::OctaveChange));
        return shape;
    }
    // A clef the host made without saying its look: the one of the four usual clefs with its
    // offset.
    switch (Word(record, clef_definition::ClefOffset)) {
        case -6:
            return {'C', 3, 0};
        case -8:
            return {'C', 4, 0};
        case -12:
            return {'F', 4, 0};
        default:
            return {'G', 2, 0};
    }
}

Written Writer::WrittenPitch(const EXNOTE& note, std::int16_t key, const Transposition& transposition) const {
    const int concert = 28 + KeyRootStep(key) + note.displacement;
    const int step = ((concert % 7) + 7) % 7;
    const int semitones =
        FloorDiv(concert, 7) * 12 + StepSemitones(step) + note.raiseLower + KeyAlteration(key, step);
    const int written = concert + transposition.diatonic;
    Written pitch;
    pitch.step = ((written % 7) + 7) % 7;
    pitch.octave = FloorDiv(written, 7);
    pitch.alter = semitones + transposition.chromatic - (pitch.octave * 12 + StepSemitones(pitch.step));
    return pitch;
}

std::vector<ArticulationMark> Writer::MarksOf(const EXENTRY& entry) const {
    std::vector<ArticulationMark> marks;
    for (std::int16_t incidence = 0;; ++incidence) {
        const RecordBytes* record =
            document_.Find(articulation_detail::Tag, EntryDetailKey(entry.entryNumber, incidence));
        if (!record || incidence == INT16_MAX) break;
        const RecordBytes* definition =
            document_.Find(articulation_definition::Tag, RecordKey::Of(std::uint16_t(Word(record, 0))));
        ArticulationMark mark;
        const int kind = Word(definition, articulation_definition::Kind) - 1;
        if (kind >= 0 && kind < int(std::size(ArticulationKinds))) mark.kind = kind;
        mark.inverted = Byte(definition, articulation_definition::FermataInverted) ? 1 : 0;
        mark.shape = Byte(definition, articulation_definition::FermataShape);
        if (mark.shape >= int(std::size(FermataShapes))) mark.shape = 0;
        marks.push_back(mark);
    }
    return marks;
}

// Takes the cursor exactly to `target` with one move.
void Writer::MoveTo(Ratio target, Ratio& cursor, Ratio& end, std::vector<Event>& events) {
    if (target == cursor) return;
    Event move;
    move.kind = cursor < target ? Event::Kind::Forward : Event::Kind::Backup;
    move.amount = cursor < target ? target - cursor : cursor - target;
    events.push_back(move);
    cursor = target;
    if (end < cursor) end = cursor;
}

// The entries of one layer, with the clef changes and markings (`points`, in position order)
// that fall among them; the markings still waiting when the layer ends stay in `points`.
void Writer::PlanLayer(std::size_t part, int measure, int staffIndex, int layer,
                       const std::vector<EXENTRY>& entries, std::vector<Event>& events, Ratio& cursor,
                       Ratio& end, std::vector<Event>& points) {
    const int staff = parts_[part].staves[std::size_t(staffIndex)];
    const StaffInfo& info = staves_[staff];
    const std::int16_t key = KeyOf(measure);

    // Tuplets: from the entry that holds the definition, as many entries as its span takes.
    struct Group {
        int actual = 0, normal = 0;
        std::int64_t span = 0, done = 0;
    };
    std::vector<Event> planned(entries.size());
    std::optional<Group> group;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EXENTRY& entry = entries[i];
        Event& event = planned[i];
        if (!group) {
            const RecordBytes* tuplet =
                document_.Find(tuplet_detail::Tag, EntryDetailKey(entry.entryNumber, 0));
            const int actual = Word(tuplet, tuplet_fields::Actual), unit = Word(tuplet, tuplet_fields::Unit);
            const int normal = Word(tuplet, tuplet_fields::Normal);
            if (tuplet && actual > 0 && unit > 0 && normal > 0 && actual != normal) {
                group = Group{actual, normal, std::int64_t(actual) * unit, 0};
                event.tupletStart = true;
            }
        }
        event.amount = Whole(entry.duration);
        if (group) {
            event.tupletActual = group->actual;
            event.tupletNormal = group->normal;
            event.amount = event.amount * Make(group->normal, group->actual);
            group->done += entry.duration;
            if (group->done >= group->span || i + 1 == entries.size()) {
                event.tupletStop = true;
                group.reset();
            }
        }
    }

    std::size_t next = 0;
    auto emitPoints = [&](std::int32_t upTo) {
        for (; next < points.size() && points[next].amount.num <= upTo; ++next) {
            Event point = points[next];
            const Ratio at = point.amount;
            if (point.kind == Event::Kind::Clef) {
                // A clef change takes effect where the cursor stands: there it goes.
                if (Round(cursor) != at.num) MoveTo(at, cursor, end, events);
                point.amount = Ratio{};
            } else {
                point.amount = at - cursor;
            }
            events.push_back(point);
        }
    };

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EXENTRY& entry = entries[i];
        Event& event = planned[i];
        const std::int32_t position = entry.position;
        emitPoints(position);
        if (Round(cursor) != position) MoveTo(Whole(position), cursor, end, events);
        event.kind = Event::Kind::Entry;
        event.entry = &entry;
        event.staffIndex = staffIndex;
        event.layer = layer;
        event.offset = NoteOffset(document_, measure, position);
        event.marks = MarksOf(entry);
        std::vector<Written>& pending = ties_[{staff, layer}];
        std::vector<Written> starts;
        if (entry.flags & EntryFlagNotes) {
            for (int k = 0; k < std::min<int>(entry.noteCount, EXENTRY_NOTE_SLOTS); ++k) {
                const Written pitch = WrittenPitch(entry.notes[k], key, info.transposition);
                event.pitches.push_back(pitch);
                event.tieStops.push_back(
                    std::any_of(pending.begin(), pending.end(),
                                [&](const Written& tied) { return !(tied < pitch) && !(pitch < tied); }));
                if (entry.notes[k].noteFlags & NoteFlagTie) starts.push_back(pitch);
            }
        }
        pending = starts;
        events.push_back(event);
        cursor = cursor + event.amount;
        if (end < cursor) end = cursor;
    }
    points.erase(points.begin(), points.begin() + std::ptrdiff_t(next));
}

std::vector<Event> Writer::Plan(std::size_t part, int measure) {
    std::vector<Event> events;
    Ratio cursor, end;
    for (std::size_t staffIndex = 0; staffIndex < parts_[part].staves.size(); ++staffIndex) {
        const int staff = parts_[part].staves[staffIndex];
        // What is placed at a position rather than carried by an entry: clef changes where the
        // clef of the entries changes, in time across the layers, and the staff's expressions.
        std::vector<const EXENTRY*> inTime;
        for (int layer = 0; layer < 4; ++layer)
            if (const auto* entries = document_.FindEntries(staff, measure, layer))
                for (const EXENTRY& entry : *entries) inTime.push_back(&entry);
        std::stable_sort(inTime.begin(), inTime.end(), [](const EXENTRY* a, const EXENTRY* b) {
            const std::int32_t x = a->position, y = b->position;
            return x < y;
        });
        std::vector<Event> points;
        int& clef = clefs_.emplace(staff, staves_[staff].initialClef).first->second;
        for (const EXENTRY* entry : inTime) {
            if (entry->clefIndex == clef) continue;
            clef = entry->clefIndex;
            Event change;
            change.kind = Event::Kind::Clef;
            change.amount = Whole(entry->position);
            change.staffIndex = int(staffIndex);
            change.clef = clef;
            points.push_back(change);
        }
        std::vector<Event> markings;
        for (std::int16_t incidence = 0; incidence < INT16_MAX; ++incidence) {
            const RecordBytes* record =
                document_.Find(expression_record::Tag, RecordKey::Of(std::uint16_t(measure), incidence));
            if (!record) break;
            if (Word(record, expression_record::Staff) != staff) continue;
            const RecordBytes* definition =
                document_.Find(text_expression_definition::Tag,
                               RecordKey::Of(std::uint16_t(Word(record, expression_record::Definition))));
            const RecordBytes* block = document_.Find(
                text_block::Tag,
                RecordKey::Of(std::uint16_t(Word(definition, text_expression_definition::TextBlock))));
            const RecordBytes* raw =
                document_.Find(raw_text::ExpressionTag,
                               RecordKey::Of(std::uint16_t(Word(block, text_block::RawTextNumber))));
            if (!definition || !block || !raw) continue;
            const std::string text = Chars(raw, 0, raw->size());
            Event marking;
            marking.kind = Event::Kind::Direction;
            marking.amount = Whole(std::max(Long(record, expression_record::Position), 0));
            marking.staffIndex = int(staffIndex);
            marking.dynamics = FontCommand(text) == "fontMus";
            marking.text = WithoutTags(text);
            if (!marking.text.empty()) markings.push_back(marking);
        }
        // Clef changes before markings at the same position; each kind keeps its own order.
        for (const Event& marking : markings) {
            auto at = std::upper_bound(points.begin(), points.end(), marking,
                                       [](const Event& a, const Event& b) { return a.amount < b.amount; });
            points.insert(at, marking);
        }

        bool placed = false;
        for (int layer = 0; layer < 4; ++layer) {
            const auto* entries = document_.FindEntries(staff, measure, layer);
            if (!entries || entries->empty()) continue;
            MoveTo(Ratio{}, cursor, end, events);
            PlanLayer(part, measure, int(staffIndex), layer, *entries, events, cursor, end, points);
            // What lies beyond the layer's last entry comes after it.
            for (Event& point : points) {
                const Ratio at = point.amount;
                if (point.kind == Event::Kind::Clef) {
                    if (Round(cursor) != at.num) MoveTo(at, cursor, end, events);
                    point.amount = Ratio{};
                } else {
                    point.amount = at - cursor;
                }
                events.push_back(point);
            }
            points.clear();
            placed = true;
        }
        if (!placed && !points.empty()) {
            MoveTo(Ratio{}, cursor, end, events);
            for (Event& point : points) {
                point.amount = point.kind == Event::Kind::Clef ? Ratio{} : point.amount;
                events.push_back(point);
            }
        }
    }
    // The measure lasts as long as the document says, also where its music ends earlier.
    const Ratio duration = Whole(document_.MeasureDuration(measure));
    if (end < duration) MoveTo(duration, cursor, end, events);
    return events;
}

// Makes the divisions fine enough for a duration of `edu`.
void Writer::Need(Ratio edu) {
    const Ratio quarters = edu * Make(1, 1024);
    const std::int64_t den = quarters.den;
    divisions_ = Mul(divisions_ / std::gcd(divisions_, den), den);
    if (divisions_ > 100000000)
        throw std::overflow_error("the durations need more divisions than can be written");
}

std::string Writer::Divisions(Ratio edu) const {
    const Ratio value = edu * Make(divisions_, 1024);
    return std::to_string(value.num / value.den);
}

void Writer::WriteAttributes(std::ostringstream& out, std::size_t part, int measure) {
    const Part& members = parts_[part];
    const StaffInfo& first = staves_[members.staves.front()];
    const std::int16_t key = KeyOf(measure);
    const auto time = TimeOf(measure);
    const bool start = measure == 1;
    const bool keyChanged = start || key != KeyOf(measure - 1);
    const bool timeChanged =
        (start && time.first > 0) || (!start && time != TimeOf(measure - 1) && time.first > 0);
    if (!start && !keyChanged && !timeChanged) return;
    out << "      <attributes>\n";
    if (start) out << "        <divisions>" << divisions_ << "</divisions>\n";
    if (keyChanged) {
        const int fifths = std::int8_t(std::uint16_t(key) & 0xFF) + first.transposition.alteration;
        const bool minor = ((std::uint16_t(key) >> 8) & 0xFF) == 1;
        out << "        <key><fifths>" << fifths << "</fifths><mode>" << (minor ? "minor" : "major")
            << "</mode></key>\n";
    }
    if (timeChanged)
        out << "        <time><beats>" << time.first << "</beats><beat-type>" << time.second
            << "</beat-type></time>\n";
    if (start) {
        if (members.staves.size() > 1) out << "        <staves>" << members.staves.size() << "</staves>\n";
        for (std::size_t index = 0; index < members.staves.size(); ++index) {
            const ClefShape shape = ShapeOf(staves_[members.staves[index]].initialClef);
            out << "        <clef"
                << (members.staves.size() > 1 ? " number=\"" + std::to_string(index + 1) + "\"" : "") << ">";
            WriteClefShape(out, shape);
            out << "</clef>\n";
        }
        // Each staff's transposition, sounding minus written as MusicXML counts it.
        bool same = true;
        for (int staff : members.staves) {
            const Transposition& t = staves_[staff].transposition;
            same = same && t.diatonic == first.transposition.diatonic &&
                   t.chromatic == first.transposition.chromatic;
        }
        for (std::size_t index = 0; index < members.staves.size(); ++index) {
            const Transposition& t = staves_[members.staves[index]].transposition;
            if ((t.diatonic == 0 && t.chromatic == 0) || (same && index > 0)) continue;
            const int diatonic = -t.diatonic, chromatic = -t.chromatic;
            const int octaves = diatonic / 7;
            out << "        <transpose" << (same ? "" : " number=\"" + std::to_string(index + 1) + "\"")
                << "><diatonic>" << diatonic - 7 * octaves << "</diatonic><chromatic>"
                << chromatic - 12 * octaves << "</chromatic>";
            if (octaves) out << "<octave-change>" << octaves << "</octave-change>";
            out << "</transpose>\n";
        }
    }
    out << "      </attributes>\n";
}

const char* TypeName(std::int64_t edu, int& dots) {
    static const std::pair<const char*, std::int64_t> types[] = {
        {"long", 16384}, {"breve", 8192}, {"whole", 4096}, {"half", 2048}, {"quarter", 1024},
        {"eighth", 512}, {"16th", 256},   {"32nd", 128},   {"64th", 64},   {"128th", 32},
        {"256th", 16},   {"512th", 8},    {"1024th", 4}};
    for (const auto& [name, value] : types)
        for (int k = 0; k <= 4; ++k)
            if (value * 2 - (value >> k) == edu && (value >> k) << k == value) {
                dots = k;
                return name;
            }
    return nullptr;
}

const char* AccidentalName(int alter) {
    switch (alter) {
        case -3:
            return "triple-flat";
        case -2:
            return "flat-flat";
        case -1:
            return "flat";
        case 0:
            return "natural";
        case 1:
            return "sharp";
        case 2:
            return "double-sharp";
        case 3:
            return "triple-sharp";
        default:
            return nullptr;
    }
}

void Writer::WriteEvent(std::ostringstream& out, const Event& event, std::size_t part) {
    const bool multiStaff = parts_[part].staves.size() > 1;
    const std::string staffNumber = std::to_string(event.staffIndex + 1);
    switch (event.kind) {
        case Event::Kind::Backup:
            out << "      <backup><duration>" << Divisions(event.amount) << "</duration></backup>\n";
            return;
        case Event::Kind::Forward:
            out << "      <forward><duration>" << Divisions(event.amount) << "</duration></forward>\n";
            return;
        case Event::Kind::Clef: {
            const ClefShape shape = ShapeOf(event.clef);
            out << "      <attributes><clef" << (multiStaff ? " number=\"" + staffNumber + "\"" : "") << ">";
            WriteClefShape(out, shape);
            out << "</clef></attributes>\n";
            return;
        }
        case Event::Kind::Direction: {
            static const std::set<std::string> marks = {
                "p",    "pp",    "ppp",    "pppp", "ppppp", "pppppp", "f",   "ff",   "fff",
                "ffff", "fffff", "ffffff", "mp",   "mf",    "sf",     "sfp", "sfpp", "fp",
                "rf",   "rfz",   "sfz",    "sffz", "fz",    "n",      "pf",  "sfzp"};
            out << "      <direction><direction-type>";
            if (!event.dynamics)
                out << "<words>" << XmlText(event.text) << "</words>";
            else if (marks.count(event.text))
                out << "<dynamics><" << event.text << "/></dynamics>";
            else
                out << "<dynamics><other-dynamics>" << XmlText(event.text) << "</other-dynamics></dynamics>";
            out << "</direction-type>";
            if (event.amount.num != 0) out << "<offset>" << Divisions(event.amount) << "</offset>";
            if (multiStaff) out << "<staff>" << staffNumber << "</staff>";
            out << "</direction>\n";
            return;
        }
        case Event::Kind::Entry:
            break;
    }
    const EXENTRY& entry = *event.entry;
    const std::int16_t duration = entry.duration;
    int dots = 0;
    const char* type = TypeName(duration, dots);
    const int notes = event.pitches.empty() ? 1 : int(event.pitches.size());
    for (int k = 0; k < notes; ++k) {
        const bool rest = event.pitches.empty();
        out << "      <note default-x=\"" << Tenths(event.offset) << "\">";
        if (k > 0) out << "<chord/>";
        if (rest) {
            out << "<rest/>";
        } else {
            const Written& pitch = event.pitches[std::size_t(k)];
            out << "<pitch><step>"
                << "CDEFGAB"[pitch.step] << "</step>";
            if (pitch.alter) out << "<alter>" << pitch.alter << "</alter>";
            out << "<octave>" << pitch.octave << "</octave></pitch>";
        }
        out << "<duration>" << Divisions(event.amount) << "</duration>";
        const bool tieStop = !rest && event.tieStops[std::size_t(k)];
        const bool tieStart = !rest && (entry.notes[k].noteFlags & NoteFlagTie);
        if (tieStop) out << "<tie type=\"stop\"/>";
        if (tieStart) out << "<tie type=\"start\"/>";
        out << "<voice>" << event.staffIndex * 4 + event.layer + 1 << "</voice>";
        if (type) {
            out << "<type>" << type << "</type>";
            for (int d = 0; d < dots; ++d) out << "<dot/>";
        }
        if (!rest && (entry.notes[k].noteFlags & 0x01000000))
            if (const char* name = AccidentalName(event.pitches[std::size_t(k)].alter))
                out << "<accidental>" << name << "</accidental>";
        if (event.tupletActual)
            out << "<time-modification><actual-notes>" << event.tupletActual
                << "</actual-notes><normal-notes>" << event.tupletNormal
                << "</normal-notes></time-modification>";
        if (multiStaff) out << "<staff>" << staffNumber << "</staff>";
        std::string notations;
        if (tieStop) notations += "<tied type=\"stop\"/>";
        if (tieStart) notations += "<tied type=\"start\"/>";
        if (k == 0) {
            if (event.tupletStart) notations += "<tuplet type=\"start\"/>";
            if (event.tupletStop) notations += "<tuplet type=\"stop\"/>";
            // In the entry's order: marks in a row share one <articulations>, fermatas stand alone.
            std::string articulations;
            for (const ArticulationMark& mark : event.marks) {
                if (mark.kind == int(FermataKind)) {
                    if (!articulations.empty())
                        notations += "<articulations>" + articulations + "</articulations>";
                    articulations.clear();
                    notations += std::string("<fermata") + (mark.inverted ? " type=\"inverted\"" : "") + ">" +
                                 (mark.shape ? FermataShapes[mark.shape] : "") + "</fermata>";
                } else {
                    articulations += std::string("<") +
                                     (mark.kind >= 0 ? ArticulationKinds[mark.kind] : "other-articulation") +
                                     "/>";
                }
            }
            if (!articulations.empty()) notations += "<articulations>" + articulations + "</articulations>";
        }
        if (!notations.empty()) out << "<notations>" << notations << "</notations>";
        out << "</note>\n";
    }
}

std::string Writer::Write() {
    FindParts();
    // Plan everything first: the divisions depend on all durations.
    std::vector<std::vector<std::vector<Event>>> plans(parts_.size());
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        ties_.clear();
        for (int measure = 1; measure <= document_.MeasureCount(); ++measure) {
            plans[part].push_back(Plan(part, measure));
            for (const Event& event : plans[part].back())
                if (event.kind != Event::Kind::Clef) Need(event.amount);
        }
    }

    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
           "<score-partwise version=\"4.0\">\n"
           "  <defaults><scaling><millimeters>8.4667</millimeters><tenths>40</tenths></scaling></defaults>\n"
           "  <part-list>\n";
    for (std::size_t part = 0; part < parts_.size(); ++part)
        out << "    <score-part id=\"P" << part + 1 << "\"><part-name>" << XmlText(parts_[part].name)
            << "</part-name></score-part>\n";
    out << "  </part-list>\n";

    // Systems and pages as the host lays them out.
    const std::vector<int> systems = SystemStarts(document_);
    const std::vector<std::string> numbers = MeasureNumbers();
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        out << "  <part id=\"P" << part + 1 << "\">\n";
        for (int measure = 1; measure <= document_.MeasureCount(); ++measure) {
            const RecordBytes* record =
                document_.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
            out << "    <measure number=\"" << XmlText(numbers[std::size_t(measure)]) << "\"";
            if (Byte(record, score_measure::Flags) & score_measure::Implicit) out << " implicit=\"yes\"";
            const std::int16_t width = document_.MeasureWidth(measure);
            if (width > 0) out << " width=\"" << Tenths(width) << "\"";
            out << ">\n";
            const auto system = std::lower_bound(systems.begin(), systems.end(), measure);
            if (measure > 1 && system != systems.end() && *system == measure)
                out << ((system - systems.begin()) % SystemsPerPage == 0
                            ? "      <print new-page=\"yes\"/>\n"
                            : "      <print new-system=\"yes\"/>\n");
            WriteAttributes(out, part, measure);
            for (const Event& event : plans[part][std::size_t(measure - 1)]) WriteEvent(out, event, part);
            out << "    </measure>\n";
        }
        out << "  </part>\n";
    }
    out << "</score-partwise>\n";
    return CompleteText(out);
}

}  // namespace

ScoreExport ExportScore(const Document& document) {
    ScoreExport result;
    try {
        Writer writer(document);
        result.text = writer.Write();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

FileResult WriteScore(const std::string& path, const Document& document) {
    const ScoreExport score = ExportScore(document);
    if (!score.error.empty()) return FileResult::Failure(path + ": " + score.error);
    return WriteWholeFile(path, score.text);
}

}  // namespace fxhost
