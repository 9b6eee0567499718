// Pictures of documents: which systems to draw, where each state's copy of them lies, the staff
// lines, signatures, barlines and guides around the engraved measures.
#include "picture/picture.h"

#include <algorithm>
#include <map>
#include <string>

#include "document/hostlayout.h"
#include "document/scorerecords.h"
#include "picture/engraver.h"
#include "picture/entrylayout.h"
#include "picture/marks.h"
#include "picture/notation.h"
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

const char Style[] =
    ".paper{fill:#fff}"
    ".staff{stroke:#333;stroke-width:1}"
    ".ledger{stroke:#000;stroke-width:1.6}"
    ".barline,.system-start{stroke:#000;stroke-width:1.5}"
    ".final-barline{stroke:#000;stroke-width:5}"
    ".stem{stroke:#000;stroke-width:1.44}"
    ".bracket{fill:none;stroke:#000;stroke-width:1.2}"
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

// A run of measures that one system holds in the first state.
struct Band {
    int first = 1, last = 1;
};

// The first state's systems: all of them, or those that hold a selected measure, without the
// measures more than one away from the selection.
std::vector<Band> Bands(const Document& document, PictureScope scope) {
    const int count = document.MeasureCount();
    const bool selection = scope == PictureScope::Selection;
    const int first = document.selection.startMeasure, last = document.selection.endMeasure;
    const std::vector<int> starts = SystemStarts(document);
    std::vector<Band> bands;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        Band band{starts[k], k + 1 < starts.size() ? starts[k + 1] - 1 : count};
        if (selection) {
            if (band.last < first || band.first > last) continue;
            band = {std::max(band.first, first - 1), std::min(band.last, last + 1)};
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
            const std::int16_t key = KeyOf(document, measure);
            for (int layer = 0; layer < 4; ++layer)
                if (const auto* entries = document.FindEntries(document.StaffAt(slot), measure, layer))
                    for (const EXENTRY& entry : *entries) {
                        for (int k = 0; k < NoteCount(entry); ++k) {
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

Stack StackStaves(std::vector<StaffRoom> rooms) {
    Stack stack;
    double y = TitleHeight + rooms.front().above;
    for (std::size_t k = 0; k < rooms.size(); ++k) {
        stack.tops.push_back(y);
        y += StaffHeight + (k + 1 < rooms.size() ? std::max(rooms[k].Below() + rooms[k + 1].above, 6 * Space)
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

// `graceRooms` by measure of the band.
Row LayOutRow(const Document& document, const Band& band, double left,
              const std::vector<double>& graceRooms) {
    Row row;
    row.left = left;
    row.header = left + 0.6 * Space;
    row.keyX = row.header + WidestClef(document, band.first, false);
    row.timeX = row.keyX + KeyWidth(KeyFifths(KeyOf(document, band.first)), 0);
    double x = row.timeX + (TimeStarts(document, band.first) ? TimeWidth(TimeOf(document, band.first)) : 0);
    for (int measure = band.first; measure <= band.last; ++measure) {
        if (measure > band.first) {
            const int before = measure - 1;
            const double clef = WidestClef(document, measure, true);
            const bool key = KeyOf(document, measure) != KeyOf(document, before);
            const bool time = TimeStarts(document, measure);
            row.barlines.push_back(x + clef);
            x += clef;
            if (key) x += KeyWidth(KeyFifths(KeyOf(document, measure)), KeyFifths(KeyOf(document, before)));
            if (time) x += TimeWidth(TimeOf(document, measure));
            if (key || time) x += 0.5 * Space;
        }
        if (measure == band.first) row.music = x;
        x += graceRooms[std::size_t(measure - band.first)];
        row.starts.push_back(x);
        x += std::max<int>(document.MeasureWidth(measure), 0) * PixelsPerEvpu;
        row.ends.push_back(x);
    }
    row.barlines.push_back(x);
    row.right = x;
    return row;
}

class PictureDrawing {
public:
    PictureDrawing(const std::vector<PictureState>& states, PictureScope scope)
        : states_(states), device_(Space), bands_(Bands(*states.front().document, scope)) {
        for (const PictureState& state : states_) {
            scoreGivesBeams_.push_back(ScoreGivesBeams(*state.document));
            auto& columns = columns_.emplace_back();
            for (const Band& band : bands_)
                for (int measure = band.first; measure <= band.last; ++measure)
                    columns.emplace(measure, MeasureColumns(*state.document, measure));
        }
        // The room for leading grace notes: the most that any state's staff needs.
        for (const Band& band : bands_) {
            std::vector<double>& rooms = graceRooms_.emplace_back();
            for (int measure = band.first; measure <= band.last; ++measure) {
                double room = 0;
                for (std::size_t s = 0; s < states_.size(); ++s) {
                    const Document& document = *states_[s].document;
                    for (int slot = 1; slot <= document.SlotCount(); ++slot)
                        room = std::max(room, LeadingGraceRoom(document, document.StaffAt(slot), measure,
                                                               columns_[s].at(measure)));
                }
                rooms.push_back(room);
            }
        }
        const Document& first = *states.front().document;
        for (int slot = 1; slot <= first.SlotCount(); ++slot) {
            const std::string name = StaffName(first, first.StaffAt(slot));
            names_ = std::max(names_, double(name.size()) * NameFontSize * 0.5 + (name.empty() ? 0 : Space));
        }
    }

    std::string Draw() {
        // Every band's copies lie one below the other; each state's group holds its copy of
        // every band.
        std::vector<double> bandTops;
        std::vector<Stack> stacks;
        double y = Margin;
        for (const Band& band : bands_) {
            bandTops.push_back(y);
            stacks.push_back(StackStaves(Room(*states_.front().document, band)));
            y += double(states_.size()) * (stacks.back().height + StateGap) + BandGap;
        }
        height_ = y;
        // Guides first, so that the barlines drawn on them show.
        for (std::size_t b = 0; b < bands_.size(); ++b) DrawGuides(b, bandTops[b], stacks[b]);
        for (std::size_t s = 0; s < states_.size(); ++s) {
            device_.BeginGroup("state", {{"data-state", states_[s].name}, {"data-title", states_[s].title}});
            for (std::size_t b = 0; b < bands_.size(); ++b)
                DrawSystem(s, b, bandTops[b] + double(s) * (stacks[b].height + StateGap), stacks[b]);
            device_.EndGroup();
        }
        return device_.Svg(width_ + Margin, height_, Style);
    }

private:
    // State s's copy of band b.
    void DrawSystem(std::size_t s, std::size_t b, double top, const Stack& stack) {
        const PictureState& state = states_[s];
        const Band& band = bands_[b];
        const bool first = b == 0;
        const Document& document = *state.document;
        const Row row = LayOutRow(document, band, Margin + names_, graceRooms_[b]);
        width_ = std::max(width_, row.right);
        const double firstTop = top + stack.tops.front();
        const double lastBottom = top + stack.tops.back() + StaffHeight;
        device_.BeginGroup(
            "system", {{"data-first", std::to_string(band.first)}, {"data-last", std::to_string(band.last)}});
        device_.Text(Margin, top + TitleHeight * 0.7, state.title, "state-title");
        DrawSelection(document, band, row, firstTop - Space, lastBottom + Space);
        const std::string number = MeasureNumber(document, band.first);
        if (!number.empty()) device_.Text(row.header, firstTop - 2.4 * Space, number, "measure-number");
        if (stack.tops.size() > 1) device_.Line(row.left, firstTop, row.left, lastBottom, "system-start");
        Engraver engraver(device_, document);
        for (int slot = 1; slot <= document.SlotCount(); ++slot) {
            const int staff = document.StaffAt(slot);
            const double staffTop = top + stack.tops[std::size_t(slot - 1)];
            if (first) {
                const std::string name = StaffName(document, staff);
                if (!name.empty())
                    device_.Text(row.left - 0.8 * Space, staffTop + 2 * Space + NameFontSize * 0.35, name,
                                 "staff-name");
            }
            for (int line = 0; line < 5; ++line)
                device_.Line(row.left, staffTop + line * Space, row.right, staffTop + line * Space, "staff");
            MeasurePlace place;
            place.staff = staff;
            place.top = staffTop;
            place.systemEnd = row.right;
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
        const std::int16_t key = KeyOf(document, measure);
        const TimeSignature time = TimeOf(document, measure);
        if (measure == band.first) {
            engraver.Clef(ClefOf(document, clef), row.header, staffTop, false);
            engraver.Key(KeyFifths(key), 0, ClefOf(document, clef), row.keyX, staffTop);
            if (TimeStarts(document, measure)) engraver.Time(time, row.timeX, staffTop);
        } else {
            // Changes at the barline: the clef before it, the key and time after it.
            const int before = measure - 1;
            if (clef != ClefAtEnd(document, staff, before))
                engraver.Clef(ClefOf(document, clef), row.ends[k - 1] + 0.2 * Space, staffTop, true);
            double x = row.barlines[k - 1] + 0.5 * Space;
            const std::int16_t previousKey = KeyOf(document, before);
            if (key != previousKey) {
                engraver.Key(KeyFifths(key), KeyFifths(previousKey), ClefOf(document, clef), x, staffTop);
                x += KeyWidth(KeyFifths(key), KeyFifths(previousKey));
            }
            if (TimeStarts(document, measure)) engraver.Time(time, x, staffTop);
        }
        place.measure = measure;
        place.left = row.starts[k];
        place.right = row.ends[k];
        place.columns = &columns.at(measure);
        if (measure < band.last) {
            place.nextLeft = row.starts[k + 1];
            place.nextColumns = &columns.at(measure + 1);
        }
        MeasureLaid laid{measure,       k == 0 ? row.music : row.barlines[k - 1],
                         place.left,    row.barlines[k],
                         place.columns, engraver.Measure(place)};
        const double x = row.barlines[k];
        device_.Line(x, staffTop, x, staffTop + StaffHeight, "barline",
                     {{"data-measure", std::to_string(measure)}});
        if (measure == document.MeasureCount())
            device_.Line(x + 3.5, staffTop, x + 3.5, staffTop + StaffHeight, "final-barline");
        device_.EndGroup();
        return laid;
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
        const Row row = LayOutRow(document, band, Margin + names_, graceRooms_[b]);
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
    std::vector<std::vector<double>> graceRooms_;         // by band, then measure
    double names_ = 0;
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
