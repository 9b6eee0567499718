// What stands at a time in a measure rather than on an entry, as the writer places it: clef
// changes where the clef of the entries changes, the staff's expressions, and the elements the
// score kept at that time, a direction written as the score wrote it while the expressions it
// shows are as they were read.
#include <algorithm>

#include "musicxml/writing/scorewriter.h"

namespace fxhost::musicxml {

namespace {

// Takes, for each hash, a marking with that hash that no other direction took; all or none.
bool TakeMarkings(const std::vector<Event>& markings, std::vector<bool>& taken,
                  const std::vector<std::uint32_t>& hashes) {
    std::vector<std::size_t> found;
    for (std::uint32_t hash : hashes) {
        std::size_t i = 0;
        while (i < markings.size() && (taken[i] || markings[i].hash != hash ||
                                       std::find(found.begin(), found.end(), i) != found.end()))
            ++i;
        if (i == markings.size()) return false;
        found.push_back(i);
    }
    for (std::size_t i : found) taken[i] = true;
    return true;
}

void InsertInTime(std::vector<Event>& points, const Event& point) {
    points.insert(std::upper_bound(points.begin(), points.end(), point,
                                   [](const Event& a, const Event& b) { return a.amount < b.amount; }),
                  point);
}

}  // namespace

std::vector<Event> Writer::ClefChanges(std::size_t part, int measure, int staffIndex) {
    const int staff = parts_[part].staves[std::size_t(staffIndex)];
    const std::vector<const EXENTRY*> inTime = EntriesInTime(document_, staff, measure);
    std::vector<Event> changes;
    int& clef = clefs_.emplace(staff, staves_[staff].initialClef).first->second;
    for (const EXENTRY* entry : inTime) {
        if (entry->clefIndex == clef) continue;
        clef = entry->clefIndex;
        Event change;
        change.kind = Event::Kind::Clef;
        change.amount = Whole(entry->position);
        change.staffIndex = staffIndex;
        change.clef = clef;
        changes.push_back(change);
    }
    return changes;
}

std::vector<Event> Writer::StaffPoints(std::size_t part, int measure, int staffIndex,
                                       std::vector<Event>& leading, std::vector<Event>& trailing) {
    const int staff = parts_[part].staves[std::size_t(staffIndex)];
    std::vector<Event> markings;
    for (Expression& expression : ExpressionsOf(document_, measure, staff)) {
        Event marking;
        marking.kind = Event::Kind::Direction;
        marking.amount = Whole(expression.position);
        marking.staffIndex = staffIndex;
        marking.dynamics = expression.dynamics;
        marking.text = std::move(expression.text);
        marking.hash = ExpressionHash(expression.position, staff, marking.dynamics, marking.text);
        markings.push_back(marking);
    }

    std::vector<Event> points;
    std::vector<bool> taken(markings.size());
    if (const KeptMeasure* kept = kept_.FindMeasure(staff, measure))
        for (const KeptEvent& element : kept->events) {
            Event event;
            event.kind =
                element.kind == KeptEvent::Kind::Attributes ? Event::Kind::Attributes : Event::Kind::Kept;
            event.amount = Make(element.timeNum, element.timeDen);
            event.staffIndex = staffIndex;
            event.xml = &element.xml;
            event.pieces = &element.pieces;
            // A direction is written whole while the expressions it shows are as read; else
            // what is left of it, beside the expressions written from the records.
            if (element.kind == KeptEvent::Kind::Direction && !element.expressions.empty() &&
                !TakeMarkings(markings, taken, element.expressions)) {
                if (element.remainder.empty()) continue;
                event.xml = &element.remainder;
            }
            if (element.place == KeptPlace::Leading)
                leading.push_back(event);
            else if (element.place == KeptPlace::Trailing)
                trailing.push_back(event);
            else
                points.push_back(event);
        }
    std::stable_sort(points.begin(), points.end(),
                     [](const Event& a, const Event& b) { return a.amount < b.amount; });
    for (std::size_t i = 0; i < markings.size(); ++i)
        if (!taken[i]) InsertInTime(points, markings[i]);
    return points;
}

void Writer::TakeClefChanges(Event& block, std::vector<std::vector<Event>>& clefs) {
    if (!block.pieces) return;
    for (const KeptPiece& piece : *block.pieces) {
        if (piece.slot != SlotOf(AttributeSlot::Clef) || piece.kind != PieceKind::Shows) continue;
        const int number = ClefStateStaff(piece.state), clef = ClefStateIndex(piece.state);
        for (std::size_t staffIndex = 0; staffIndex < clefs.size(); ++staffIndex) {
            if (number != 0 && number != int(staffIndex) + 1) continue;
            std::vector<Event>& changes = clefs[staffIndex];
            const auto change = std::find_if(changes.begin(), changes.end(), [&](const Event& event) {
                return event.amount == block.amount && event.clef == clef;
            });
            if (change == changes.end()) continue;
            block.clefs.emplace_back(int(staffIndex), clef);
            changes.erase(change);
        }
    }
}

void Writer::TakeNextClefChanges(Event& block, std::size_t part, int measure) {
    if (!block.pieces) return;
    const std::vector<int>& staves = parts_[part].staves;
    for (const KeptPiece& piece : *block.pieces) {
        if (piece.slot != SlotOf(AttributeSlot::Clef) || piece.kind != PieceKind::Shows) continue;
        const int number = ClefStateStaff(piece.state), clef = ClefStateIndex(piece.state);
        for (std::size_t staffIndex = 0; staffIndex < staves.size(); ++staffIndex) {
            if (number != 0 && number != int(staffIndex) + 1) continue;
            int& inForce = clefs_[staves[staffIndex]];
            // The clef of the next measure's first entry.
            const EXENTRY* first = nullptr;
            for (int layer = 0; layer < 4; ++layer)
                if (const auto* entries = document_.FindEntries(staves[staffIndex], measure + 1, layer))
                    if (!entries->empty() && (!first || entries->front().position < first->position))
                        first = &entries->front();
            if (inForce == clef || !first || first->clefIndex != clef) continue;
            block.clefs.emplace_back(int(staffIndex), clef);
            inForce = clef;
        }
    }
}

}  // namespace fxhost::musicxml
