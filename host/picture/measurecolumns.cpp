// Moving the times of a measure apart where its notes would touch.
#include "picture/measurecolumns.h"

#include <algorithm>
#include <map>
#include <optional>

#include "document/notespacing.h"
#include "document/scorerecords.h"
#include "picture/engraver.h"
#include "picture/entrylayout.h"
#include "picture/notation.h"

namespace fxhost {

namespace {

constexpr double HeadGap = 0.1 * Space;  // between the marks of two notes set as closely as they may be

}  // namespace

MeasureColumns::MeasureColumns(const Document& document, int measure)
    : document_(&document), measure_(measure) {
    // How far each time's marks reach left and right of its place on each staff, as the entries
    // are laid out at the host's places: accidentals, grace notes and noteheads, a chord's
    // seconds and voices set side by side included. Rests give way to notes.
    struct Reach {
        double left = 0, right = 0;
    };
    std::vector<std::map<std::int32_t, Reach>> reaches;
    std::map<std::int32_t, std::size_t> columns;
    const MeasureColumns hostPlaces(document, measure, HostPlaces{});
    for (int slot = 1; slot <= document.SlotCount(); ++slot) {
        std::map<std::int32_t, Reach>& staffReach = reaches.emplace_back();
        MeasurePlace place;
        place.staff = document.StaffAt(slot);
        place.measure = measure;
        place.columns = &hostPlaces;
        for (const LaidLayer& layer : LayOutMeasure(document, place))
            for (const Placed& placed : layer.entries) {
                if (placed.rest) continue;
                const double x = hostPlaces.Offset(placed.position);
                Reach& reach = staffReach[placed.position];
                reach.left = std::max(reach.left, x - placed.AccidentalsLeft());
                reach.right = std::max(reach.right, placed.RightmostX() - x);
                columns[placed.position] = 0;
            }
    }
    if (columns.empty()) return;
    std::size_t index = 0;
    for (auto& [position, column] : columns) {
        column = index++;
        positions_.push_back(position);
    }
    const std::size_t n = positions_.size();
    std::vector<double> host(n);
    for (std::size_t j = 0; j < n; ++j)
        host[j] = NoteOffset(document, measure, positions_[j]) * PixelsPerEvpu;
    // Each note of a staff asks for the room of its marks and the next note's before the staff's
    // next note.
    struct Room {
        std::size_t from, to;
        double width;
    };
    std::vector<Room> rooms;
    for (const auto& staffReach : reaches)
        for (auto at = staffReach.begin(); at != staffReach.end() && std::next(at) != staffReach.end();
             ++at) {
            const auto next = std::next(at);
            rooms.push_back(
                {columns[at->first], columns[next->first], at->second.right + HeadGap + next->second.left});
        }
    // The last note's latest place leaves it room for its marks before the measure's end.
    double widestLast = 0;
    for (const auto& staffReach : reaches)
        if (!staffReach.empty() && staffReach.rbegin()->first == positions_.back())
            widestLast = std::max(widestLast, staffReach.rbegin()->second.right);
    const double end =
        std::max(host.back(), document.MeasureWidth(measure) * PixelsPerEvpu - widestLast - HeadGap);
    std::vector<std::vector<const Room*>> ending(n), starting(n);
    for (const Room& room : rooms) {
        ending[room.to].push_back(&room);
        starting[room.from].push_back(&room);
    }
    // In time order, each time where the rooms that end at it put it, and a time that moves
    // takes the times after it along; then back from the measure's end, each as far left as the
    // rooms that start at it ask, keeping `kept` of the host's slice before the next time. The
    // places answer when every room holds and the first time keeps its place.
    const auto place = [&](double kept) {
        std::vector<double> placed = host;
        for (std::size_t j = 1; j < n; ++j) {
            placed[j] = std::max(placed[j], placed[j - 1] + host[j] - host[j - 1]);
            for (const Room* room : ending[j])
                placed[j] = std::max(placed[j], placed[room->from] + room->width);
        }
        placed.back() = std::min(placed.back(), end);
        for (std::size_t j = n - 1; j-- > 0;) {
            placed[j] = std::min(placed[j], placed[j + 1] - kept * (host[j + 1] - host[j]));
            for (const Room* room : starting[j])
                placed[j] = std::min(placed[j], placed[room->to] - room->width);
        }
        const bool fits = std::all_of(rooms.begin(), rooms.end(),
                                      [&](const Room& room) {
                                          return placed[room.to] - placed[room.from] >= room.width - 1e-9;
                                      }) &&
                          placed.front() >= host.front() - 1e-9;
        return fits ? std::optional<std::vector<double>>(placed) : std::nullopt;
    };
    // Where no half of the host's slices can stay, none need; where the notes cannot all stand
    // apart, the times are spread evenly.
    std::optional<std::vector<double>> found = place(0.5);
    if (!found) found = place(0);
    std::vector<double> placed = found.value_or(host);
    if (!found)
        for (std::size_t j = 1; j < n; ++j)
            placed[j] = host.front() + (end - host.front()) * double(j) / double(n - 1);
    for (std::size_t j = 0; j < n; ++j) shifts_.push_back(placed[j] - host[j]);
}

double MeasureColumns::Offset(std::int32_t position) const {
    const double host = NoteOffset(*document_, measure_, position) * PixelsPerEvpu;
    const auto after = std::upper_bound(positions_.begin(), positions_.end(), position);
    return after == positions_.begin() ? host : host + shifts_[std::size_t(after - positions_.begin()) - 1];
}

}  // namespace fxhost
