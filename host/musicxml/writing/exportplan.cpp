// Planning the export: what the document holds (parts, clefs, keys, measure numbers, marks),
// and each measure of a part as a stream of notes, cursor moves, clef changes and directions
// with exact durations.
#include <algorithm>
#include <iterator>
#include <optional>

#include "document/hostlayout.h"
#include "document/notespacing.h"
#include "musicxml/writing/scorewriter.h"

namespace fxhost::musicxml {

namespace {

// What a note of a tuplet that the records hold only in part lasts: the duration it kept, while
// its entry keeps the written duration and the ratio it was read with. None where it kept none.
std::optional<Fraction> KeptDuration(const KeptMaterial& kept, const EXENTRY& entry, const Event& event) {
    const bool notes = (entry.flags & EntryFlagNotes) && entry.noteCount > 0;
    const KeptSpan pieces = kept.FindNote(entry.entryNumber, notes ? entry.notes[0].noteID : std::int16_t(0));
    const std::int32_t state = DurationState(entry.duration, event.tupletActual, event.tupletNormal);
    for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece)
        if (piece->slot == SlotOf(NoteSlot::Duration) && piece->kind == PieceKind::Shows &&
            piece->state == state)
            return ExactOf(piece->xml);
    return std::nullopt;
}

}  // namespace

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
            info.transpositionWord = std::uint16_t(Word(memberRecord, staff_record::Transposition));
            info.transposition = UnpackTransposition(info.transpositionWord);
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

Written Writer::WrittenPitch(const EXNOTE& note, std::int16_t key,
                             const StaffTransposition& transposition) const {
    const int concert = 28 + KeyRootStep(key) + note.displacement;
    const int step = ((concert % 7) + 7) % 7;
    const int semitones =
        FloorDiv(concert, 7) * 12 + StepSemitones(step) + note.raiseLower + KeyAlteration(key, step);
    const int written = concert + transposition.interval;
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

// Takes the cursor exactly to `target` with one move; a forward within a layer (`layer` from 0)
// says the layer's voice.
void Writer::MoveTo(Fraction target, Fraction& cursor, Fraction& end, std::vector<Event>& events, int layer,
                    int staffIndex) {
    if (target == cursor) return;
    Event move;
    move.kind = cursor < target ? Event::Kind::Forward : Event::Kind::Backup;
    move.amount = cursor < target ? target - cursor : cursor - target;
    move.inLayer = move.kind == Event::Kind::Forward && layer >= 0;
    move.layer = layer;
    move.staffIndex = staffIndex;
    events.push_back(move);
    cursor = target;
    if (end < cursor) end = cursor;
}

// Places a clef change, a kept element or a marking that stands `point.amount` EDU into the
// measure. A clef change takes effect where the cursor stands, and a kept element says where it
// stands as the score's cursor did, so the cursor goes there; a marking is written where the
// cursor is, with the offset to its place.
void Writer::Place(Event point, Fraction& cursor, Fraction& end, std::vector<Event>& events) {
    const Fraction at = point.amount;
    if (point.kind == Event::Kind::Clef) {
        if (Round(cursor) != at.num) MoveTo(at, cursor, end, events);
        point.amount = Fraction{};
    } else if (point.kind == Event::Kind::Direction) {
        point.amount = at - cursor;
    } else {
        MoveTo(at, cursor, end, events);
    }
    events.push_back(std::move(point));
}

// The entries of one layer, with the clef changes, kept elements and markings (`points`, in
// position order) that fall among them; the points still waiting when the layer ends stay in
// `points`.
void Writer::PlanLayer(std::size_t part, int measure, int staffIndex, int layer,
                       const std::vector<EXENTRY>& entries, std::vector<Event>& events, Fraction& cursor,
                       Fraction& end, std::vector<Event>& points) {
    const int staff = parts_[part].staves[std::size_t(staffIndex)];
    const StaffInfo& info = staves_[staff];
    const std::int16_t key = KeyOf(measure);

    // Tuplets: from the entry that holds the definition, as many entries as its span takes.
    // Grace notes take no time and stand outside them.
    struct Group {
        int actual = 0, normal = 0;
        std::int64_t span = 0, done = 0;
    };
    std::vector<Event> planned(entries.size());
    std::optional<Group> group;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EXENTRY& entry = entries[i];
        Event& event = planned[i];
        if (entry.flags & EntryFlagGrace) continue;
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
        if (const std::optional<Fraction> exact = KeptDuration(kept_, entry, event)) event.amount = *exact;
    }

    // Beams: each note says how many beams it takes and how many it shares with the notes
    // beside it in its run.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EXENTRY& entry = entries[i];
        Event& event = planned[i];
        event.beam = BeamStateOf(i == 0 || (entry.flags & EntryFlagGroupStart),
                                 i + 1 < entries.size() && !(entries[i + 1].flags & EntryFlagGroupStart));
        if (entry.flags & EntryFlagNotes) event.beams = BeamsOf(entry.duration);
    }
    for (const auto& run : BeamedRuns(entries))
        for (std::size_t k = 1; k < run.size(); ++k) {
            planned[run[k - 1]].beamsAfter = planned[run[k]].beams;
            planned[run[k]].beamsBefore = planned[run[k - 1]].beams;
        }

    std::size_t next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EXENTRY& entry = entries[i];
        Event& event = planned[i];
        const std::int32_t position = entry.position;
        for (; next < points.size() && !(Whole(position) < points[next].amount); ++next)
            Place(points[next], cursor, end, events);
        if (Round(cursor) != position) MoveTo(Whole(position), cursor, end, events, layer, staffIndex);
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
        cursor = cursor + event.amount;
        if (end < cursor) end = cursor;
        events.push_back(std::move(event));
    }
    points.erase(points.begin(), points.begin() + std::ptrdiff_t(next));
}

std::vector<Event> Writer::Plan(std::size_t part, int measure) {
    std::vector<Event> events;
    Fraction cursor, end;
    const std::vector<int>& staves = parts_[part].staves;

    // What stands at a time rather than on an entry, staff by staff; clef changes go into the
    // attributes block that stands where they do, a kept one or the one that opens the measure.
    Event opening;
    opening.kind = Event::Kind::Attributes;
    opening.opens = true;
    if (const KeptMeasure* kept = kept_.FindMeasure(staves.front(), measure))
        opening.pieces = &kept->startAttributes;
    std::vector<Event> leading, trailing;
    std::vector<std::vector<Event>> clefs, points;
    for (std::size_t staffIndex = 0; staffIndex < staves.size(); ++staffIndex) {
        opening.clefsInForce.push_back(
            clefs_.emplace(staves[staffIndex], staves_[staves[staffIndex]].initialClef).first->second);
        clefs.push_back(ClefChanges(part, measure, int(staffIndex)));
        points.push_back(StaffPoints(part, measure, int(staffIndex), leading, trailing));
    }
    for (std::vector<Event>& staffPoints : points)
        for (Event& block : staffPoints)
            if (block.kind == Event::Kind::Attributes) TakeClefChanges(block, clefs);
    for (std::size_t staffIndex = 0; staffIndex < staves.size(); ++staffIndex) {
        std::vector<Event>& changes = clefs[staffIndex];
        while (!changes.empty() && changes.front().amount == Fraction{}) {
            opening.clefs.emplace_back(int(staffIndex), changes.front().clef);
            opening.clefsInForce[staffIndex] = changes.front().clef;
            changes.erase(changes.begin());
        }
        // Clef changes before the other points at the same time; each kind keeps its order.
        std::vector<Event> merged;
        merged.reserve(changes.size() + points[staffIndex].size());
        std::merge(std::make_move_iterator(changes.begin()), std::make_move_iterator(changes.end()),
                   std::make_move_iterator(points[staffIndex].begin()),
                   std::make_move_iterator(points[staffIndex].end()), std::back_inserter(merged),
                   [](const Event& a, const Event& b) { return a.amount < b.amount; });
        points[staffIndex] = std::move(merged);
    }

    // The host's system and page breaks in a document of its own; a score keeps its own.
    const auto system = std::lower_bound(systems_.begin(), systems_.end(), measure);
    if (!kept_.fromScore && measure > 1 && system != systems_.end() && *system == measure) {
        Event own;
        own.kind = Event::Kind::Kept;
        own.text = (system - systems_.begin()) % SystemsPerPage == 0 ? "<print new-page=\"yes\"/>"
                                                                     : "<print new-system=\"yes\"/>";
        leading.insert(leading.begin(), own);
    }
    events = std::move(leading);
    events.push_back(opening);

    for (std::size_t staffIndex = 0; staffIndex < staves.size(); ++staffIndex) {
        const int staff = staves[staffIndex];
        std::vector<Event>& staffPoints = points[staffIndex];
        bool placed = false;
        for (int layer = 0; layer < 4; ++layer) {
            const auto* entries = document_.FindEntries(staff, measure, layer);
            if (!entries || entries->empty()) continue;
            // Straight to where the layer's first entry or point stands; an entry's position is
            // the exact time rounded, so a cursor that rounds to it is there already.
            Fraction start = Whole(entries->front().position);
            if (!staffPoints.empty() && staffPoints.front().amount < start)
                start = staffPoints.front().amount;
            if (start.den != 1 || Round(cursor) != start.num) MoveTo(start, cursor, end, events);
            PlanLayer(part, measure, int(staffIndex), layer, *entries, events, cursor, end, staffPoints);
            // What lies beyond the layer's last entry comes after it.
            for (const Event& point : staffPoints) Place(point, cursor, end, events);
            staffPoints.clear();
            placed = true;
        }
        // A staff without entries has points only.
        if (!placed && !staffPoints.empty()) {
            MoveTo(Fraction{}, cursor, end, events);
            for (const Event& point : staffPoints) Place(point, cursor, end, events);
        }
    }
    // The measure lasts as long as the document says, also where its music ends earlier; what
    // the score wrote after its last note comes last.
    const Fraction duration = Whole(document_.MeasureDuration(measure));
    if (end < duration && Round(end) != duration.num) MoveTo(duration, cursor, end, events);
    for (Event& element : trailing) {
        if (element.kind == Event::Kind::Attributes) TakeNextClefChanges(element, part, measure);
        Place(element, cursor, end, events);
    }
    return events;
}

}  // namespace fxhost::musicxml
