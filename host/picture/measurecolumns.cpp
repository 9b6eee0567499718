// Moving the times of a measure apart where its notes would touch.
#include "picture/measurecolumns.h"

#include <algorithm>
#include <map>

#include "document/notespacing.h"
#include "document/scorerecords.h"
#include "picture/engraver.h"
#include "picture/notation.h"

namespace fxhost {

namespace {

constexpr double HeadGap = 0.1 * Space;  // between two noteheads set as closely as they may be

}  // namespace

MeasureColumns::MeasureColumns(const Document& document, int measure)
    : document_(&document), measure_(measure) {
    // The widest notehead at each time of each staff; grace notes stand before their notes and
    // take no time of their own.
    std::vector<std::map<std::int32_t, double>> heads;
    std::map<std::int32_t, std::size_t> columns;
    for (int slot = 1; slot <= document.SlotCount(); ++slot) {
        std::map<std::int32_t, double>& staffHeads = heads.emplace_back();
        for (int layer = 0; layer < 4; ++layer) {
            const auto* entries = document.FindEntries(document.StaffAt(slot), measure, layer);
            if (!entries || !document.LayerShown(layer)) continue;
            for (const EXENTRY& entry : *entries) {
                if (IsRest(entry) || (entry.flags & EntryFlagGrace)) continue;
                const std::int32_t position = entry.position;  // a packed field, read by value
                const double width = OutlineOf(HeadGlyph(ValueOf(entry.duration))).right * Space;
                double& widest = staffHeads[position];
                widest = std::max(widest, width);
                columns[position] = 0;
            }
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
    // Each note of a staff asks for the room of its notehead before the staff's next note.
    struct Room {
        std::size_t from, to;
        double width;
    };
    std::vector<Room> rooms;
    for (const auto& staffHeads : heads)
        for (auto at = staffHeads.begin(); at != staffHeads.end() && std::next(at) != staffHeads.end(); ++at)
            rooms.push_back({columns[at->first], columns[std::next(at)->first], at->second + HeadGap});
    // Rightwards from the first time, which keeps its place; then leftwards from the last
    // note's latest place, which leaves it room for its notehead before the measure's end.
    double widestLast = 0;
    for (const auto& staffHeads : heads)
        if (!staffHeads.empty() && staffHeads.rbegin()->first == positions_.back())
            widestLast = std::max(widestLast, staffHeads.rbegin()->second);
    const double end =
        std::max(host.back(), document.MeasureWidth(measure) * PixelsPerEvpu - widestLast - HeadGap);
    // In time order: each time at least where the one before it stands and where the rooms that
    // end at it put it; then back, each at most where the one after it and the rooms that start
    // at it allow.
    std::vector<std::vector<const Room*>> ending(n), starting(n);
    for (const Room& room : rooms) {
        ending[room.to].push_back(&room);
        starting[room.from].push_back(&room);
    }
    std::vector<double> placed = host;
    for (std::size_t j = 1; j < n; ++j) {
        placed[j] = std::max(placed[j], placed[j - 1]);
        for (const Room* room : ending[j]) placed[j] = std::max(placed[j], placed[room->from] + room->width);
    }
    placed.back() = std::min(placed.back(), end);
    for (std::size_t j = n - 1; j-- > 0;) {
        placed[j] = std::min(placed[j], placed[j + 1]);
        for (const Room* room : starting[j]) placed[j] = std::min(placed[j], placed[room->to] - room->width);
    }
    const bool fits = std::all_of(rooms.begin(), rooms.end(),
                                  [&](const Room& room) {
                                      return placed[room.to] - placed[room.from] >= room.width - 1e-9;
                                  }) &&
                      placed.front() >= host.front() - 1e-9;
    if (!fits)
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
