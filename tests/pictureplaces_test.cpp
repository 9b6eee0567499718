// Where the picture puts a mark: small scores read through the host, each drawn whole and one
// mark of it held against the place its rule of engraving gives it.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "musicxml/musicxmlimport.h"
#include "picture/musicglyphs.h"
#include "picture/picture.h"
#include "tests/picturereading.h"
#include "tests/testhost.h"

namespace {

constexpr double Space = 12;  // pixels from one staff line to the next

// A glyph of the picture: its name in the font and where it stands.
struct Drawn {
    std::string name;
    GlyphPlace place;
    const fxhost::GlyphOutline* outline = nullptr;
    double Left() const { return place.x + outline->left * Space * place.scale; }
    double Right() const { return place.x + outline->right * Space * place.scale; }
    double Middle() const { return (Left() + Right()) / 2; }
};

const fxhost::GlyphOutline* OutlineNamed(const std::string& name) {
    for (int glyph = 0; glyph < fxhost::GlyphCount; ++glyph)
        if (name == fxhost::OutlineOf(fxhost::Glyph(glyph)).name)
            return &fxhost::OutlineOf(fxhost::Glyph(glyph));
    return nullptr;
}

// A one-staff score drawn whole, as loaded.
class DrawnScore {
public:
    // `measures`: the <measure> elements of the score's one part; `head`: what the score holds
    // before its part list (defaults, credits).
    explicit DrawnScore(const std::string& measures, const std::string& head = "") {
        const std::string score = "<score-partwise version=\"4.0\">" + head +
                                  "<part-list><score-part id=\"P1\"><part-name/></score-part>"
                                  "</part-list><part id=\"P1\">" +
                                  measures + "</part></score-partwise>";
        fxhost::ScoreImport import = fxhost::ImportScore(score, "marks.musicxml");
        EXPECT_TRUE(import.document) << import.message;
        if (!import.document) return;
        document_ = std::move(*import.document);
        EXPECT_TRUE(picture_.Parse(
            fxhost::DrawScore({{"loaded", "Score", &document_}}, fxhost::PictureScope::WholeScore)));
    }

    pugi::xml_node State() const { return picture_.State("loaded"); }
    double Width() const { return picture_.Root().attribute("width").as_double(); }
    pugi::xml_node Measure(int measure, int staff = 1) const {
        const auto measures = Picture::Measures(picture_.State("loaded"));
        const auto found = measures.find({measure, staff});
        return found == measures.end() ? pugi::xml_node() : found->second;
    }
    // The marks of the class the measure holds or that start in it.
    std::vector<pugi::xml_node> MarksOf(int measure, const std::string& name) const {
        return Picture::MarksOf(State(), measure, 1, name);
    }
    // The glyphs under the marks of the class in the measure, in the order drawn.
    std::vector<Drawn> Glyphs(int measure, const std::string& name, int staff = 1) const {
        std::vector<Drawn> glyphs;
        for (const auto& mark : Picture::MarksOf(State(), measure, staff, name)) {
            const auto uses =
                std::string(mark.name()) == "use" ? std::vector<pugi::xml_node>{mark} : Marks(mark, "glyph");
            for (const auto& use : uses) {
                const std::string glyph = std::string(use.attribute("xlink:href").value()).substr(1);
                glyphs.push_back({glyph, PlaceOf(use), OutlineNamed(glyph)});
            }
        }
        return glyphs;
    }
    // The y of the (first) staff's top line.
    double StaffTop() const {
        double top = 1e9;
        for (const auto& line : Marks(picture_.State("loaded"), "staff"))
            top = std::min(top, line.attribute("y1").as_double());
        return top;
    }
    // The y of a staff step: 0 the bottom line, 8 the top line.
    double StepY(int step) const { return StaffTop() + (8 - step) * Space / 2; }

private:
    fxhost::Document document_;
    Picture picture_;
};

// The points a path's commands go through, in order, each command's last pair of numbers.
std::vector<std::pair<double, double>> PathEnds(const std::string& path) {
    std::vector<std::pair<double, double>> ends;
    std::vector<double> numbers;
    const auto flush = [&] {
        if (numbers.size() >= 2) ends.push_back({numbers[numbers.size() - 2], numbers.back()});
        numbers.clear();
    };
    const char* at = path.c_str();
    while (*at) {
        if (std::isalpha(static_cast<unsigned char>(*at))) {
            flush();
            ++at;
        } else if (*at == ' ' || *at == ',') {
            ++at;
        } else {
            char* end = nullptr;
            numbers.push_back(std::strtod(at, &end));
            at = end;
        }
    }
    flush();
    return ends;
}

struct PlacementCase {
    const char* name;
    std::string measures;  // of the score's one part
    void (*check)(const DrawnScore& score);
    std::string head = "";  // before the part list
};

void PrintTo(const PlacementCase& row, std::ostream* out) { *out << row.name; }

// Each number of 12/8 stands centred over the other, its digits side by side.
void TwelveEight(const DrawnScore& score) {
    const auto digits = score.Glyphs(1, "time");
    ASSERT_EQ(digits.size(), 3u);
    EXPECT_EQ(digits[0].name, "Digit1");
    EXPECT_EQ(digits[1].name, "Digit2");
    EXPECT_EQ(digits[2].name, "Digit8");
    EXPECT_NEAR(digits[1].place.x, digits[0].place.x + digits[0].outline->right * Space, 0.02);
    const double upper = (digits[0].place.x + digits[1].Right()) / 2;
    const double lower = (digits[2].place.x + digits[2].Right()) / 2;
    EXPECT_NEAR(upper, lower, 0.02);
    EXPECT_DOUBLE_EQ(digits[0].place.y, score.StepY(4));
    EXPECT_DOUBLE_EQ(digits[2].place.y, score.StepY(0));
}

// A tie runs from its note to the same pitch in the next chord, beside the second there.
void TieToTheNextNote(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead");
    ASSERT_EQ(heads.size(), 3u);
    const auto ties = Marks(score.Measure(1), "tie");
    ASSERT_EQ(ties.size(), 1u);
    const auto ends = PathEnds(ties[0].attribute("d").value());
    ASSERT_GE(ends.size(), 2u);
    const auto [startX, startY] = ends[0];
    const auto [endX, endY] = ends[1];
    // The C5 of the chord, on the third space from the bottom; the B below it, a second
    // away, stands left of the down stem.
    const Drawn* c5 = nullptr;
    const Drawn* b4 = nullptr;
    for (std::size_t k = 1; k < heads.size(); ++k) (heads[k].place.y == score.StepY(5) ? c5 : b4) = &heads[k];
    ASSERT_TRUE(c5 && b4);
    ASSERT_LT(b4->place.x, c5->place.x - Space / 2);
    EXPECT_GT(startX, heads[0].Right());
    EXPECT_LT(startX, b4->place.x);
    EXPECT_NEAR(endX, c5->place.x, 0.2 * Space);
    EXPECT_DOUBLE_EQ(endY, startY);
    EXPECT_NEAR(startY, score.StepY(5), Space);
}

// A staccato stands at its note, on the side away from the stem.
void StaccatoAtItsNote(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead");
    const auto dots = score.Glyphs(1, "articulation");
    ASSERT_EQ(heads.size(), 1u);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].name, "Staccato");
    EXPECT_NEAR(dots[0].Middle(), heads[0].place.x + heads[0].outline->right * Space / 2, 0.05);
    const auto stems = Marks(score.Measure(1), "stem");
    ASSERT_EQ(stems.size(), 1u);
    ASSERT_LT(stems[0].attribute("y2").as_double(), stems[0].attribute("y1").as_double());  // up
    EXPECT_GT(dots[0].place.y, heads[0].place.y + Space / 2);
    EXPECT_LT(dots[0].place.y, heads[0].place.y + 2 * Space);
}

// Sharps of notes a third apart cannot share a column: the upper one next to the chord, the
// lower one a column further left, neither touching the other or the noteheads.
void SharpsAThirdApart(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead");
    const auto sharps = score.Glyphs(1, "accidental");
    ASSERT_EQ(heads.size(), 2u);
    ASSERT_EQ(sharps.size(), 2u);
    const Drawn& upper = sharps[0].place.y < sharps[1].place.y ? sharps[0] : sharps[1];
    const Drawn& lower = sharps[0].place.y < sharps[1].place.y ? sharps[1] : sharps[0];
    EXPECT_DOUBLE_EQ(upper.place.y, score.StepY(3));
    EXPECT_DOUBLE_EQ(lower.place.y, score.StepY(1));
    EXPECT_LE(lower.Right(), upper.Left());
    EXPECT_LT(upper.Right(), std::min(heads[0].place.x, heads[1].place.x));
}

// A key signature's accidentals on the lines and spaces of their letters under the clef.
void KeyAt(const DrawnScore& score, const char* glyph, std::vector<int> steps) {
    const auto key = score.Glyphs(1, "key");
    ASSERT_EQ(key.size(), steps.size());
    for (std::size_t k = 0; k < key.size(); ++k) {
        EXPECT_EQ(key[k].name, glyph);
        EXPECT_DOUBLE_EQ(key[k].place.y, score.StepY(steps[k])) << k;
        if (k > 0) {
            EXPECT_GT(key[k].place.x, key[k - 1].place.x);
        }
    }
}
void TwoSharpsInTreble(const DrawnScore& score) { KeyAt(score, "Sharp", {8, 5}); }  // F5, C5
void TwoFlatsInBass(const DrawnScore& score) { KeyAt(score, "Flat", {2, 5}); }      // B2, E3

// A measure without a time signature shows the one its length gives: three quarters, 3/4.
void TimeFromTheLength(const DrawnScore& score) {
    const auto times = Marks(score.Measure(1), "time");
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(Number(times[0], "data-beats"), 3);
    EXPECT_EQ(Number(times[0], "data-beat-type"), 4);
    const auto digits = score.Glyphs(1, "time");
    ASSERT_EQ(digits.size(), 2u);
    EXPECT_EQ(digits[0].name, "Digit3");
    EXPECT_EQ(digits[1].name, "Digit4");
    EXPECT_DOUBLE_EQ(digits[0].place.y, score.StepY(4));
    EXPECT_DOUBLE_EQ(digits[1].place.y, score.StepY(0));
}

// A rest of a whole measure stands in the middle between its barlines.
void WholeMeasureRestCentred(const DrawnScore& score) {
    const auto rests = score.Glyphs(2, "rest");
    ASSERT_EQ(rests.size(), 1u);
    const auto before = Marks(score.Measure(1), "barline");
    const auto after = Marks(score.Measure(2), "barline");
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    const double middle = (before[0].attribute("x1").as_double() + after[0].attribute("x1").as_double()) / 2;
    EXPECT_NEAR(rests[0].Middle(), middle, 0.05);
}

// Where the time stays the same, a new system starts without it; a change shows where it is.
void TimeOnlyWhereItStarts(const DrawnScore& score) {
    const auto systems = Marks(score.State(), "system");
    ASSERT_GE(systems.size(), 2u);
    std::vector<int> drawn;
    for (const auto& [place, group] : Picture::Measures(score.State()))
        if (!Marks(group, "time").empty()) drawn.push_back(place.first);
    EXPECT_EQ(drawn, (std::vector<int>{1, 16}));
    const int second = Number(systems[1], "data-first");
    EXPECT_GT(second, 1);
    EXPECT_LT(second, 16);
    EXPECT_EQ(Marks(score.Measure(second), "clef").size(), 1u);
}

// A pickup is not numbered; the systems after it take the numbers the score gives.
void PickupUnnumbered(const DrawnScore& score) {
    const auto systems = Marks(score.State(), "system");
    ASSERT_GE(systems.size(), 2u);
    std::vector<std::string> numbers, expected;
    for (const auto& system : systems) {
        for (const auto& text : Marks(system, "measure-number")) numbers.push_back(text.child_value());
        const int first = Number(system, "data-first");
        if (first > 1) expected.push_back(std::to_string(first - 1));  // the score counts from 0
    }
    EXPECT_EQ(numbers, expected);
}

// A clef that changes at measure 3 belongs to measure 3 and stands before the barline that
// ends measure 2, after its last note; the notes of measure 3 read in it.
void ClefChangeIntoMeasureThree(const DrawnScore& score) {
    EXPECT_TRUE(Marks(score.Measure(2), "clef").empty());
    const auto clefs = score.Glyphs(3, "clef");
    ASSERT_EQ(clefs.size(), 1u);
    EXPECT_EQ(clefs[0].name, "ClefFChange");
    const auto barlines = Marks(score.Measure(2), "barline");
    ASSERT_EQ(barlines.size(), 1u);
    const auto before = score.Glyphs(2, "notehead");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_GT(clefs[0].Left(), before[0].Right());
    EXPECT_LT(clefs[0].Right(), barlines[0].attribute("x1").as_double());
    const auto heads = score.Glyphs(3, "notehead");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_DOUBLE_EQ(heads[0].place.y, score.StepY(3));  // C3 in the bass clef
}

// A note of the lower staff's voice that the score puts on the upper staff stands there, under
// the upper staff's clef, with no ledger lines between the staves.
void CrossStaffNoteOnItsStaff(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead", 2);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_DOUBLE_EQ(heads[1].place.y, score.StepY(2));  // G4 on the treble staff
    EXPECT_TRUE(Marks(score.Measure(1, 2), "ledger").empty());
}

// The pieces of a score's measures.
// The score's system break starts the second system at measure 3; its widths alone would have
// kept all four measures on one.
void SystemBreakAtMeasureThree(const DrawnScore& score) {
    const auto systems = Marks(score.State(), "system");
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(Number(systems[0], "data-first"), 1);
    EXPECT_EQ(Number(systems[0], "data-last"), 2);
    EXPECT_EQ(Number(systems[1], "data-first"), 3);
}

// A page 1000 tenths wide with margins of 100 (a tenth is 1.2 pixels): the first system ends at
// the right margin, 1080 pixels in, its measures stretched alike; the last keeps its widths.
void SystemsJustifiedToThePage(const DrawnScore& score) {
    EXPECT_DOUBLE_EQ(score.Width(), 1200);
    const auto systems = Marks(score.State(), "system");
    ASSERT_EQ(systems.size(), 2u);
    const auto state = score.State();
    EXPECT_NEAR(Picture::BarlineX(state, 3, 1), 1080, 0.01);
    const double second = Picture::BarlineX(state, 2, 1) - Picture::BarlineX(state, 1, 1);
    const double third = Picture::BarlineX(state, 3, 1) - Picture::BarlineX(state, 2, 1);
    EXPECT_NEAR(second, third, 0.01);
    EXPECT_GT(second, 200 * 1.2);
    EXPECT_NEAR(Picture::BarlineX(state, 5, 1) - Picture::BarlineX(state, 4, 1), 200 * 1.2, 0.01);
    EXPECT_LT(Picture::BarlineX(state, 5, 1), 1000);
}

// Each barline says its style; the repeat's dots stand inside the measures they repeat, on the
// thin line's side.
void BarlineStylesAndRepeats(const DrawnScore& score) {
    const auto styles = [&](int measure) {
        std::vector<std::string> found;
        for (const auto& line : Marks(score.Measure(measure), "barline")) {
            EXPECT_EQ(Number(line, "data-measure"), measure);
            found.push_back(std::string(line.attribute("data-location").value()) + " " +
                            line.attribute("data-style").value());
        }
        return found;
    };
    EXPECT_EQ(styles(1), std::vector<std::string>{"right light-light"});
    EXPECT_EQ(styles(2), (std::vector<std::string>{"right light-heavy", "left heavy-light"}));
    EXPECT_EQ(styles(3), std::vector<std::string>{"right regular"});
    const auto repeats = Marks(score.Measure(2), "repeat");
    ASSERT_EQ(repeats.size(), 2u);
    const auto dots = score.Glyphs(2, "repeat");
    ASSERT_EQ(dots.size(), 4u);
    const double start = Picture::BarlineX(score.State(), 1, 1), end = Picture::BarlineX(score.State(), 2, 1);
    for (const Drawn& dot : dots) {
        EXPECT_GT(dot.Left(), start + 5);  // right of the opening lines
        EXPECT_LT(dot.Right(), end);
    }
}

void CommonTime(const DrawnScore& score) {
    const auto glyphs = score.Glyphs(1, "time");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].name, "TimeCommon");
    const auto cut = score.Glyphs(2, "time");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].name, "TimeCut");
}

// The second voice's rest is hidden: it is not drawn, and the first voice alone keeps its
// stems by the middle line (down from C5) rather than up as an upper voice.
void HiddenRestNotDrawn(const DrawnScore& score) {
    EXPECT_TRUE(Marks(score.Measure(1), "rest").empty());
    const auto stems = Marks(score.Measure(1), "stem");
    ASSERT_EQ(stems.size(), 2u);
    for (const auto& stem : stems)
        EXPECT_GT(stem.attribute("y2").as_double(), stem.attribute("y1").as_double());
}

std::string Measure(int number, const std::string& body) {
    return "<measure number=\"" + std::to_string(number) + "\">" + body + "</measure>";
}
// A trumpet in B flat, written a major second above concert pitch, drawn as written: its key
// of two sharps and its E5 on the fourth space, where the records hold C major and D5.
void TrumpetAtWrittenPitch(const DrawnScore& score) {
    KeyAt(score, "Sharp", {8, 5});
    const auto heads = score.Glyphs(1, "notehead");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_DOUBLE_EQ(heads[0].place.y, score.StepY(7));
    EXPECT_TRUE(score.Glyphs(1, "accidental").empty());
}

// The two staves of the part are braced from the upper one's top line to the lower one's
// bottom line.
void PianoPartBraced(const DrawnScore& score) {
    const auto braces = Marks(score.State(), "brace");
    ASSERT_EQ(braces.size(), 1u);
    double top = 1e9, bottom = -1e9;
    for (const auto& line : Marks(score.State(), "staff")) {
        top = std::min(top, line.attribute("y1").as_double());
        bottom = std::max(bottom, line.attribute("y1").as_double());
    }
    const auto ends = PathEnds(braces[0].attribute("d").value());
    double upper = 1e9, lower = -1e9;
    for (const auto& [x, y] : ends) upper = std::min(upper, y), lower = std::max(lower, y);
    EXPECT_NEAR(upper, top, 0.01);
    EXPECT_NEAR(lower, bottom, 0.01);
}

// Without credits, the work's title and the composer stand above the first system.
void TitleAndComposer(const DrawnScore& score) {
    std::vector<std::string> texts;
    const auto credits = Marks(score.State().parent(), "credit");
    for (const auto& credit : credits) texts.push_back(credit.text().get());
    EXPECT_EQ(texts, (std::vector<std::string>{"Evening & Night", "A. Composer"}));
    ASSERT_EQ(credits.size(), 2u);
    EXPECT_LT(credits[0].attribute("y").as_double(), score.StaffTop());
    EXPECT_LT(credits[1].attribute("y").as_double(), score.StaffTop());
}

// A credit stands where the page puts it: 100 tenths below a page top 1400 tenths up is 120
// pixels down.
void CreditAtItsPlace(const DrawnScore& score) {
    const auto credits = Marks(score.State().parent(), "credit");
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(std::string(credits[0].text().get()), "Title");
    EXPECT_DOUBLE_EQ(credits[0].attribute("x").as_double(), 600);
    EXPECT_DOUBLE_EQ(credits[0].attribute("y").as_double(), 120);
    EXPECT_EQ(std::string(credits[0].attribute("data-type").value()), "title");
    EXPECT_LT(credits[0].attribute("y").as_double(), score.StaffTop());
}

// A triplet the score shows as a ratio under the notes without a bracket.
void TupletAsTheScoreShowsIt(const DrawnScore& score) {
    const auto tuplets = Marks(score.Measure(1), "tuplet");
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_TRUE(Marks(tuplets[0], "bracket").empty());
    std::vector<std::string> glyphs;
    for (const Drawn& glyph : score.Glyphs(1, "tuplet")) {
        glyphs.push_back(glyph.name);
        EXPECT_GT(glyph.place.y, score.StepY(0));
    }
    EXPECT_EQ(glyphs, (std::vector<std::string>{"Digit3", "AugmentationDot", "AugmentationDot", "Digit2"}));
}

// Measures 2 and 3 condensed into one rest of two measures: drawn once in the room of measure 2,
// with the barline after measure 3 alone closing it; measure 3 takes no room.
void MultipleRestCondensed(const DrawnScore& score) {
    const auto rests = Marks(score.Measure(2), "multiple-rest");
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(Number(rests[0], "data-measures"), 2);
    const auto digits = score.Glyphs(2, "multiple-rest");
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits[0].name, "Digit2");
    EXPECT_TRUE(Marks(score.Measure(2), "barline").empty());
    EXPECT_TRUE(Marks(score.Measure(3), "rest").empty());
    ASSERT_EQ(Marks(score.Measure(3), "barline").size(), 1u);
    const auto state = score.State();
    EXPECT_NEAR(Picture::BarlineX(state, 3, 1) - Picture::BarlineX(state, 1, 1),
                Picture::BarlineX(state, 4, 1) - Picture::BarlineX(state, 3, 1), 0.01);
}

// A cautionary sharp in parentheses and an editorial natural in brackets, each left of its
// notehead, the sign between its enclosure's two sides.
void EnclosedAccidentals(const DrawnScore& score) {
    const auto parentheses = Marks(score.Measure(1), "parentheses");
    const auto brackets = Marks(score.Measure(1), "brackets");
    ASSERT_EQ(parentheses.size(), 1u);
    ASSERT_EQ(brackets.size(), 1u);
    EXPECT_EQ(Marks(brackets[0], "enclosure").size(), 2u);
    const auto sides = score.Glyphs(1, "enclosure");  // the parentheses; the brackets are paths
    const auto signs = score.Glyphs(1, "accidental");
    ASSERT_EQ(sides.size(), 2u);
    ASSERT_EQ(signs.size(), 2u);
    EXPECT_EQ(sides[0].name, "ParenthesisLeft");
    EXPECT_EQ(sides[1].name, "ParenthesisRight");
    EXPECT_EQ(signs[0].name, "Sharp");
    EXPECT_EQ(signs[1].name, "Natural");
    const auto heads = score.Glyphs(1, "notehead");
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_LE(sides[0].Right(), signs[0].Left());
    EXPECT_LE(signs[0].Right(), sides[1].Left());
    EXPECT_LT(sides[1].Right(), heads[0].Left());
    EXPECT_LT(signs[1].Right(), heads[1].Left());
}

// A measure 200 tenths wide.
std::string WidthMeasure(int number, const std::string& body) {
    return "<measure number=\"" + std::to_string(number) + "\" width=\"200\">" + body + "</measure>";
}
std::string Attributes(const std::string& inside) {
    return "<attributes><divisions>2</divisions>" + inside + "</attributes>";
}
std::string Time(int beats, int beatType) {
    return "<time><beats>" + std::to_string(beats) + "</beats><beat-type>" + std::to_string(beatType) +
           "</beat-type></time>";
}
std::string Clef(char sign, int line) {
    return std::string("<clef><sign>") + sign + "</sign><line>" + std::to_string(line) + "</line></clef>";
}
std::string NumberedClef(int staff, char sign, int line) {
    return "<clef number=\"" + std::to_string(staff) + "\"" + Clef(sign, line).substr(5);
}
std::string Key(int fifths) { return "<key><fifths>" + std::to_string(fifths) + "</fifths></key>"; }
// A note of the pitch ("F#" is F sharp) lasting `duration` eighths; `more` goes inside the note
// after its duration.
std::string Note(const std::string& step, int octave, int duration, const std::string& more = "") {
    std::string alter;
    std::string letter = step.substr(0, 1);
    if (step.size() > 1) alter = step[1] == '#' ? "<alter>1</alter>" : "<alter>-1</alter>";
    return "<note><pitch><step>" + letter + "</step>" + alter + "<octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + more + "</note>";
}
std::string Chorded(const std::string& note) { return "<note><chord/>" + note.substr(6); }
std::string Rest(int duration) {
    return "<note><rest/><duration>" + std::to_string(duration) + "</duration></note>";
}

// `count` measures of a whole C5 each, numbered from `first`.
std::string WholeNotes(int first, int count) {
    std::string measures;
    for (int number = first; number < first + count; ++number) measures += Measure(number, Note("C", 5, 8));
    return measures;
}

// Every number of a path, in order.
std::vector<double> PathNumbers(const std::string& path) {
    std::vector<double> numbers;
    for (const char* at = path.c_str(); *at;) {
        if (std::isalpha(static_cast<unsigned char>(*at)) || *at == ' ' || *at == ',') {
            ++at;
            continue;
        }
        char* end = nullptr;
        numbers.push_back(std::strtod(at, &end));
        at = end;
    }
    return numbers;
}

// A slur's outer curve: its ends and the height of its middle.
struct Curve {
    double x1, y1, x2, y2, middleY;
};
Curve SlurOf(const pugi::xml_node& slur) {
    const auto numbers = PathNumbers(Marks(slur, "curve").at(0).attribute("d").value());
    EXPECT_GE(numbers.size(), 8u);
    if (numbers.size() < 8) return {};
    // M x1 y1 C c1 c2 end: the middle of a cubic curve is (p0 + 3 c1 + 3 c2 + p3) / 8.
    return {numbers[0], numbers[1], numbers[6], numbers[7],
            (numbers[1] + 3 * numbers[3] + 3 * numbers[5] + numbers[7]) / 8};
}

// A slur over notes with stems down bows above them, from the first notehead to the last.
void SlurAboveStemsDown(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead");
    ASSERT_EQ(heads.size(), 3u);
    const auto slurs = score.MarksOf(1, "slur");
    ASSERT_EQ(slurs.size(), 1u);
    const Curve curve = SlurOf(slurs[0]);
    EXPECT_NEAR(curve.x1, heads[0].Middle(), 0.2 * Space);
    EXPECT_NEAR(curve.x2, heads[2].Middle(), 0.2 * Space);
    EXPECT_LT(curve.y1, heads[0].place.y - Space / 2);
    EXPECT_LT(curve.y2, heads[2].place.y - Space / 2);
    // The middle note stands high: the bow clears it.
    EXPECT_LT(curve.middleY, heads[1].place.y - Space / 2);
}

// Under notes with stems up the slur bows below them.
void SlurBelowStemsUp(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead");
    ASSERT_EQ(heads.size(), 2u);
    const auto slurs = score.MarksOf(1, "slur");
    ASSERT_EQ(slurs.size(), 1u);
    const Curve curve = SlurOf(slurs[0]);
    EXPECT_GT(curve.y1, heads[0].place.y + Space / 2);
    EXPECT_GT(curve.middleY, curve.y1);
}

// A slur into a measure on the next system (seven whole-note measures fill one) runs to this
// system's end and comes in again at the next one's start, that piece marked as continued.
void SlurOverTheBreak(const DrawnScore& score) {
    bool broken = false;
    for (const auto& system : Marks(score.State(), "system")) broken |= Number(system, "data-first") == 8;
    ASSERT_TRUE(broken) << "the systems break elsewhere: the row's slur no longer crosses a break";
    const auto all = Marks(score.State(), "slur");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].attribute("data-continued"));
    EXPECT_STREQ(all[1].attribute("data-continued").value(), "yes");
    EXPECT_GT(SlurOf(all[0]).x2, SlurOf(all[1]).x2);
}

// A tie into the next system runs out to this system's end and comes in again before its note
// at the next one's start.
void TieOverTheBreak(const DrawnScore& score) {
    bool broken = false;
    for (const auto& system : Marks(score.State(), "system")) broken |= Number(system, "data-first") == 8;
    ASSERT_TRUE(broken) << "the systems break elsewhere: the row's tie no longer crosses a break";
    ASSERT_EQ(score.MarksOf(7, "tie").size(), 1u);
    const auto into = score.MarksOf(8, "tie");
    ASSERT_EQ(into.size(), 1u);
    EXPECT_STREQ(into[0].attribute("data-continued").value(), "yes");
    const auto ends = PathEnds(Marks(into[0], "curve").at(0).attribute("d").value());
    const auto heads = score.Glyphs(8, "notehead");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_LT(ends.at(1).first, heads[0].place.x);
    EXPECT_GT(ends.at(1).first, heads[0].place.x - Space);
}

// A crescendo opens from its start to its stop, under the staff.
void HairpinOpens(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead");
    const auto hairpins = score.MarksOf(1, "hairpin");
    ASSERT_EQ(hairpins.size(), 1u);
    EXPECT_STREQ(hairpins[0].attribute("data-type").value(), "crescendo");
    const auto lines = Marks(hairpins[0], "wedge");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].attribute("x1").as_double(), heads.front().place.x, Space);
    EXPECT_NEAR(lines[0].attribute("x2").as_double(), heads.back().place.x, Space);
    EXPECT_DOUBLE_EQ(lines[0].attribute("y1").as_double(), lines[1].attribute("y1").as_double());
    EXPECT_LT(lines[0].attribute("y2").as_double(), lines[1].attribute("y2").as_double());
    EXPECT_GT(lines[0].attribute("y2").as_double(), score.StepY(0));
}

// A chord symbol names its root, kind and bass over the staff.
void ChordSymbol(const DrawnScore& score) {
    const auto symbols = score.MarksOf(1, "harmony");
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_STREQ(symbols[0].child_value(), "B\u266Dm7/F");
    EXPECT_LT(symbols[0].attribute("y").as_double(), score.StepY(8));
}

// An ending spans its measures from barline to barline, hooked at both ends, with its number.
void EndingOverItsMeasures(const DrawnScore& score) {
    const auto endings = score.MarksOf(2, "ending");
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_STREQ(endings[0].attribute("data-number").value(), "1.");
    const auto lines = Marks(endings[0], "ending-line");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_LT(lines[1].attribute("x1").as_double(), Picture::BarlineX(score.State(), 1, 1) + Space);
    EXPECT_GT(lines[1].attribute("x2").as_double(), Picture::BarlineX(score.State(), 3, 1) - Space);
    EXPECT_LT(lines[1].attribute("y1").as_double(), score.StepY(8));
    EXPECT_STREQ(Marks(endings[0], "ending-text").at(0).child_value(), "1.");
}

// A trill stands over its note, centred on it.
void TrillOverItsNote(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead");
    const auto trills = score.Glyphs(1, "ornament");
    ASSERT_EQ(trills.size(), 1u);
    EXPECT_EQ(trills[0].name, "Trill");
    EXPECT_NEAR(trills[0].Middle(), heads[0].Middle(), 0.1 * Space);
    EXPECT_LT(trills[0].place.y, score.StepY(8));
}

// A metronome mark shows a note of its beat and the beats a minute.
void MetronomeMark(const DrawnScore& score) {
    const auto marks = score.MarksOf(1, "metronome");
    ASSERT_EQ(marks.size(), 1u);
    const auto glyphs = Marks(marks[0], "glyph");
    ASSERT_FALSE(glyphs.empty());
    EXPECT_STREQ(glyphs[0].attribute("xlink:href").value(), "#NoteheadHalf");
    EXPECT_EQ(glyphs.size(), 1u);  // no flag
    EXPECT_EQ(Marks(marks[0], "stem").size(), 1u);
    EXPECT_STREQ(Marks(marks[0], "metronome-text").at(0).child_value(), "= 60");
}

// The pedal goes down at its start and up at its stop, under the staff.
void PedalDownAndUp(const DrawnScore& score) {
    const auto heads = score.Glyphs(1, "notehead");
    const auto pedals = score.MarksOf(1, "pedal");
    ASSERT_EQ(pedals.size(), 2u);
    const auto down = score.Glyphs(1, "pedal");
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[0].name, "PedalDown");
    EXPECT_EQ(down[1].name, "PedalUp");
    EXPECT_NEAR(down[0].Middle(), heads.front().place.x, Space);
    EXPECT_NEAR(down[1].Middle(), heads.back().place.x, Space);
    EXPECT_GT(down[0].place.y, score.StepY(0));
}

// Notes sounding an octave higher than written take "8va" and a line over them.
void OctaveLine(const DrawnScore& score) {
    const auto lines = score.MarksOf(1, "octave-shift");
    ASSERT_EQ(lines.size(), 1u);
    const auto text = Marks(lines[0], "octave-text").at(0);
    EXPECT_STREQ(text.child_value(), "8va");
    EXPECT_LT(text.attribute("y").as_double(), score.StepY(8));
    EXPECT_EQ(Marks(lines[0], "octave-line").size(), 2u);
}

// A fermata over a rest stands over the staff at the rest.
void FermataOverARest(const DrawnScore& score) {
    const auto fermatas = score.Glyphs(1, "fermata");
    ASSERT_EQ(fermatas.size(), 1u);
    EXPECT_EQ(fermatas[0].name, "FermataAbove");
    const auto rests = score.Glyphs(1, "rest");
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_NEAR(fermatas[0].Middle(), rests[0].Middle(), 0.3 * Space);
    EXPECT_LT(fermatas[0].place.y, score.StepY(8));
}

// Two words at one time stand one over the other, never on top of each other; the first nearer
// the staff.
void WordsStacked(const DrawnScore& score) {
    const auto words = score.MarksOf(1, "expression");
    ASSERT_EQ(words.size(), 2u);
    const double first = words[0].attribute("y").as_double(), second = words[1].attribute("y").as_double();
    EXPECT_STREQ(words[0].child_value(), "Swing");
    EXPECT_GE(first - second, 12.0);  // a line of 12-pixel text apart at least
    EXPECT_LT(first, score.StepY(8));
}

// A tempo word over a note with a fermata stands over the fermata.
void WordOverFermata(const DrawnScore& score) {
    const auto fermatas = score.Glyphs(1, "fermata");
    ASSERT_EQ(fermatas.size(), 1u);
    const auto words = score.MarksOf(1, "expression");
    ASSERT_EQ(words.size(), 1u);
    const double fermataTop = fermatas[0].place.y - fermatas[0].outline->top * Space;
    EXPECT_LT(words[0].attribute("y").as_double(), fermataTop);
}

// A dynamics mark of a note's notations stands under the note in the music font's letters.
void NotationDynamics(const DrawnScore& score) {
    const auto letters = score.Glyphs(1, "dynamics");
    ASSERT_EQ(letters.size(), 2u);
    EXPECT_EQ(letters[0].name, "DynamicS");
    EXPECT_EQ(letters[1].name, "DynamicF");
    EXPECT_GT(letters[0].place.y, score.StepY(0));
}

// Syllables are measured in the text font: three capital Ws of Liberation Serif, 0.944 of the
// size each, keep their next syllable clear of them.
void LyricsMeasured(const DrawnScore& score) {
    const auto syllables = score.MarksOf(1, "lyric");
    ASSERT_EQ(syllables.size(), 2u);
    const double apart = syllables[1].attribute("x").as_double() - syllables[0].attribute("x").as_double();
    EXPECT_GE(apart, (3 * 0.944 + 2 * 0.5) * 12 / 2 + 0.5 * 12);
}

// Under notes on the staff with their stems up, lyrics sit close under the staff, clear of the
// noteheads.
void LyricsClose(const DrawnScore& score) {
    const auto syllables = score.MarksOf(1, "lyric");
    ASSERT_EQ(syllables.size(), 2u);
    const double baseline = syllables[0].attribute("y").as_double();
    EXPECT_LT(baseline - score.StepY(0), 2.5 * Space);
    const auto heads = score.Glyphs(1, "notehead");
    EXPECT_GT(baseline - 0.75 * 12, heads[0].place.y + Space / 2);
}

std::string Direction(const std::string& type, const std::string& placement = "above") {
    return "<direction placement=\"" + placement + "\"><direction-type>" + type +
           "</direction-type></direction>";
}
std::string Notations(const std::string& inside) { return "<notations>" + inside + "</notations>"; }
std::string Sung(const std::string& text) {
    return "<lyric number=\"1\"><syllabic>single</syllabic><text>" + text + "</text></lyric>";
}

const PlacementCase placementCases[] = {
    {"SlurOverStemsDownBowsAboveAndClearsTheNotesBetween",
     Measure(1, Attributes(Time(3, 4) + Clef('G', 2)) + Note("C", 5, 2, Notations("<slur type=\"start\"/>")) +
                    Note("A", 5, 2) + Note("C", 5, 2, Notations("<slur type=\"stop\"/>"))),
     SlurAboveStemsDown},
    {"SlurUnderStemsUpBowsBelow",
     Measure(1, Attributes(Time(2, 4) + Clef('G', 2)) + Note("E", 4, 2, Notations("<slur type=\"start\"/>")) +
                    Note("G", 4, 2, Notations("<slur type=\"stop\"/>"))),
     SlurBelowStemsUp},
    {"SlurIntoTheNextSystemIsBrokenAtTheSystemEnd",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) + WholeNotes(2, 5) +
         Measure(7, Note("C", 5, 8, Notations("<slur type=\"start\"/>"))) +
         Measure(8, Note("C", 5, 8, Notations("<slur type=\"stop\"/>"))) + WholeNotes(9, 4),
     SlurOverTheBreak},
    {"TieIntoTheNextSystemComesInAgainAtItsStart",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) + WholeNotes(2, 5) +
         Measure(7, Note("C", 5, 8, "<tie type=\"start\"/>" + Notations("<tied type=\"start\"/>"))) +
         Measure(8, Note("C", 5, 8, "<tie type=\"stop\"/>" + Notations("<tied type=\"stop\"/>"))) +
         WholeNotes(9, 4),
     TieOverTheBreak},
    {"HairpinOpensFromItsStartToItsStop",
     Measure(1, Attributes(Time(3, 4) + Clef('G', 2)) + Direction("<wedge type=\"crescendo\"/>", "below") +
                    Note("C", 5, 2) + Note("C", 5, 2) + Direction("<wedge type=\"stop\"/>", "below") +
                    Note("C", 5, 2)),
     HairpinOpens},
    {"ChordSymbolNamesRootKindAndBass",
     Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) +
                    "<harmony><root><root-step>B</root-step><root-alter>-1</root-alter></root>"
                    "<kind>minor-seventh</kind><bass><bass-step>F</bass-step></bass></harmony>" +
                    Note("D", 5, 2)),
     ChordSymbol},
    {"EndingBracketsItsMeasuresWithItsNumber",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) +
         Measure(2, "<barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>" +
                        Note("C", 5, 8)) +
         Measure(3, Note("C", 5, 8) +
                        "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/></barline>") +
         Measure(4, Note("C", 5, 8)),
     EndingOverItsMeasures},
    {"TrillStandsOverItsNote",
     Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) +
                    Note("E", 5, 2, Notations("<ornaments><trill-mark/></ornaments>"))),
     TrillOverItsNote},
    {"MetronomeShowsItsBeatAndTempo",
     Measure(1,
             Attributes(Time(1, 4) + Clef('G', 2)) +
                 Direction("<metronome><beat-unit>half</beat-unit><per-minute>60</per-minute></metronome>") +
                 Note("C", 5, 2)),
     MetronomeMark},
    {"PedalGoesDownAndUp",
     Measure(1, Attributes(Time(3, 4) + Clef('G', 2)) + Direction("<pedal type=\"start\"/>", "below") +
                    Note("C", 5, 2) + Note("C", 5, 2) + Direction("<pedal type=\"stop\"/>", "below") +
                    Note("C", 5, 2)),
     PedalDownAndUp},
    {"OctaveLineOverItsNotes",
     Measure(1, Attributes(Time(2, 4) + Clef('G', 2)) +
                    Direction("<octave-shift type=\"down\" size=\"8\"/>") + Note("C", 5, 2) +
                    Note("C", 5, 2) + Direction("<octave-shift type=\"stop\" size=\"8\"/>")),
     OctaveLine},
    {"FermataOverARest",
     Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) + "<note><rest/><duration>2</duration>" +
                    Notations("<fermata type=\"upright\"/>") + "</note>"),
     FermataOverARest},
    {"WordsAtOneTimeStackWithoutOverlap",
     Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) + Direction("<words>Swing</words>") +
                    Direction("<words>Fast swing</words>") + Note("C", 5, 2)),
     WordsStacked},
    {"TempoWordStandsOverAFermata",
     Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) + Direction("<words>Andante</words>") +
                    Note("C", 5, 2, Notations("<fermata type=\"upright\"/>"))),
     WordOverFermata},
    {"DynamicsOfANotesNotationsStandUnderIt",
     Measure(
         1, Attributes(Time(1, 4) + Clef('G', 2)) + Note("C", 5, 2, Notations("<dynamics><sf/></dynamics>"))),
     NotationDynamics},
    {"LyricsSitCloseUnderNotesWithStemsUp",
     Measure(1, Attributes(Time(2, 4) + Clef('G', 2)) + Note("G", 4, 2, Sung("la")) +
                    Note("F", 4, 2, Sung("la"))),
     LyricsClose},
    {"LyricsAreMeasuredInTheTextFont",
     Measure(1, Attributes(Time(2, 4) + Clef('G', 2)) + Note("C", 5, 1, Sung("WWW")) +
                    Note("C", 5, 1, Sung("WWW")) + Rest(2)),
     LyricsMeasured},
    {"TwelveEightCentresEachNumberOverTheOther",
     Measure(1, Attributes(Time(12, 8) + Clef('G', 2)) + Note("C", 5, 3) + Note("C", 5, 3) + Note("C", 5, 3) +
                    Note("C", 5, 3)),
     TwelveEight},
    {"TieRunsToTheSamePitchInTheNextChord",
     Measure(
         1, Attributes(Time(4, 4) + Clef('G', 2)) +
                Note("C", 5, 2, "<tie type=\"start\"/><notations><tied type=\"start\"/></notations>") +
                Note("B", 4, 2) +
                Chorded(Note("C", 5, 2, "<tie type=\"stop\"/><notations><tied type=\"stop\"/></notations>")) +
                Rest(4)),
     TieToTheNextNote},
    {"StaccatoStandsAtItsNoteAwayFromTheStem",
     Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) +
                    Note("E", 4, 2, "<notations><articulations><staccato/></articulations></notations>")),
     StaccatoAtItsNote},
    {"SharpsOfAChordAThirdApartTakeTwoColumns",
     Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) + Note("F#", 4, 2, "<accidental>sharp</accidental>") +
                    Chorded(Note("A#", 4, 2, "<accidental>sharp</accidental>"))),
     SharpsAThirdApart},
    {"TwoSharpsInTheTrebleClefOnFAndC",
     Measure(1, Attributes(Key(2) + Time(1, 4) + Clef('G', 2)) + Note("D", 5, 2)), TwoSharpsInTreble},
    {"TwoFlatsInTheBassClefOnBAndE",
     Measure(1, Attributes(Key(-2) + Time(1, 4) + Clef('F', 4)) + Note("D", 3, 2)), TwoFlatsInBass},
    {"ThreeFourFromTheLengthOfAMeasureWithoutTime",
     Measure(1, Attributes(Clef('G', 2)) + Note("C", 5, 2) + Note("C", 5, 2) + Note("C", 5, 2)),
     TimeFromTheLength},
    {"ClefChangeIntoMeasureThreeStandsInMeasureThree",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) + Measure(2, Note("C", 5, 8)) +
         Measure(3, Attributes(Clef('F', 4)) + Note("C", 3, 8)),
     ClefChangeIntoMeasureThree},
    {"WholeMeasureRestStandsInTheMiddleOfItsMeasure",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) +
         Measure(2, "<note><rest measure=\"yes\"/><duration>8</duration></note>") +
         Measure(3, Note("C", 5, 8)),
     WholeMeasureRestCentred},
    {"TimeSignatureOnlyWhereItStartsNotAtEverySystem",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) + WholeNotes(2, 14) +
         Measure(16, Attributes(Time(3, 4)) + Note("C", 5, 6)),
     TimeOnlyWhereItStarts},
    {"CrossStaffNoteStandsOnTheStaffTheScorePutsItOn",
     Measure(
         1,
         Attributes(Time(2, 4) + "<staves>2</staves>" + NumberedClef(1, 'G', 2) + NumberedClef(2, 'F', 4)) +
             Note("C", 5, 4, "<voice>1</voice><staff>1</staff>") + "<backup><duration>4</duration></backup>" +
             Note("C", 3, 2, "<voice>5</voice><staff>2</staff>") +
             Note("G", 4, 2, "<voice>5</voice><staff>1</staff>")),
     CrossStaffNoteOnItsStaff},
    {"PickupIsNotNumberedAndLaterSystemsTakeTheScoresNumbers",
     "<measure number=\"0\" implicit=\"yes\">" + Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 2) +
         "</measure>" + WholeNotes(1, 15),
     PickupUnnumbered},
    {"ScoresSystemBreakStartsASystemAtMeasureThree",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) + Measure(2, Note("C", 5, 8)) +
         Measure(3, "<print new-system=\"yes\"/>" + Note("C", 5, 8)) + Measure(4, Note("C", 5, 8)),
     SystemBreakAtMeasureThree},
    {"SystemsButTheLastAreJustifiedToThePageWidth",
     WidthMeasure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) +
         WidthMeasure(2, Note("C", 5, 8)) + WidthMeasure(3, Note("C", 5, 8)) +
         WidthMeasure(4, "<print new-system=\"yes\"/>" + Note("C", 5, 8)) + WidthMeasure(5, Note("C", 5, 8)),
     SystemsJustifiedToThePage,
     "<defaults><page-layout><page-height>1400</page-height><page-width>1000</page-width><page-margins>"
     "<left-margin>100</left-margin><right-margin>100</right-margin><top-margin>100</top-margin>"
     "<bottom-margin>100</bottom-margin></page-margins></page-layout></defaults>"},
    {"BarlinesCarryTheirStylesAndRepeatsTheirDots",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8) +
                    "<barline><bar-style>light-light</bar-style></barline>") +
         Measure(
             2,
             "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/>"
             "</barline>" +
                 Note("C", 5, 8) +
                 "<barline location=\"right\"><bar-style>light-heavy</bar-style>"
                 "<repeat direction=\"backward\"/></barline>") +
         Measure(3, Note("C", 5, 8)),
     BarlineStylesAndRepeats},
    {"CommonAndCutTimeAsTheirSymbols",
     Measure(1, Attributes("<time symbol=\"common\"><beats>4</beats><beat-type>4</beat-type></time>" +
                           Clef('G', 2)) +
                    Note("C", 5, 8)) +
         Measure(2, Attributes("<time symbol=\"cut\"><beats>2</beats><beat-type>2</beat-type></time>") +
                        Note("C", 5, 8)),
     CommonTime},
    {"HiddenRestOfASecondVoiceIsNotDrawn",
     Measure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 4, "<voice>1</voice>") +
                    Note("C", 5, 4, "<voice>1</voice>") +
                    "<backup><duration>8</duration></backup>"
                    "<note print-object=\"no\"><rest/><duration>8</duration><voice>2</voice></note>"),
     HiddenRestNotDrawn},
    {"TrumpetInBFlatDrawnAtWrittenPitch",
     Measure(1, Attributes(Key(2) + Time(1, 4) + Clef('G', 2) +
                           "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>") +
                    Note("E", 5, 2)),
     TrumpetAtWrittenPitch},
    {"TupletShowsItsRatioBelowWithoutABracket",
     Measure(1, "<attributes><divisions>3</divisions>" + Time(1, 4) + Clef('G', 2) + "</attributes>" +
                    Note("C", 5, 1,
                         "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                         "</time-modification><notations><tuplet type=\"start\" bracket=\"no\" "
                         "show-number=\"both\" placement=\"below\"/></notations>") +
                    Note("D", 5, 1,
                         "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                         "</time-modification>") +
                    Note("E", 5, 1,
                         "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                         "</time-modification><notations><tuplet type=\"stop\"/></notations>")),
     TupletAsTheScoreShowsIt},
    {"MultiMeasureRestCondensedWhereTheScoreAsks",
     WidthMeasure(1, Attributes(Time(4, 4) + Clef('G', 2)) + Note("C", 5, 8)) +
         WidthMeasure(2, Attributes("<measure-style><multiple-rest>2</multiple-rest></measure-style>") +
                             "<note><rest measure=\"yes\"/><duration>8</duration></note>") +
         WidthMeasure(3, "<note><rest measure=\"yes\"/><duration>8</duration></note>") +
         WidthMeasure(4, Note("C", 5, 8)),
     MultipleRestCondensed},
    {"CautionaryAccidentalInParenthesesAndEditorialInBrackets",
     Measure(1, Attributes(Key(1) + Time(2, 4) + Clef('G', 2)) +
                    Note("F#", 4, 2, "<accidental cautionary=\"yes\">sharp</accidental>") +
                    Note("C", 5, 2, "<accidental editorial=\"yes\">natural</accidental>")),
     EnclosedAccidentals},
    {"PianoPartOfTwoStavesIsBraced",
     Measure(
         1, Attributes(Time(1, 4) + "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                                    "<clef number=\"2\"><sign>F</sign><line>4</line></clef>") +
                Note("C", 5, 2, "<staff>1</staff>") + "<backup><duration>2</duration></backup>" +
                Note("C", 3, 2, "<staff>2</staff>")),
     PianoPartBraced},
    {"TitleAndComposerFromTheWorkAndItsCreators",
     Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) + Note("C", 5, 2)), TitleAndComposer,
     "<work><work-title>Evening &amp; Night</work-title></work><identification><creator type=\"composer\">"
     "A. Composer</creator></identification>"},
    {"CreditStandsWhereThePagePutsIt", Measure(1, Attributes(Time(1, 4) + Clef('G', 2)) + Note("C", 5, 2)),
     CreditAtItsPlace,
     "<defaults><page-layout><page-height>1400</page-height><page-width>1000</page-width><page-margins>"
     "<left-margin>100</left-margin><right-margin>100</right-margin><top-margin>100</top-margin>"
     "<bottom-margin>100</bottom-margin></page-margins></page-layout></defaults>"
     "<credit page=\"1\"><credit-type>title</credit-type><credit-words default-x=\"500\" "
     "default-y=\"1300\" justify=\"center\">Title</credit-words></credit>"},
};

class Placements : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placements, PutTheMarkWhereItsRuleSays) {
    const DrawnScore score(GetParam().measures, GetParam().head);
    ASSERT_TRUE(score.Measure(1));
    GetParam().check(score);
}

INSTANTIATE_TEST_SUITE_P(Picture, Placements, ::testing::ValuesIn(placementCases), CaseName());

}  // namespace
