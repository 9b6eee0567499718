// Pictures of documents: which systems to draw, where each state's copy of them lies, the staff
// lines, signatures, barlines and guides around the engraved measures.
#include "picture/picture.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "document/hostlayout.h"
#include "document/scorerecords.h"
#include "picture/credits.h"
#include "picture/engraver.h"
#include "picture/entrylayout.h"
#include "picture/marks.h"
#include "picture/notation.h"
#include "picture/scorelooks.h"
#include "picture/svgdevice.h"
#include "picture/textsetting.h"

namespace fxhost {

namespace {

constexpr double Margin = 2 * Space;
constexpr double StaffHeight = 4 * Space;
constexpr double TitleHeight = 1.8 * Space;  // the state's title above each of its systems
constexpr double StateGap = 1.0 * Space;     // between the states' copies of one system
constexpr double BandGap = 3.0 * Space;      // between one system's copies and the next's
constexpr double NameFontSize = 13;
constexpr double LaneWidth = 1.6 * Space;  // of a brace or bracket left of the systems

// About how wide a name is drawn, with its gap; nothing for none.
double TextWidth(const std::string& name) {
    return name.empty() ? 0 : double(name.size()) * NameFontSize * 0.5 + Space;
}

const char Style[] =
    ".paper{fill:#fff}"
    ".staff{stroke:#333;stroke-width:1}"
    ".ledger{stroke:#000;stroke-width:1.6}"
    ".barline,.system-start{stroke:#000;stroke-width:1.5}"
    ".barline-part{stroke:#000;stroke-width:1.5}"
    ".barline.heavy,.barline-part.heavy{stroke-width:5}"
    ".barline.dashed{stroke-dasharray:4 3}"
    ".barline.dotted{stroke-dasharray:1.5 3}"
    ".barline.invisible{stroke:none}"
    ".stem{stroke:#000;stroke-width:1.44}"
    ".bracket{fill:none;stroke:#000;stroke-width:1.2}"
    ".group-bracket.line{stroke:#000;stroke-width:1.5}"
    ".group-name{font:13px serif;text-anchor:end}"
    ".credit{font:16px serif}"
    ".multiple-rest-end{stroke:#000;stroke-width:1.5}"
    ".selected{fill:#f2c230;fill-opacity:0.2}"
    ".guide{stroke:#1565c0;stroke-width:1;stroke-dasharray:5 3;opacity:0.8}"
    ".stem.small,.ledger.small{stroke-width:1}"
    ".lyric{font:12px 'Liberation Serif',serif;text-anchor:middle}"
    ".lyric-hyphen,.lyric-extender{stroke:#000;stroke-width:1}"
    ".expression,.dynamics-text,.octave-text{font:italic 12px 'Liberation Serif',serif}"
    ".harmony{font:13px 'Liberation Serif',serif}"
    ".metronome-text,.ending-text{font:12px 'Liberation Serif',serif}"
    ".wedge,.ending-line,.octave-line{stroke:#000;stroke-width:1.2}"
    ".octave-line{stroke-dasharray:4 3}"
    ".state-title{font:italic 12px sans-serif;fill:#555}"
    ".staff-name{font:13px serif;text-anchor:end}"
    ".measure-number{font:italic 11px serif}";

// A run of measures that one system holds in the first state, and where the system stands on
// its page (pixels).
struct Band {
    int first = 1, last = 1;              // the measures drawn
    int systemFirst = 1, systemLast = 1;  // the system's measures
    bool lastOfScore = false;
    double left = 0, right = 0;  // where the system begins and where justification ends it
    double distance = 0;         // from the system above, or the top system's from the top margin
    double staffDistance = 0;    // the least distance between its staves
    int page = 1;
};

// The first state's systems: all of them, or those that hold a selected measure, without the
// measures more than one away from the selection.
std::vector<Band> Bands(const Document& document, PictureScope scope) {
    const bool selection = scope == PictureScope::Selection;
    const int first = document.selection.startMeasure, last = document.selection.endMeasure;
    const PageFormat page = PageFormatOf(document);
    const std::vector<LaidSystem> systems = LayOutSystems(document);
    std::vector<Band> bands;
    for (const LaidSystem& system : systems) {
        Band band;
        band.first = band.systemFirst = system.first;
        band.last = band.systemLast = system.last;
        band.lastOfScore = &system == &systems.back();
        band.left = std::max((page.left + system.systemLeft) * PixelsPerEvpu, Margin);
        band.right = (page.width - page.right - system.systemRight) * PixelsPerEvpu;
        // The picture draws no page breaks: a page's first system stands a system's distance
        // below the one before, the first one where the page puts it.
        band.distance =
            (system.newPage && &system != &systems.front() ? page.systemDistance : system.distance) *
            PixelsPerEvpu;
        band.staffDistance = system.staffDistance * PixelsPerEvpu;
        band.page = system.page;
        if (selection) {
            if (band.last < first || band.first > last) continue;
            band.first = std::max(band.first, first - 1);
            band.last = std::min(band.last, last + 1);
        }
        bands.push_back(band);
    }
    return bands;
}

// How far the notes of a band reach above a staff's top line and below its bottom line (pixels),
// stems and room for marks included, and below them the lines of the lyrics.
struct StaffRoom {
    double above = 3 * Space;
    double notesBelow = 3 * Space;
    std::vector<LyricLine> lyricLines;
    double Below() const { return notesBelow + double(lyricLines.size()) * LyricSpacing; }
};

std::vector<StaffRoom> Room(const Document& document, const Band& band) {
    std::vector<StaffRoom> rooms(std::size_t(std::max(document.SlotCount(), 1)));
    for (int slot = 1; slot <= document.SlotCount(); ++slot) {
        int highest = 8, lowest = 0;
        std::size_t marks = 0;
        for (int measure = band.first; measure <= band.last; ++measure) {
            const StaffKey key = KeyOnStaff(document, document.StaffAt(slot), measure);
            for (int layer = 0; layer < 4; ++layer)
                if (const auto* entries = document.FindEntries(document.StaffAt(slot), measure, layer))
                    for (const EXENTRY& entry : *entries) {
                        for (int k = 0; k < NoteCount(entry); ++k) {
                            // A cross-staff note stands on another staff.
                            if (CrossStaffOf(document, entry, k, document.StaffAt(slot))) continue;
                            const int step =
                                StaffStep(DiatonicOf(entry.notes[k], key), ClefOf(document, entry.clefIndex));
                            highest = std::max(highest, step);
                            lowest = std::min(lowest, step);
                        }
                        marks = std::max(marks, ArticulationsOf(document, entry).size());
                    }
        }
        // Stems and articulations reach past the notes: a space and a half for each mark.
        const double reach = 2.5 * Space + double(marks) * 1.5 * Space;
        StaffRoom& room = rooms[std::size_t(slot - 1)];
        room.above = std::clamp((highest - 8) / 2.0 * Space + reach, 3.0 * Space, 12.0 * Space);
        room.notesBelow = std::clamp((0 - lowest) / 2.0 * Space + reach, 3.0 * Space, 12.0 * Space);
        room.lyricLines = LyricLines(document, document.StaffAt(slot), band.first, band.last);
        // Lyrics sit close under the notes, as far down as they reach and no further.
        if (!room.lyricLines.empty())
            room.notesBelow =
                std::clamp(ReachBelow(document, document.StaffAt(slot), band.first, band.last) + 0.3 * Space,
                           1.0 * Space, 12.0 * Space);
        const MarkRoom around =
            RoomForMarks(document, document.StaffAt(slot), band.first, band.last, !room.lyricLines.empty());
        room.above += around.above;
        room.notesBelow += around.below;
    }
    return rooms;
}

// Where each staff's top line lies below the top of one state's copy of a system, and the
// copy's height.
struct Stack {
    std::vector<StaffRoom> rooms;
    std::vector<double> tops;
    double height = 0;
};

// Staves stand `staffDistance` apart, or further where their notes need it.
Stack StackStaves(std::vector<StaffRoom> rooms, double staffDistance) {
    Stack stack;
    double y = TitleHeight + rooms.front().above;
    for (std::size_t k = 0; k < rooms.size(); ++k) {
        stack.tops.push_back(y);
        y += StaffHeight + (k + 1 < rooms.size()
                                ? std::max(rooms[k].Below() + rooms[k + 1].above, staffDistance)
                                : rooms[k].Below());
    }
    stack.rooms = std::move(rooms);
    stack.height = y;
    return stack;
}

// The horizontal layout of one state's copy of a system: the signatures at its start, and for
// each measure where its beat chart starts and where the barline that ends it stands. A change
// of clef goes before the barline, a change of key or time after it, and grace notes before a
// measure's first notes get the room they need after those; all add room to the system, the
// same in every state, so that measures keep their widths.
struct Row {
    double left = 0;    // the system's start
    double header = 0;  // where the first clef begins
    double keyX = 0, timeX = 0;
    double music = 0;  // where the first measure's music, its grace notes included, may begin
    std::vector<double> starts, ends, barlines;
    double right = 0;
    double measures = 0;  // the measures' widths together, unstretched
};

double WidestClef(const Document& document, int measure, bool change) {
    double widest = 0;
    for (int slot = 1; slot <= document.SlotCount(); ++slot) {
        const int staff = document.StaffAt(slot);
        const int clef = ClefAtStart(document, staff, measure);
        if (change && clef == ClefAtEnd(document, staff, measure - 1)) continue;
        widest = std::max(widest, ClefWidth(ClefOf(document, clef), change));
    }
    return widest;
}

// The row of measures `first` to `last` from `left`, each measure `stretch` times its width;
// The room of the widest key signature of the staves at the measure's start: the whole key, or
// the `change` from the measure before.
double WidestKey(const Document& document, int measure, bool change) {
    double widest = 0;
    for (int slot = 1; slot <= document.SlotCount(); ++slot) {
        const int staff = document.StaffAt(slot);
        const int before = change ? KeyFifths(KeyOnStaff(document, staff, measure - 1).key) : 0;
        widest = std::max(widest, KeyWidth(KeyFifths(KeyOnStaff(document, staff, measure).key), before));
    }
    return widest;
}

// `graceRooms` by measure.
// Measures `folded` into a multi-measure rest before them take no room.
Row LayOutRow(const Document& document, int first, int last, double left,
              const std::map<int, double>& graceRooms, double stretch, const std::set<int>& folded) {
    Row row;
    row.left = left;
    row.header = left + 0.6 * Space;
    row.keyX = row.header + WidestClef(document, first, false);
    row.timeX = row.keyX + WidestKey(document, first, false);
    double x =
        row.timeX +
        (TimeStarts(document, first) ? TimeWidth(TimeOf(document, first), TimeSymbolOf(document, first)) : 0);
    for (int measure = first; measure <= last; ++measure) {
        if (folded.count(measure)) {
            if (measure > first) row.barlines.push_back(x);
            if (measure == first) row.music = x;
            row.starts.push_back(x);
            row.ends.push_back(x);
            continue;
        }
        if (measure > first) {
            const int before = measure - 1;
            const double clef = WidestClef(document, measure, true);
            const bool key = KeyOf(document, measure) != KeyOf(document, before);
            const bool time = TimeStarts(document, measure);
            row.barlines.push_back(x + clef);
            x += clef;
            if (key) x += WidestKey(document, measure, true);
            if (time) x += TimeWidth(TimeOf(document, measure), TimeSymbolOf(document, measure));
            if (key || time) x += 0.5 * Space;
        }
        if (measure == first) row.music = x;
        x += graceRooms.at(measure);
        row.starts.push_back(x);
        const double width = std::max<int>(document.MeasureWidth(measure), 0) * PixelsPerEvpu;
        row.measures += width;
        x += width * stretch;
        row.ends.push_back(x);
    }
    row.barlines.push_back(x);
    row.right = x;
    return row;
}

// A system is justified by widening its measures, or narrowing them down to this much of their
// widths; a wider system runs past its page's margin.
constexpr double NarrowestStretch = 0.85;

class PictureDrawing {
public:
    PictureDrawing(const std::vector<PictureState>& states, PictureScope scope)
        : states_(states), device_(Space), bands_(Bands(*states.front().document, scope)) {
        const Document& first = *states.front().document;
        for (const auto& [start, count] : MultipleRests(first)) {
            multipleRests_[start] = count;
            for (int measure = start + 1; measure < start + count; ++measure) folded_.insert(measure);
        }
        for (const PictureState& state : states_) {
            scoreGivesBeams_.push_back(ScoreGivesBeams(*state.document));
            auto& columns = columns_.emplace_back();
            for (const Band& band : bands_)
                for (int measure = band.systemFirst; measure <= band.systemLast; ++measure)
                    columns.emplace(measure, MeasureColumns(*state.document, measure));
        }
        // The room for leading grace notes: the most that any state's staff needs.
        for (const Band& band : bands_)
            for (int measure = band.systemFirst; measure <= band.systemLast; ++measure) {
                double room = 0;
                for (std::size_t s = 0; s < states_.size(); ++s) {
                    const Document& document = *states_[s].document;
                    for (int slot = 1; slot <= document.SlotCount(); ++slot)
                        room = std::max(room, LeadingGraceRoom(document, document.StaffAt(slot), measure,
                                                               columns_[s].at(measure)));
                }
                graceRooms_[measure] = room;
            }
        for (int slot = 1; slot <= first.SlotCount(); ++slot) {
            const std::string name = StaffName(first, first.StaffAt(slot));
            staffNames_ = std::max(staffNames_, TextWidth(name));
        }
        // Braces and brackets stand in lanes left of the systems, the outermost group furthest.
        groups_ = StaffGroupsOf(first);
        int deepest = -1;
        double groupNames = 0;
        for (const StaffGroup& group : groups_) {
            deepest = std::max(deepest, group.depth);
            groupNames = std::max(groupNames, TextWidth(group.name));
        }
        for (const StaffGroup& group : groups_) lanes_.push_back(deepest - group.depth);
        groupsReach_ = (deepest + 1) * LaneWidth + (deepest >= 0 ? 0.2 * Space : 0);
        names_ = staffNames_ + groupsReach_ + groupNames;
        // The names stand left of the first system drawn.
        if (!bands_.empty()) bands_.front().left = std::max(bands_.front().left, Margin + names_);
        width_ = PageFormatOf(first).width * PixelsPerEvpu;
        // The first page's texts, above its first system.
        if (!bands_.empty() && bands_.front().systemFirst == 1)
            credits_ = FirstPageCredits(first, PixelsPerEvpu);
        for (Band& band : bands_) {
            // Every state's copy of the system stretches its measures as the first state's does
            // to reach the page's margin, so that the same widths give the same barlines.
            const Row natural =
                LayOutRow(first, band.systemFirst, band.systemLast, band.left, graceRooms_, 1, folded_);
            double stretch =
                natural.measures > 0 ? (band.right - natural.right + natural.measures) / natural.measures : 1;
            stretch = std::max(stretch, NarrowestStretch);
            stretches_.push_back(band.lastOfScore ? std::min(stretch, 1.0) : stretch);
        }
    }

    std::string Draw() {
        // Every band's copies lie one below the other, the system's distance at least from
        // the band above; each state's group holds its copy of every band.
        std::vector<double> bandTops;
        std::vector<Stack> stacks;
        double y = Margin;
        for (const Band& band : bands_) {
            Stack stack = StackStaves(Room(*states_.front().document, band), band.staffDistance);
            if (stacks.empty() && !credits_.empty()) {
                // Below the credits, where the page puts its first system.
                const PageFormat page = PageFormatOf(*states_.front().document);
                double lowest = 0;
                for (const Credit& credit : credits_)
                    lowest = std::max(lowest, credit.y + 0.3 * credit.fontSize);
                y = std::max({y, lowest + 0.5 * Space,
                              (page.top + band.distance) * PixelsPerEvpu - stack.tops.front()});
            } else if (!stacks.empty()) {
                const double below = stacks.back().height - stacks.back().tops.back() - StaffHeight;
                y += std::max(BandGap, band.distance - below - stack.tops.front());
            }
            bandTops.push_back(y);
            y += double(states_.size()) * (stack.height + StateGap) - StateGap;
            stacks.push_back(std::move(stack));
        }
        height_ = y + BandGap;
        if (!credits_.empty()) {
            device_.BeginGroup("credits");
            for (const Credit& credit : credits_) {
                SvgAttributes attributes = {{"style", "font-size:" + SvgDevice::Number(credit.fontSize) +
                                                          "px;text-anchor:" + credit.anchor}};
                if (!credit.type.empty()) attributes.push_back({"data-type", credit.type});
                device_.Text(credit.x, credit.y, credit.text, "credit", attributes);
            }
            device_.EndGroup();
        }
        // Guides first, so that the barlines drawn on them show.
        for (std::size_t b = 0; b < bands_.size(); ++b) DrawGuides(b, bandTops[b], stacks[b]);
        for (std::size_t s = 0; s < states_.size(); ++s) {
            device_.BeginGroup("state", {{"data-state", states_[s].name}, {"data-title", states_[s].title}});
            for (std::size_t b = 0; b < bands_.size(); ++b)
                DrawSystem(s, b, bandTops[b] + double(s) * (stacks[b].height + StateGap), stacks[b]);
            device_.EndGroup();
        }
        return device_.Svg(width_, height_, Style);
    }

private:
    // State s's copy of band b.
    void DrawSystem(std::size_t s, std::size_t b, double top, const Stack& stack) {
        const PictureState& state = states_[s];
        const Band& band = bands_[b];
        const bool first = b == 0;
        const Document& document = *state.document;
        const Row row =
            LayOutRow(document, band.first, band.last, band.left, graceRooms_, stretches_[b], folded_);
        width_ = std::max(width_, row.right + Margin);
        const double firstTop = top + stack.tops.front();
        const double lastBottom = top + stack.tops.back() + StaffHeight;
        device_.BeginGroup("system", {{"data-first", std::to_string(band.first)},
                                      {"data-last", std::to_string(band.last)},
                                      {"data-page", std::to_string(band.page)}});
        device_.Text(Margin, top + TitleHeight * 0.7, state.title, "state-title");
        DrawSelection(document, band, row, firstTop - Space, lastBottom + Space);
        const std::string number = MeasureNumber(document, band.first);
        if (!number.empty()) device_.Text(row.header, firstTop - 2.4 * Space, number, "measure-number");
        if (stack.tops.size() > 1) device_.Line(row.left, firstTop, row.left, lastBottom, "system-start");
        Engraver engraver(device_, document);
        DrawGroups(engraver, document, row.left, top, stack, first);
        std::map<int, double> staffTops;
        for (int slot = 1; slot <= document.SlotCount(); ++slot)
            staffTops[document.StaffAt(slot)] = top + stack.tops[std::size_t(slot - 1)];
        for (int slot = 1; slot <= document.SlotCount(); ++slot) {
            const int staff = document.StaffAt(slot);
            const double staffTop = top + stack.tops[std::size_t(slot - 1)];
            if (first) {
                const std::string name = StaffName(document, staff);
                if (!name.empty())
                    device_.Text(row.left - groupsReach_ - 0.8 * Space,
                                 staffTop + 2 * Space + NameFontSize * 0.35, name, "staff-name");
            }
            for (int line = 0; line < 5; ++line)
                device_.Line(row.left, staffTop + line * Space, row.right, staffTop + line * Space, "staff");
            MeasurePlace place;
            place.staff = staff;
            place.top = staffTop;
            place.staffTops = &staffTops;
            place.systemEnd = row.right;
            place.stretch = stretches_[b];
            place.scoreGivesBeams = scoreGivesBeams_[s];
            const StaffRoom& room = stack.rooms[std::size_t(slot - 1)];
            place.lyricLines = room.lyricLines;
            place.lyricsY = staffTop + StaffHeight + room.notesBelow + 0.75 * LyricFontSize;
            StaffLaid laid;
            laid.staff = staff;
            laid.top = staffTop;
            laid.musicStart = row.music;
            laid.systemEnd = row.right;
            laid.lyrics = !room.lyricLines.empty();
            laid.lyricsTop = place.lyricsY;
            laid.lyricsBottom = place.lyricsY + double(room.lyricLines.size() - laid.lyrics) * LyricSpacing;
            std::map<LyricLine, double> lyricsEnd;
            place.lyricsEnd = &lyricsEnd;
            for (int measure = band.first; measure <= band.last; ++measure)
                laid.measures.push_back(
                    DrawMeasure(engraver, document, band, row, columns_[s], place, measure));
            DrawMarks(device_, document, laid);
        }
        device_.EndGroup();
    }

    // `place` gives the staff; the measure's own places are set here.
    MeasureLaid DrawMeasure(Engraver& engraver, const Document& document, const Band& band, const Row& row,
                            const std::map<int, MeasureColumns>& columns, MeasurePlace place, int measure) {
        const int staff = place.staff;
        const double staffTop = place.top;
        const std::size_t k = std::size_t(measure - band.first);
        device_.BeginGroup(
            "measure", {{"data-measure", std::to_string(measure)}, {"data-staff", std::to_string(staff)}});
        const int clef = ClefAtStart(document, staff, measure);
        const std::int16_t key = KeyOnStaff(document, staff, measure).key;
        const TimeSignature time = TimeOf(document, measure);
        const TimeSymbol symbol = TimeSymbolOf(document, measure);
        if (measure == band.first) {
            engraver.Clef(ClefOf(document, clef), row.header, staffTop, false);
            engraver.Key(KeyFifths(key), 0, ClefOf(document, clef), row.keyX, staffTop);
            if (TimeStarts(document, measure)) engraver.Time(time, symbol, row.timeX, staffTop);
        } else {
            // Changes at the barline: the clef before it, the key and time after it.
            const int before = measure - 1;
            if (clef != ClefAtEnd(document, staff, before))
                engraver.Clef(ClefOf(document, clef), row.ends[k - 1] + 0.2 * Space, staffTop, true);
            double x = row.barlines[k - 1] + 0.5 * Space;
            const std::int16_t previousKey = KeyOnStaff(document, staff, before).key;
            if (key != previousKey) {
                engraver.Key(KeyFifths(key), KeyFifths(previousKey), ClefOf(document, clef), x, staffTop);
                x += KeyWidth(KeyFifths(key), KeyFifths(previousKey));
            }
            if (TimeStarts(document, measure)) engraver.Time(time, symbol, x, staffTop);
        }
        place.measure = measure;
        place.left = row.starts[k];
        place.right = row.ends[k];
        place.columns = &columns.at(measure);
        if (measure < band.last) {
            place.nextLeft = row.starts[k + 1];
            place.nextColumns = &columns.at(measure + 1);
        }
        // A multi-measure rest stands for the measures folded into it, with the barline of the
        // last of them.
        MeasureLaid laid{measure,
                         k == 0 ? row.music : row.barlines[k - 1],
                         place.left,
                         row.barlines[k],
                         place.columns,
                         place.stretch,
                         {}};
        const auto rest = multipleRests_.find(measure);
        if (rest != multipleRests_.end()) {
            engraver.MultipleRest(rest->second, place.left, place.right, staffTop);
        } else if (!folded_.count(measure)) {
            laid.layers = engraver.Measure(place);
        }
        if (folded_.count(measure + 1) && measure < band.last) {
            device_.EndGroup();
            return laid;
        }
        // A barline that opens the measure stands at the system's start after its signatures,
        // or after the one that closes the measure before.
        const MeasureBarlines barlines = BarlinesOf(document, staff, measure);
        const double opening = measure == band.first ? row.music : row.barlines[k - 1] + closingReach_ + 3.5;
        closingReach_ = engraver.Barline(barlines.end, false, row.barlines[k], staffTop, measure);
        if (barlines.start) engraver.Barline(*barlines.start, true, opening, staffTop, measure);
        device_.EndGroup();
        return laid;
    }

    // The braces and brackets of the staff groups at the system's start, with the groups' names
    // on the first system drawn.
    void DrawGroups(Engraver& engraver, const Document& document, double left, double top, const Stack& stack,
                    bool named) {
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            const StaffGroup& group = groups_[g];
            int firstSlot = 0, lastSlot = 0;
            for (int slot = 1; slot <= document.SlotCount(); ++slot) {
                const int staff = document.StaffAt(slot);
                if (staff < group.firstStaff || staff > group.lastStaff) continue;
                if (!firstSlot) firstSlot = slot;
                lastSlot = slot;
            }
            if (!firstSlot) continue;
            const double upper = top + stack.tops[std::size_t(firstSlot - 1)];
            const double lower = top + stack.tops[std::size_t(lastSlot - 1)] + StaffHeight;
            const double lane = left - lanes_[g] * LaneWidth;
            if (group.symbol == "brace") {
                engraver.Brace(lane - 0.3 * Space, upper, lower);
            } else {
                engraver.Bracket(group.symbol, lane - 0.6 * Space, upper, lower);
            }
            if (named && !group.name.empty())
                device_.Text(left - groupsReach_ - staffNames_ - 0.8 * Space,
                             (upper + lower) / 2 + NameFontSize * 0.35, group.name, "group-name");
        }
    }

    // A light ground behind the selected measures of the system.
    void DrawSelection(const Document& document, const Band& band, const Row& row, double top,
                       double bottom) {
        const int first = std::max<int>(document.selection.startMeasure, band.first);
        const int last = std::min<int>(document.selection.endMeasure, band.last);
        if (first > last || (document.selection.startMeasure <= 1 &&
                             document.selection.endMeasure >= document.MeasureCount()))
            return;
        const double left =
            first == band.first ? row.music : row.barlines[std::size_t(first - band.first - 1)];
        const double right = row.barlines[std::size_t(last - band.first)];
        device_.Rect(left, top, right - left, bottom - top, "selected");
    }

    // A guide at each barline of the selected measures as the first state draws it, through
    // every state's copy of the system.
    void DrawGuides(std::size_t b, double top, const Stack& stack) {
        const Band& band = bands_[b];
        const Document& document = *states_.front().document;
        const Row row =
            LayOutRow(document, band.first, band.last, band.left, graceRooms_, stretches_[b], folded_);
        const int first = std::max<int>(document.selection.startMeasure - 1, band.first);
        const int last = std::min<int>(document.selection.endMeasure, band.last);
        const double upper = top + stack.tops.front() - Space;
        const double lower = top + double(states_.size() - 1) * (stack.height + StateGap) +
                             stack.tops.back() + StaffHeight + Space;
        for (int measure = first; measure <= last; ++measure) {
            const double x = row.barlines[std::size_t(measure - band.first)];
            device_.Line(x, upper, x, lower, "guide", {{"data-measure", std::to_string(measure)}});
        }
    }

    const std::vector<PictureState>& states_;
    SvgDevice device_;
    std::vector<Band> bands_;
    std::vector<bool> scoreGivesBeams_;                   // by state
    std::vector<std::map<int, MeasureColumns>> columns_;  // by state, then measure of a band
    std::map<int, double> graceRooms_;                    // by measure
    std::vector<double> stretches_;                       // by band
    double closingReach_ = 0;           // how far right the barline drawn last reaches past its place
    std::map<int, int> multipleRests_;  // by the first measure of each, how many it holds
    std::set<int> folded_;              // the measures after the first of each
    std::vector<Credit> credits_;
    std::vector<StaffGroup> groups_;
    std::vector<int> lanes_;  // by group: 0 next to the staves
    double groupsReach_ = 0;  // how far left of a system its braces and brackets reach
    double staffNames_ = 0;   // the widest staff name with its gap
    double names_ = 0;        // all that stands left of the first system
    double width_ = 0;
    double height_ = 0;
};

}  // namespace

std::string DrawScore(const std::vector<PictureState>& states, PictureScope scope) {
    if (states.empty() || !states.front().document)
        return SvgDevice(Space).Svg(2 * Margin, 2 * Margin, Style);
    return PictureDrawing(states, scope).Draw();
}

Result WritePicture(const std::string& path, const std::vector<PictureState>& states, PictureScope scope) {
    return WriteWholeFile(path, [&](std::ostream& out) { out << DrawScore(states, scope); });
}

}  // namespace fxhost
