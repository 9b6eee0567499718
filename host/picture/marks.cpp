// The marks of a staff around its notes, placed through one stacking above the staff and one
// below it, nearest marks first: ornaments and slurs, then dynamics, hairpins and words, then
// metronome marks, chord symbols and octave lines, endings outermost.
#include "picture/marks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "document/scorerecords.h"
#include "picture/keptnotation.h"
#include "picture/notation.h"
#include "picture/textsetting.h"

namespace fxhost {

namespace {

// Draws the marks around one staff of a system and, apart from that, estimates the room they need.
// MarksDrawing asks one of two stackings, above and below the staff, for the place of nearly every
// mark, so the order of its calls decides what lies nearest. The staff and its notes are taken
// first, which also fills the list of entries the note marks walk through; dynamics come before
// hairpins, which shorten themselves to clear them. RoomForMarks and ReachBelow read the document
// alone and need no laid-out staff.
constexpr double TextSize = 12;     // words, metronome marks and octave lines
constexpr double HarmonySize = 13;  // chord symbols
constexpr double Gap = 0.35 * Space;
constexpr double TextRow = 1.7 * Space;  // what one row of texts adds to a staff's room
constexpr double CurveThickness = 0.16 * Space;
constexpr double HairpinOpening = 0.9 * Space;

std::string N(double number) { return SvgDevice::Number(number); }

// A text's box: from its baseline up by the font's ascent, down by its descent.
constexpr double Ascent = 0.75, Descent = 0.25;

// Covers the same seven letters that the reader accepts in the names of dynamics elements.
std::optional<Glyph> DynamicLetter(char c) {
    constexpr std::pair<char, Glyph> letters[] = {
        {'f', Glyph::DynamicF}, {'m', Glyph::DynamicM}, {'n', Glyph::DynamicN}, {'p', Glyph::DynamicP},
        {'r', Glyph::DynamicR}, {'s', Glyph::DynamicS}, {'z', Glyph::DynamicZ}};
    for (const auto& [letter, glyph] : letters)
        if (letter == c) return glyph;
    return std::nullopt;
}

// A dynamics mark's letters in the music font; none where the font lacks one of them, and it is
// set in italics.
std::vector<Glyph> DynamicLetters(const std::string& text) {
    std::vector<Glyph> letters;
    for (char c : text) {
        const auto letter = DynamicLetter(c);
        // One character without a glyph gives up the whole mark: "sfz" yields three glyphs, "f
        // dolce" none, because of its space. Callers take the empty list as the sign to set the
        // text in italics.
        if (!letter) return {};
        letters.push_back(*letter);
    }
    return letters;
}

// Glyphs set side by side on one baseline: how wide they are and how far they reach up (top)
// and down (bottom, negative below the baseline).
struct GlyphRun {
    double width = 0, top = 0, bottom = 0;
};
GlyphRun RunOf(const std::vector<Glyph>& glyphs) {
    GlyphRun run;
    for (const Glyph glyph : glyphs) {
        // The right edge of a glyph serves as its advance. DrawRun steps by the same amount, so
        // the two must change together for the box to fit what is drawn.
        run.width += OutlineOf(glyph).right * Space;
        // Both limits start at 0, the baseline, so top is not negative and bottom not positive,
        // even for an empty run.
        run.top = std::max(run.top, OutlineOf(glyph).top * Space);
        run.bottom = std::min(run.bottom, OutlineOf(glyph).bottom * Space);
    }
    return run;
}
void DrawRun(SvgDevice& device, const std::vector<Glyph>& glyphs, double x, double baseline) {
    for (const Glyph glyph : glyphs) {
        device.Glyph(glyph, x, baseline, "glyph");
        x += OutlineOf(glyph).right * Space;
    }
}

// Measures the text the way Dynamics will set it, so the room RoomForMarks reckons matches the
// mark drawn.
double DynamicsWidth(const std::string& text) {
    const std::vector<Glyph> letters = DynamicLetters(text);
    return letters.empty() ? TextWidth(text, TextSize, true) : RunOf(letters).width;
}

// One entry of the staff, in time order across the system's measures.
struct Sounding {
    std::size_t measure = 0;  // in StaffLaid::measures
    // The pointers lead into the StaffLaid being drawn, whose layers and entries must stay in
    // place as long as these are used.
    const LaidLayer* layer = nullptr;
    const Placed* placed = nullptr;
};

// An open slur, hairpin, line or ending, waiting for its stop.
struct Open {
    std::size_t measure = 0;
    double x = 0;
    std::size_t index = 0;  // a slur's start among its layer's entries
    bool above = true;
    // What it holds depends on the mark: a wedge's type, an ornament's name, the letters of a
    // dynamics mark, the size of an octave line or the text an ending shows.
    std::string type;
};

// Keeps references to the device, the document and the staff, so it must not outlive them. It
// serves a single Draw: sequence_ and dynamics_ grow and are not cleared, and a second run would
// add each entry again.
class MarksDrawing {
public:
    MarksDrawing(SvgDevice& device, const Document& document, const StaffLaid& staff)
        : device_(device), document_(document), staff_(staff), above_(true), below_(false) {}

    void Draw() {
        // Has to come first: the stackings must know the staff and its notes before a mark is
        // placed, and DrawNoteMarks finds its entries in sequence_.
        TakeStaffAndNotes();
        DrawTiesIntoTheSystem();
        DrawNoteMarks();
        DrawExpressions();
        // Comes last because Hairpin reads dynamics_, which the two calls before it fill.
        DrawMeasureMarks();
    }

private:
    // Step 0 is the bottom line and step 8 the top one, half a space apiece. Since y grows
    // downward, a smaller y lies higher throughout this code.
    double Bottom() const { return StepY(staff_.top, 0); }
    std::string Measure(std::size_t m) const { return std::to_string(staff_.measures[m].measure); }
    // Attributes that tie a drawn mark to its measure and staff. The continued flag marks a piece
    // that comes in from the system before.
    SvgAttributes Where(std::size_t m, bool continued = false) const {
        SvgAttributes attributes{{"data-measure", Measure(m)}, {"data-staff", std::to_string(staff_.staff)}};
        if (continued) attributes.push_back({"data-continued", "yes"});
        return attributes;
    }
    // Turns a time in a measure into a place across: with left at 100, a column offset of 40 and a
    // stretch of 1.5 it gives 160. The measure must have its columns set.
    double X(std::size_t m, std::int32_t position) const {
        const MeasureLaid& measure = staff_.measures[m];
        return measure.left + measure.columns->Offset(position) * measure.stretch;
    }
    static double Center(const Placed& placed) { return (placed.LeftmostX() + placed.RightmostX()) / 2; }

    // How far an entry's noteheads, stem and marks reach on one side.
    double Edge(const Placed& placed, bool above) const {
        // Rests and entries without heads have no outline to follow here, so they count as
        // reaching one step inside the outer lines.
        if (placed.rest || placed.heads.empty()) return StepY(staff_.top, above ? 7 : 1);
        // Relies on the heads standing from lowest to highest: the last bounds the upper side, the
        // first the lower. A head on the middle line at full scale reaches 1.5 spaces below the
        // top line.
        double edge = above ? StepY(staff_.top, placed.heads.back().step) - 0.5 * Space * placed.scale
                            : StepY(staff_.top, placed.heads.front().step) + 0.5 * Space * placed.scale;
        // A stem matters on the side it points to, and there it can push the edge outward but not
        // pull it in.
        if (placed.hasStem && placed.stemUp == above)
            edge = above ? std::min(edge, placed.stemEndY) : std::max(edge, placed.stemEndY);
        return edge;
    }

    void TakeStaffAndNotes() {
        // Both stackings take the full box of the staff, from the start of the music to the
        // system's end, so marks begin outside it.
        const Box staff{staff_.musicStart, staff_.top, staff_.systemEnd, Bottom()};
        above_.Take(staff);
        below_.Take(staff);
        // Lyrics take room on the lower side, from the ascent of their first row to the descent of
        // the last. This is also why dynamics and hairpins move above the staff when there are
        // lyrics.
        if (staff_.lyrics)
            below_.Take({staff_.musicStart, staff_.lyricsTop - Ascent * TextSize, staff_.systemEnd,
                         staff_.lyricsBottom + Descent * TextSize});
        for (std::size_t m = 0; m < staff_.measures.size(); ++m)
            for (const LaidLayer& layer : staff_.measures[m].layers)
                for (const Placed& placed : layer.entries) {
                    // Measures are walked in order, so each layer's list runs in time across
                    // barlines; slurs use indices into it to find what lies between their ends.
                    sequence_[layer.layer].push_back({m, &layer, &placed});
                    // Articulations sit on either side, some of them outside the staff: room
                    // for them on both.
                    const std::size_t count = ArticulationsOf(document_, *placed.entry).size();
                    // Each articulation reserves 1.6 spaces on both sides, so two of them take
                    // 3.2.
                    const double marks = double(count) * 1.6 * Space;
                    const double left = placed.rest ? placed.x : placed.AccidentalsLeft();
                    // Even a narrow entry takes at least two spaces across.
                    const double right = std::max(placed.RightmostX(), left + 2 * Space);
                    // With articulations the reach starts no nearer than 0.6 of a space outside
                    // the staff. A note within the staff that has one articulation thus reserves
                    // 0.6 + 1.6 = 2.2 spaces above it.
                    const double top =
                        count ? std::min(Edge(placed, true), staff_.top - 0.6 * Space) : Edge(placed, true);
                    const double bottom =
                        count ? std::max(Edge(placed, false), Bottom() + 0.6 * Space) : Edge(placed, false);
                    above_.Take({left, top - marks, right, Bottom()});
                    below_.Take({left, staff_.top, right, bottom + marks});
                }
    }

    // The second halves of ties from the system before: from the system's start to the notes
    // of the first measure that the last entry of the measure before ties into.
    void DrawTiesIntoTheSystem() {
        // Measures count from 1, so a system that begins with the first has nothing before it to
        // tie from.
        if (staff_.measures.empty() || staff_.measures.front().measure <= 1) return;
        const MeasureLaid& first = staff_.measures.front();
        // The notes come from the measure before and are read in that measure's key, which may
        // differ from the key here.
        const std::int16_t key = KeyOf(document_, first.measure - 1);
        for (const LaidLayer& layer : first.layers) {
            const auto* before = document_.FindEntries(staff_.staff, first.measure - 1, layer.layer);
            if (layer.entries.empty() || !before || before->empty()) continue;
            const EXENTRY& last = before->back();
            const Placed& into = layer.entries.front();
            for (int k = 0; k < NoteCount(last); ++k) {
                if (!(last.notes[k].noteFlags & NoteFlagTie)) continue;
                const int diatonic = DiatonicOf(last.notes[k], key);
                for (const Head& head : into.heads) {
                    // A tie goes to the head on the same diatonic step, and a tied note without
                    // such a head in the layer's first entry draws nothing.
                    if (head.diatonic != diatonic) continue;
                    // The curve bends to the voice's own side where voices share the staff,
                    // otherwise away from an upward stem.
                    const bool up = layer.voiceUp ? *layer.voiceUp : !(into.hasStem && into.stemUp);
                    const double y = StepY(staff_.top, head.step) + (up ? -0.45 : 0.45) * Space;
                    // Starts where the music starts, or further left if the head is closer than
                    // 1.5 spaces, so the curve keeps a visible length.
                    const double x1 = std::min(staff_.musicStart, head.x - 1.5 * Space);
                    device_.BeginGroup("tie", Where(0, true));
                    device_.Path(TiePath(x1, head.x - 0.1 * Space, y, up), "curve");
                    device_.EndGroup();
                }
            }
        }
    }

    // Slurs, ornaments and dynamics the notes' notations hold.
    void DrawNoteMarks() {
        std::map<std::pair<int, int>, Open> slurs;  // by layer and number
        // Held back until the slurs are drawn, so slurs take the places nearest the notes,
        // ornaments come next and dynamics last.
        std::vector<std::pair<Open, Sounding>> ornaments, dynamics;
        for (auto& [layer, entries] : sequence_)
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const Sounding& at = entries[i];
                for (const NoteMark& mark : NoteMarksOf(document_, *at.placed->entry)) {
                    const auto key = std::make_pair(layer, mark.number);
                    Open open{at.measure, Center(*at.placed), i, SlurAbove(mark.placement, at), mark.name};
                    if (mark.kind == NoteMark::Kind::SlurStart) {
                        slurs[key] = open;
                    } else if (mark.kind == NoteMark::Kind::SlurStop) {
                        const auto found = slurs.find(key);
                        if (found == slurs.end()) {
                            // A stop without a start on this system belongs to a slur from the one
                            // before, so it is drawn in from the system's start.
                            Slur(entries, std::nullopt, i, open.above);
                        } else {
                            // The side chosen at the start holds for the whole slur, whatever the
                            // stop says or its stem would suggest.
                            Slur(entries, found->second.index, i, found->second.above);
                            slurs.erase(found);
                        }
                    } else {
                        // Replaces the side worked out for slurs: an ornament goes above unless
                        // placed "below", a dynamics mark goes below unless placed "above".
                        open.above = mark.kind == NoteMark::Kind::Ornament ? mark.placement != "below"
                                                                           : mark.placement == "above";
                        (mark.kind == NoteMark::Kind::Ornament ? ornaments : dynamics).push_back({open, at});
                    }
                }
            }
        // Slurs still open run out to the system's end; their stop, met on a later system, draws
        // the second half.
        for (const auto& [key, open] : slurs)
            Slur(sequence_[key.first], open.index, std::nullopt, open.above);
        for (const auto& [open, at] : ornaments) Ornament(open, at);
        for (const auto& [open, at] : dynamics)
            Dynamics(open.measure, Center(*at.placed), open.type, open.above || staff_.lyrics);
    }

    // A slur bows away from the stems; where a voice shares the staff, to its own side.
    static bool SlurAbove(const std::string& placement, const Sounding& at) {
        // The score's own placement wins, then the side of the voice, and last the stem: an upward
        // stem puts the slur below, and an entry without a stem has it above.
        if (placement == "above" || placement == "below") return placement == "above";
        if (at.layer->voiceUp) return *at.layer->voiceUp;
        return !(at.placed->hasStem && at.placed->stemUp);
    }

    // A slur from one entry of a layer to another; without a start it comes in from the
    // system's start, without a stop it runs out to the system's end.
    void Slur(const std::vector<Sounding>& entries, std::optional<std::size_t> from,
              std::optional<std::size_t> to, bool above) {
        const double sign = above ? -1 : 1;
        // A missing end is replaced by the layer's first or last entry, so the search for
        // obstacles covers all the entries the curve passes on this system.
        const std::size_t first = from.value_or(0), last = to.value_or(entries.size() - 1);
        const Sounding& start = entries[first];
        const Sounding& stop = entries[last];
        double x1 = from ? Center(*start.placed) : staff_.musicStart;
        double x2 = to ? Center(*stop.placed) : staff_.systemEnd - 0.3 * Space;
        // At least one space long, which also keeps the division by length below from meeting
        // zero.
        if (x2 - x1 < Space) x2 = x1 + Space;
        double y1 = Edge(*start.placed, above) + sign * 0.4 * Space;
        double y2 = Edge(*stop.placed, above) + sign * 0.4 * Space;
        // An end that lies on another system takes the height of the end that is here, so the
        // curve leaves or enters level.
        if (!from) y1 = y2;
        if (!to) y2 = y1;
        const double length = x2 - x1;
        // The bow clears every entry between the ends: 3t(1-t) times its height at t along.
        double height = std::clamp(0.12 * length, 0.6 * Space, 1.6 * Space);
        constexpr double MostHeight = 2.5 * Space;
        double lift = 0;
        for (std::size_t i = first; i <= last; ++i) {
            const double x = Center(*entries[i].placed);
            // Kept away from 0 and 1, where the bow has no height: at 0.08 it still has 3 * 0.08 *
            // 0.92 = 0.22 of it, so need / bow stays finite.
            const double t = std::clamp((x - x1) / length, 0.08, 0.92);
            const double line = y1 + (y2 - y1) * t;
            // How far the entry, with half a space to spare, reaches past the straight line
            // between the ends. It is negative where the entry is well out of the way.
            const double need = (line - Edge(*entries[i].placed, above)) * -sign + 0.5 * Space;
            const double bow = 3 * t * (1 - t);
            // Heightens the bow first. In mid-slur, where the bow is 0.75, a need of 1.5 spaces
            // asks for a height of 1.5 / 0.75 = 2 spaces.
            if (need > bow * height) height = std::min(need / bow, MostHeight);
            // What the tallest bow cannot clear moves the whole slur outward. A need of 3 spaces
            // in the middle stops at height 2.5, which covers 1.875, and the other 1.125 become
            // lift.
            lift = std::max(lift, need - bow * height);
        }
        y1 += sign * lift;
        y2 += sign * lift;
        // The inner edge bows a little less than the outer one and shares its end points, so the
        // curve is thickest in the middle and tapers to both ends.
        const double h = sign * height, inner = sign * (height - CurveThickness);
        const double c1 = x1 + length / 3, c2 = x2 - length / 3;
        const double m1 = y1 + (y2 - y1) / 3, m2 = y1 + (y2 - y1) * 2 / 3;
        // Runs out along the outer bow and back along the inner one, closing into a single shape.
        const std::string path = "M" + N(x1) + " " + N(y1) + "C" + N(c1) + " " + N(m1 + h) + " " + N(c2) +
                                 " " + N(m2 + h) + " " + N(x2) + " " + N(y2) + "C" + N(c2) + " " +
                                 N(m2 + inner) + " " + N(c1) + " " + N(m1 + inner) + " " + N(x1) + " " +
                                 N(y1) + "Z";
        // A slur without a start here is listed under the measure of its stop and marked as
        // continued.
        device_.BeginGroup("slur", Where(from ? start.measure : stop.measure, !from));
        device_.Path(path, "curve");
        device_.EndGroup();
        // A curve with both control points at height h rises to 0.75h in its middle. The box taken
        // reaches that far from the outer end, so later marks on this side stay clear of the bow.
        const double apex = std::min(y1, y2) + 0.75 * h;
        (above ? above_ : below_)
            .Take({x1, above ? apex : std::min(y1, y2), x2,
                   above ? std::max(y1, y2) : std::max(y1, y2) + 0.75 * h});
    }

    static Glyph OrnamentGlyph(const std::string& name) {
        if (name == "trill-mark") return Glyph::Trill;
        if (name == "inverted-turn" || name == "delayed-inverted-turn") return Glyph::InvertedTurn;
        if (name == "mordent") return Glyph::Mordent;
        if (name == "inverted-mordent") return Glyph::InvertedMordent;
        if (name == "shake") return Glyph::Shake;
        // The remaining ornament names, "turn" and "delayed-turn" among them, use the plain turn.
        return Glyph::Turn;
    }

    // A glyph centred on `x`, stacked on its side; gives its box.
    Box StackedGlyph(Glyph glyph, double x, bool above, const char* classes) {
        const GlyphOutline& outline = OutlineOf(glyph);
        // Moves the glyph's origin so that its outline, not its origin, is centred. With an
        // outline from 0.2 to 1.2 spaces the origin lies 0.7 left of x and the box runs half a
        // space to either side.
        const double left = x - (outline.left + outline.right) / 2 * Space;
        const double height = (outline.top - outline.bottom) * Space;
        const Box box = (above ? above_ : below_)
                            .Place(left + outline.left * Space, left + outline.right * Space, height,
                                   above ? staff_.top : Bottom(), Gap);
        // An outline counts upward from its baseline, so a glyph that dips below has a negative
        // bottom and its origin lies that much above the box's lower edge.
        device_.Glyph(glyph, left, box.bottom + outline.bottom * Space, classes);
        return box;
    }

    void Ornament(const Open& open, const Sounding& at) {
        device_.BeginGroup("ornament", Where(open.measure));
        StackedGlyph(OrnamentGlyph(open.type), Center(*at.placed), open.above, "glyph");
        device_.EndGroup();
    }

    // A dynamics mark centred on `center`: in the music font's letters where it has them all,
    // else in italics.
    void Dynamics(std::size_t m, double center, const std::string& text, bool above) {
        const std::vector<Glyph> letters = DynamicLetters(text);
        const double width = DynamicsWidth(text);
        const auto [runWidth, top, bottom] = RunOf(letters);
        Stacking& side = above ? above_ : below_;
        const double nearest = above ? staff_.top : Bottom();
        if (letters.empty()) {
            const Box box = side.Place(center - width / 2, center + width / 2, TextSize, nearest, Gap);
            // The baseline stands a quarter of the text size above the box's lower edge, 3 units
            // for size 12, to leave room for descenders.
            device_.Text(box.left, box.bottom - Descent * TextSize, text, "dynamics dynamics-text", Where(m));
            // Recorded in both branches, so hairpins also keep clear of marks set in italics.
            dynamics_.push_back(box);
            return;
        }
        const Box box = side.Place(center - width / 2, center + width / 2, top - bottom, nearest, Gap);
        SvgAttributes attributes = Where(m);
        // The letters are drawn as single glyphs, so the text itself is kept on the group as data.
        attributes.push_back({"data-text", text});
        device_.BeginGroup("dynamics", attributes);
        DrawRun(device_, letters, box.left, box.bottom + bottom);
        device_.EndGroup();
        dynamics_.push_back(box);
    }

    // The records' expressions: dynamics first, nearest the staff, then words above it.
    void DrawExpressions() {
        // Half the width of a black notehead: a dynamics mark is centred under the head that
        // starts at its time, not on the head's left edge.
        const double noteCenter = OutlineOf(Glyph::NoteheadBlack).right * Space / 2;
        // Pass 0 places the dynamics of all measures and pass 1 the words, so words early in the
        // system do not get a place ahead of later dynamics.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t m = 0; m < staff_.measures.size(); ++m) {
                std::vector<Expression> expressions =
                    ExpressionsOf(document_, staff_.measures[m].measure, staff_.staff);
                // Places run from left to right within a measure, and the stable sort keeps the
                // records' order for expressions at the same time.
                std::stable_sort(
                    expressions.begin(), expressions.end(),
                    [](const Expression& a, const Expression& b) { return a.position < b.position; });
                for (const Expression& expression : expressions) {
                    if (expression.dynamics != (pass == 0)) continue;
                    const double x = X(m, expression.position);
                    if (expression.dynamics) {
                        // Under the staff by default; lyrics there send it above, as they do for
                        // the notes' own dynamics.
                        Dynamics(m, x + noteCenter, expression.text, staff_.lyrics);
                        continue;
                    }
                    const Box box = above_.Place(x, x + TextWidth(expression.text, TextSize, true), TextSize,
                                                 staff_.top, Gap);
                    device_.Text(box.left, box.bottom - Descent * TextSize, expression.text, "expression",
                                 Where(m));
                }
            }
    }

    void DrawMeasureMarks();
    void Hairpin(const Open& open, double x2);
    void OctaveLine(const Open& open, double x2);
    void Chord(std::size_t m, double x, const std::string& name);
    void Pedal(std::size_t m, double x, const std::string& type);
    void Metronome(std::size_t m, double x, const MeasureMark& mark);
    void Ending(const Open& open, std::size_t m, double x2, bool closed, bool continued);

    SvgDevice& device_;
    const Document& document_;
    const StaffLaid& staff_;
    Stacking above_, below_;
    std::map<int, std::vector<Sounding>> sequence_;  // by layer
    std::vector<Box> dynamics_;                      // the dynamics marks placed, for hairpins to meet
};

// Where a measure mark stands across: at its time, or for an ending at the barline.
void MarksDrawing::DrawMeasureMarks() {
    std::map<int, Open> wedges, lines, endings;  // by number
    // Set aside during the walk, so the hairpins, including those left open, are placed before the
    // chord symbols and metronome marks, and octave lines come after both.
    std::vector<std::pair<std::size_t, MeasureMark>> texts, shifts;
    for (std::size_t m = 0; m < staff_.measures.size(); ++m) {
        const MeasureLaid& laid = staff_.measures[m];
        for (const MeasureMark& mark : MeasureMarksOf(document_, staff_.staff, laid.measure)) {
            // An ending stands at the start or end of its measure and not at a time, because its
            // bracket runs from barline to barline.
            const double x = mark.kind == MeasureMark::Kind::Ending ? (mark.atEnd ? laid.end : laid.start)
                                                                    : X(m, mark.position);
            const bool stop = mark.type == "stop" || mark.type == "discontinue";
            Open open{m, x, 0, mark.placement != "below", mark.type};
            switch (mark.kind) {
                case MeasureMark::Kind::Wedge:
                    // A wedge keeps to the side of the dynamics: below unless the score places it
                    // above or lyrics fill the room there.
                    open.above = mark.placement == "above" || staff_.lyrics;
                    if (!stop && mark.type != "continue") {
                        wedges[mark.number] = open;
                    } else if (stop) {
                        const auto found = wedges.find(mark.number);
                        if (found == wedges.end()) break;
                        Hairpin(found->second, x);
                        wedges.erase(found);
                    }
                    break;
                case MeasureMark::Kind::Pedal:
                    Pedal(m, x, mark.type);
                    break;
                case MeasureMark::Kind::OctaveShift:
                case MeasureMark::Kind::Metronome:
                case MeasureMark::Kind::Harmony:
                    (mark.kind == MeasureMark::Kind::OctaveShift ? shifts : texts).push_back({m, mark});
                    break;
                case MeasureMark::Kind::Ending:
                    if (mark.type == "start") {
                        // A start where an ending of its number is open ends that one there,
                        // unhooked: each start at a measure's beginning is an ending of its own,
                        // as the score says; one at its end goes on with the open one.
                        const auto found = endings.find(mark.number);
                        if (found != endings.end() && mark.atEnd) break;
                        if (found != endings.end()) Ending(found->second, m, x, false, false);
                        // From here on the entry carries the text to show instead of the word
                        // "start", which has done its work.
                        open.type = mark.text;
                        endings[mark.number] = open;
                    } else if (stop) {
                        const auto found = endings.find(mark.number);
                        // A stop with no open start closes a bracket from an earlier system, so it
                        // begins at the start of the music. The last argument marks it as
                        // continued.
                        Open started = found != endings.end()
                                           ? found->second
                                           : Open{0, staff_.musicStart, 0, true, mark.text};
                        // A "stop" closes the bracket with a hook, a "discontinue" leaves its
                        // right end open.
                        Ending(started, m, x, mark.type == "stop", found == endings.end());
                        if (found != endings.end()) endings.erase(found);
                    }
                    break;
            }
        }
    }
    // An empty staff has no last measure, and subtracting 1 from its size would wrap around.
    const std::size_t lastMeasure = staff_.measures.empty() ? 0 : staff_.measures.size() - 1;
    // A wedge with no stop on this system runs to one space before its end.
    for (const auto& [number, open] : wedges) Hairpin(open, staff_.systemEnd - Space);
    for (const auto& [m, mark] : texts)
        if (mark.kind == MeasureMark::Kind::Metronome) {
            Metronome(m, X(m, mark.position), mark);
        } else {
            Chord(m, X(m, mark.position), mark.text);
        }
    for (const auto& [m, mark] : shifts) {
        const double x = X(m, mark.position);
        if (mark.type != "stop") {
            // "up" puts the line under the notes and "down" over them. The type field carries the
            // size, from which OctaveLine makes its text.
            Open open{m, x, 0, mark.type != "up", mark.text};
            lines[mark.number] = open;
        } else if (const auto found = lines.find(mark.number); found != lines.end()) {
            OctaveLine(found->second, x);
            lines.erase(found);
        }
    }
    for (const auto& [number, open] : lines) OctaveLine(open, staff_.systemEnd - Space);
    // A bracket still open reaches the system's end without a hook, which shows that it goes on.
    for (const auto& [number, open] : endings) Ending(open, lastMeasure, staff_.systemEnd, false, false);
}

// A wedge from its start to its stop, keeping clear of the dynamics at its ends.
void MarksDrawing::Hairpin(const Open& open, double x2) {
    double x1 = open.x;
    for (const Box& mark : dynamics_) {
        // A dynamics mark at the start pushes the hairpin to its right. In spaces, a start at 10
        // with a mark from 9.5 to 11 moves to 11.35, one Gap past the mark.
        if (mark.left <= x1 + Space && mark.right > x1 - Gap) x1 = std::max(x1, mark.right + Gap);
        // The same at the far end: a mark around the stop pulls the hairpin back to one Gap before
        // it.
        if (mark.left < x2 + Gap && mark.right >= x2 - Space) x2 = std::min(x2, mark.left - Gap);
    }
    // Two marks close together could leave no length or a negative one, so at least one space is
    // kept, even if it then meets a mark.
    if (x2 - x1 < Space) x2 = x1 + Space;
    const Box box =
        (open.above ? above_ : below_).Place(x1, x2, HairpinOpening, open.above ? staff_.top : Bottom(), Gap);
    const double middle = (box.top + box.bottom) / 2, half = HairpinOpening / 2;
    const bool crescendo = open.type == "crescendo";
    // Both lines leave from the closed point, on the left for a crescendo and on the right for
    // anything else, and part by half the opening up and down.
    const double closed = crescendo ? x1 : x2, wide = crescendo ? x2 : x1;
    SvgAttributes attributes = Where(open.measure);
    attributes.push_back({"data-type", crescendo ? "crescendo" : "diminuendo"});
    device_.BeginGroup("hairpin", attributes);
    device_.Line(closed, middle, wide, middle - half, "wedge");
    device_.Line(closed, middle, wide, middle + half, "wedge");
    device_.EndGroup();
}

// Chord symbols start at their time rather than being centred on it, and go above the staff
// whatever their placement says.
void MarksDrawing::Chord(std::size_t m, double x, const std::string& name) {
    const Box box = above_.Place(x, x + TextWidth(name, HarmonySize, false), HarmonySize, staff_.top, Gap);
    device_.Text(box.left, box.bottom - Descent * HarmonySize, name, "harmony", Where(m));
}

// An octave line: its size over (or under) the notes, and a dashed line to its stop.
void MarksDrawing::OctaveLine(const Open& open, double x2) {
    // Size "8" reads "8va" above and "8vb" below; other sizes take the longer ending, so "15"
    // reads "15ma" or "15mb".
    const std::string text =
        open.type + (open.above ? (open.type == "8" ? "va" : "ma") : (open.type == "8" ? "vb" : "mb"));
    const double width = TextWidth(text, TextSize, true);
    // However near the stop, the line extends at least one space past its text.
    x2 = std::max(x2, open.x + width + Space);
    const Box box =
        (open.above ? above_ : below_).Place(open.x, x2, TextSize, open.above ? staff_.top : Bottom(), Gap);
    device_.BeginGroup("octave-shift", Where(open.measure));
    const double baseline = box.bottom - Descent * TextSize;
    device_.Text(box.left, baseline, text, "octave-text");
    // Raised by 0.3 of the text size, 3.6 units, so the line meets the body of the letters and not
    // their baseline.
    const double y = baseline - 0.3 * TextSize;
    device_.Line(box.left + width + 0.3 * Space, y, x2, y, "octave-line");
    // The closing hook points at the staff: down from a line above it, up from a line below.
    device_.Line(x2, y, x2, y + (open.above ? 1 : -1) * 0.6 * Space, "octave-line");
    device_.EndGroup();
}

// The pedal's marks at its time under the staff: down, up, or up and down again for a change,
// side by side on one line.
void MarksDrawing::Pedal(std::size_t m, double x, const std::string& type) {
    // A pedal that merely goes on has no sign of its own.
    if (type == "continue") return;
    std::vector<Glyph> glyphs;
    if (type == "stop" || type == "change") glyphs.push_back(Glyph::PedalUp);
    // Together with the line above this leaves at least one glyph: up for "stop", up and down for
    // "change", down for the rest. The call to front below depends on it.
    if (type != "stop") glyphs.push_back(Glyph::PedalDown);
    const auto [width, top, bottom] = RunOf(glyphs);
    // Centres the first glyph on the time of the mark; a second one follows to its right.
    const double left = x - OutlineOf(glyphs.front()).right * Space / 2;
    const Box box = below_.Place(left, left + width, top - bottom, Bottom(), Gap);
    SvgAttributes attributes = Where(m);
    attributes.push_back({"data-type", type});
    device_.BeginGroup("pedal", attributes);
    DrawRun(device_, glyphs, box.left, box.bottom + bottom);
    device_.EndGroup();
}

// A note of the beat and its tempo: "♩ = 120".
void MarksDrawing::Metronome(std::size_t m, double x, const MeasureMark& mark) {
    constexpr std::pair<const char*, std::int32_t> units[] = {
        {"breve", 8192}, {"whole", 4096}, {"half", 2048}, {"quarter", 1024}, {"eighth", 512}, {"16th", 256}};
    // The quarter, 1024, stands unless the table below knows the beat unit; the dots are those the
    // reader counted.
    NoteValue value{1024, mark.beatDots};
    for (const auto& [name, base] : units)
        if (mark.beatUnit == name) value.base = base;
    constexpr double scale = 0.8;
    const Glyph head = HeadGlyph(value);
    const double headWidth = OutlineOf(head).right * Space * scale;
    const std::string text = "= " + mark.text;
    const double dots = value.dots * 0.5 * Space;
    // The same sum of head, dots, 0.4 of a space and text places the text further down, so both
    // must change together.
    const double width = headWidth + dots + 0.4 * Space + TextWidth(text, TextSize, false);
    const double height = 3.2 * Space * scale;
    const Box box = above_.Place(x, x + width, height, staff_.top, Gap);
    device_.BeginGroup("metronome", Where(m));
    // The head's middle lies half a scaled space above the box's lower edge, so the head rests on
    // that edge while the stem reaches the top.
    const double headY = box.bottom - 0.5 * Space * scale;
    device_.Glyph(head, box.left, headY, "glyph", scale);
    // Values of a whole note, 4096, and longer have no stem.
    if (value.base < 4096)
        device_.Line(box.left + headWidth - 0.06 * Space, headY, box.left + headWidth - 0.06 * Space, box.top,
                     "stem");
    if (value.base <= 512)
        device_.Glyph(Glyph::FlagUp8th, box.left + headWidth - 0.12 * Space, box.top, "glyph", scale);
    for (int dot = 0; dot < value.dots; ++dot)
        device_.Glyph(Glyph::AugmentationDot, box.left + headWidth + (0.3 + dot * 0.5) * Space, headY,
                      "glyph", scale);
    device_.Text(box.left + headWidth + dots + 0.4 * Space, box.bottom - Descent * TextSize, text,
                 "metronome-text");
    device_.EndGroup();
}

// An ending's bracket over its measures, with its number; closed by a hook where it stops.
void MarksDrawing::Ending(const Open& open, std::size_t m, double x2, bool closed, bool continued) {
    constexpr double Hook = 1.6 * Space;
    // Drawn in by 0.2 of a space at both ends, so brackets meeting at one barline stay 0.4 apart.
    const double x1 = open.x + 0.2 * Space;
    x2 -= 0.2 * Space;
    // Measures its place from what above_ reports over this stretch, not from the staff's top as
    // other marks do.
    const Box box = above_.Place(x1, x2, Hook, above_.Reach(x1, x2, staff_.top) - Gap, Gap);
    SvgAttributes attributes = Where(continued ? m : open.measure, continued);
    attributes.push_back({"data-number", open.type});
    device_.BeginGroup("ending", attributes);
    // The left hook and the number further down belong to the bracket's beginning, so a piece
    // continued from the system before has neither.
    if (!continued) device_.Line(x1, box.bottom, x1, box.top, "ending-line");
    device_.Line(x1, box.top, x2, box.top, "ending-line");
    if (closed) device_.Line(x2, box.top, x2, box.bottom, "ending-line");
    if (!continued) device_.Text(x1 + 0.4 * Space, box.top + TextSize, open.type, "ending-text");
    device_.EndGroup();
}

}  // namespace

// The drawing object lives for this one call, which is all its references need.
void DrawMarks(SvgDevice& device, const Document& document, const StaffLaid& staff) {
    MarksDrawing(device, document, staff).Draw();
}

// Estimates the room from the records and kept marks of measures first to last, both included,
// without placing anything. Its choice of sides has to match MarksDrawing: words and chord symbols
// above, dynamics above when there are lyrics and otherwise below.
MarkRoom RoomForMarks(const Document& document, int staff, int first, int last, bool lyrics) {
    // Texts of a measure that do not fit beside each other across it stack: as many rows as
    // their widths fill the measure's width, at most four.
    int words = 0, loud = 0;
    bool harmony = false, metronome = false, ending = false, pedal = false, octaveAbove = false,
         octaveBelow = false;
    // Texts 250 wide in a measure of 100 need 3 rows and no text needs none; more than 4 count as
    // 4.
    const auto rows = [](double width, double room) { return std::min(int(std::ceil(width / room)), 4); };
    for (int measure = first; measure <= last; ++measure) {
        // The lower limit of four spaces keeps the division in rows away from zero for a measure
        // without width.
        const double room = std::max(document.MeasureWidth(measure) * PixelsPerEvpu, 4 * Space);
        double wordsWidth = 0, loudWidth = 0;
        // Dynamics and words are summed apart because they can lie on different sides of the
        // staff; each text counts with one Gap.
        for (const Expression& expression : ExpressionsOf(document, measure, staff))
            (expression.dynamics ? loudWidth : wordsWidth) +=
                (expression.dynamics ? DynamicsWidth(expression.text)
                                     : TextWidth(expression.text, TextSize, true)) +
                Gap;
        for (const MeasureMark& mark : MeasureMarksOf(document, staff, measure)) {
            // A flag for each kind is enough: however many such marks there are, the kind gets
            // room once.
            harmony |= mark.kind == MeasureMark::Kind::Harmony;
            metronome |= mark.kind == MeasureMark::Kind::Metronome;
            ending |= mark.kind == MeasureMark::Kind::Ending;
            pedal |= mark.kind == MeasureMark::Kind::Pedal;
            octaveAbove |= mark.kind == MeasureMark::Kind::OctaveShift && mark.type == "down";
            octaveBelow |= mark.kind == MeasureMark::Kind::OctaveShift && mark.type == "up";
            // A hairpin shares its row with the dynamics, so it counts as two spaces of their
            // width.
            if (mark.kind == MeasureMark::Kind::Wedge) loudWidth += 2 * Space;
        }
        // The fullest measure decides for the whole staff, as the room is one figure for all of
        // them.
        words = std::max(words, rows(wordsWidth, room));
        loud = std::max(loud, rows(loudWidth, room));
    }
    MarkRoom room;
    // Each flag that is set counts as one row. Two rows of words and a chord symbol make 3 * 1.7 =
    // 5.1 spaces, and a metronome mark brings them to 8.1.
    room.above = TextRow * (words + harmony + octaveAbove + (lyrics ? loud : 0)) +
                 (metronome ? 3 * Space : 0) + (ending ? 2.2 * Space : 0);
    room.below = TextRow * ((lyrics ? 0 : loud) + octaveBelow) + (pedal ? 2.5 * Space : 0);
    return room;
}

// Estimates how far notes, stems and articulations hang below the bottom line in measures first to
// last. The result is a distance that does not fall below 0, which is also what a stretch without
// notes gives.
double ReachBelow(const Document& document, int staff, int first, int last) {
    double reach = 0;
    for (int measure = first; measure <= last; ++measure) {
        const std::int16_t key = KeyOf(document, measure);
        // Counted before the entries are looked at, because the direction of a stem depends on
        // whether the measure has more than one layer.
        int layers = 0;
        for (int layer = 0; layer < 4; ++layer)
            layers += document.FindEntries(staff, measure, layer) != nullptr;
        for (int layer = 0; layer < 4; ++layer) {
            const auto* entries = document.FindEntries(staff, measure, layer);
            if (!entries) continue;
            for (const EXENTRY& entry : *entries) {
                // Starting values beyond any real step: an entry without notes leaves highest
                // below lowest, and the test after the loop skips it.
                int highest = -100, lowest = 100;
                for (int k = 0; k < NoteCount(entry); ++k) {
                    // The step depends on the key of the measure and on the clef in force at the
                    // entry, which can change within a measure.
                    const int step =
                        StaffStep(DiatonicOf(entry.notes[k], key), ClefOf(document, entry.clefIndex));
                    highest = std::max(highest, step);
                    lowest = std::min(lowest, step);
                }
                if (highest < lowest) continue;
                // A stem goes down from notes on and above the middle line, and in every voice
                // but the first where voices share the staff; it reaches three and a half
                // spaces past the notehead.
                const bool stemDown = layers > 1 ? layer > 0 : highest + lowest >= 8;
                const bool stem = ValueOf(entry.duration).base < 4096;
                // For a single quarter on the middle line, step 4, this gives -2 + 3.5 = 1.5
                // spaces. A whole note at step -2 has no stem and gives 1 + 0.6 = 1.6.
                const double bottom = -lowest / 2.0 * Space + (stem && stemDown ? 3.5 : 0.6) * Space;
                // Room is added for all the articulations, as this estimate does not know on which
                // side they will be drawn.
                const double marks = double(ArticulationsOf(document, entry).size()) * 1.5 * Space;
                reach = std::max(reach, bottom + marks);
            }
        }
    }
    return reach;
}

}  // namespace fxhost
