// What stands at a time in a measure rather than on an entry, as the writer places it: clef
// changes where the clef of the entries changes, the staff's expressions, and the elements the
// score kept at that time, a direction written as the score wrote it while the expressions it
// shows are as they were read.
#include <algorithm>
#include <iterator>

#include "musicxml/writing/scorewriter.h"

namespace fxhost::musicxml {

// Gathers what one measure places by time and hands it to Plan as lists of events. Plan calls
// ClefChanges and StaffPoints for each staff, then lets TakeClefChanges move clef changes into
// kept attributes blocks, and calls TakeNextClefChanges for the blocks at the measure's end. The
// clef in force on each staff lives in `clefs_` and carries over from measure to measure, so
// measures have to be planned in order. FirstUntaken pairs the expressions a kept direction shows
// with the staff's markings, so that a marking shown there is not written a second time.
void FirstUntaken::Match(const std::vector<std::uint32_t>& keys) {
    takenOfRun_.assign(keys.size(), 0);
    taken_.assign(keys.size(), false);
    byKey_.clear();
    for (std::size_t item = 0; item < keys.size(); ++item)
        byKey_.emplace_back(keys[item], std::uint32_t(item));
    // Sorting by key and then by item puts equal keys side by side, lowest item first: keys 7, 3,
    // 7 become (3,1), (7,0), (7,2).
    std::sort(byKey_.begin(), byKey_.end());
}

// Gives the lowest item with this key that is still free, or -1 when there is none. With keys 7,
// 3, 7, taking 7 three times gives 0, 2 and -1.
std::ptrdiff_t FirstUntaken::Take(std::uint32_t key) {
    const auto run = std::lower_bound(byKey_.begin(), byKey_.end(), std::make_pair(key, std::uint32_t(0)));
    const std::size_t first = std::size_t(run - byKey_.begin());
    // The count of items taken is kept at the first place of a run. Once the run is used up, this
    // index lands on another key or past the end, and both are refused below.
    const std::size_t at = first + (first < byKey_.size() ? takenOfRun_[first] : 0);
    if (at >= byKey_.size() || byKey_[at].first != key) return -1;
    ++takenOfRun_[first];
    taken_[byKey_[at].second] = true;
    return byKey_[at].second;
}

// Undoes the latest Take of this key. One must have succeeded and not been given back yet, since
// the count is lowered without a check.
void FirstUntaken::GiveBack(std::uint32_t key) {
    const auto run = std::lower_bound(byKey_.begin(), byKey_.end(), std::make_pair(key, std::uint32_t(0)));
    const std::size_t first = std::size_t(run - byKey_.begin());
    taken_[byKey_[first + --takenOfRun_[first]].second] = false;
}

namespace {

// Takes, for each hash, a marking with that hash that no other direction took; all or none.
bool TakeMarkings(FirstUntaken& markings, const std::uint32_t* hashes, const std::uint32_t* hashesEnd) {
    for (const std::uint32_t* at = hashes; at != hashesEnd; ++at) {
        if (markings.Take(*at) >= 0) continue;
        while (at != hashes) markings.GiveBack(*--at);
        return false;
    }
    return true;
}

}  // namespace

// Compares each entry's clef with the one before it in time, across the layers. With clef 0 in
// force, entries with clefs 0, 1, 1, 0 give changes at the second and the fourth.
std::vector<Event> Writer::ClefChanges(std::size_t part, int measure, int staffIndex) {
    const int staff = parts_[part].staves[std::size_t(staffIndex)];
    const std::vector<const EXENTRY*> inTime = EntriesInTime(document_, staff, measure);
    std::vector<Event> changes;
    // A reference into `clefs_`, so the last clef found here is in force when the next measure is
    // planned. The initial clef is used only if the staff has no clef there yet.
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

// Returns the staff's points in time order, which Plan needs for its merge and PlanLayer for
// stopping at the first point behind an entry. Elements kept for the measure's start or end are
// appended to `leading` and `trailing`, which the staves of the part share.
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
        // The hash covers position, staff, dynamics and text, so an expression changed in one of
        // these no longer matches the direction that showed it.
        marking.hash = ExpressionHash(expression.position, staff, marking.dynamics, marking.text);
        markings.push_back(marking);
    }

    std::vector<Event> points;
    std::vector<std::uint32_t> hashes;
    hashes.reserve(markings.size());
    for (const Event& marking : markings) hashes.push_back(marking.hash);
    FirstUntaken untaken(hashes);
    if (const KeptMeasure* kept = kept_.FindMeasure(staff, measure))
        for (const KeptEvent& element : kept->events) {
            Event event;
            event.kind =
                element.kind == KeptEvent::Kind::Attributes ? Event::Kind::Attributes : Event::Kind::Kept;
            event.amount = Make(element.timeNum, element.timeDen);
            event.staffIndex = staffIndex;
            event.xml = element.xml;
            event.pieces = &element.pieces;
            // A direction is written whole while the expressions it shows are as read; else
            // what is left of it, beside the expressions written from the records.
            const std::uint32_t* shown = kept_.expressionHashes.data() + element.firstExpression;
            // TakeMarkings marks what it finds as taken, so it runs only for a direction that
            // shows expressions. On success those markings are left out below; on failure they
            // stay free and are written on their own.
            if (element.kind == KeptEvent::Kind::Direction && element.expressionCount != 0 &&
                !TakeMarkings(untaken, shown, shown + element.expressionCount)) {
                // Nothing is left of the direction besides its expressions, so it is dropped.
                if (element.remainder.empty()) continue;
                event.xml = element.remainder;
            }
            if (element.place == KeptPlace::Leading)
                leading.push_back(event);
            else if (element.place == KeptPlace::Trailing)
                trailing.push_back(event);
            else
                points.push_back(event);
        }
    // The markings no direction shows go after the points at their time, in their order.
    const auto inTime = [](const Event& a, const Event& b) { return a.amount < b.amount; };
    std::stable_sort(points.begin(), points.end(), inTime);
    std::vector<Event> own;
    // The hashes were listed in the order of `markings`, so item `i` is the marking at `i`.
    for (std::size_t i = 0; i < markings.size(); ++i)
        if (!untaken.Taken(i)) own.push_back(std::move(markings[i]));
    if (own.empty()) return points;
    std::stable_sort(own.begin(), own.end(), inTime);
    std::vector<Event> merged;
    merged.reserve(points.size() + own.size());
    // For equal times std::merge takes from the first range first, which puts the kept points
    // ahead of the markings.
    std::merge(std::make_move_iterator(points.begin()), std::make_move_iterator(points.end()),
               std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()),
               std::back_inserter(merged), inTime);
    return merged;
}

// Plan calls this once the clef changes of all staves are known, because a block among one staff's
// points can name the clef of another.
void Writer::TakeClefChanges(Event& block, std::vector<std::vector<Event>>& clefs) {
    if (!block.pieces) return;
    for (const KeptPiece& piece : *block.pieces) {
        if (piece.slot != SlotOf(AttributeSlot::Clef) || piece.kind != PieceKind::Shows) continue;
        const int number = ClefStateStaff(piece.state), clef = ClefStateIndex(piece.state);
        for (std::size_t staffIndex = 0; staffIndex < clefs.size(); ++staffIndex) {
            // Staff numbers count from 1 and 0 stands for every staff, so number 2 means index 1.
            if (number != 0 && number != int(staffIndex) + 1) continue;
            std::vector<Event>& changes = clefs[staffIndex];
            const auto change = std::find_if(changes.begin(), changes.end(), [&](const Event& event) {
                return event.amount == block.amount && event.clef == clef;
            });
            if (change == changes.end()) continue;
            block.clefs.emplace_back(int(staffIndex), clef);
            // What is moved into the block must leave the list, or Plan would write the same
            // change again as an event or in the opening block.
            changes.erase(change);
        }
    }
}

// Lets an attributes block at the end of a measure announce the clef the next measure starts with.
// It relies on `clefs_` holding the clefs at the end of this measure, so ClefChanges has to run
// before it.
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
            // A clef is written here only if it is new and the next measure really begins with it.
            // With clef 0 in force and a next entry of clef 1, a piece showing 1 is taken and one
            // showing 2 is not.
            if (inForce == clef || !first || first->clefIndex != clef) continue;
            block.clefs.emplace_back(int(staffIndex), clef);
            // Records the change as made, so that ClefChanges does not report it again when the
            // next measure is planned.
            inForce = clef;
        }
    }
}

}  // namespace fxhost::musicxml
