// Nothing on top of anything: every state of the picture of every bundled score and of the
// shared suite, drawn whole around the shipped plug-in, with no two noteheads of a staff
// closer than a reader can tell apart unless they share one place.
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "musicxml/musicxmlimport.h"
#include "picture/musicglyphs.h"
#include "picture/textsetting.h"
#include "tests/hostprocess.h"
#include "tests/picturereading.h"
#include "tests/scorefiles.h"
#include "tests/testhost.h"

namespace {

constexpr double Space = 12;  // pixels from one staff line to the next

struct Head {
    double x, y, width;
};

// The width of the glyph the notehead shows, at its size.
double HeadWidth(const pugi::xml_node& use) {
    const std::string name = std::string(use.attribute("xlink:href").value()).substr(1);
    for (int glyph = 0; glyph < fxhost::GlyphCount; ++glyph) {
        const fxhost::GlyphOutline& outline = fxhost::OutlineOf(fxhost::Glyph(glyph));
        if (name == outline.name) return (outline.right - outline.left) * Space * PlaceOf(use).scale;
    }
    return 0;
}

// Two noteheads touch when they stand less than three quarters of the narrower one apart across
// and less than three quarters of a space up or down; those at one place are one note drawn once
// for each voice that sings it.
bool Touch(const Head& a, const Head& b) {
    if (a.x == b.x && a.y == b.y) return false;
    return std::abs(a.x - b.x) < 0.75 * std::min(a.width, b.width) && std::abs(a.y - b.y) < 0.75 * Space;
}

struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<ScoreFile>& info) const { return info.param.name; }
};

// The picture of the plug-in run on the whole score, in its three states.
void DrawWhole(const ScoreFile& file, Picture& picture) {
    fxhost::ScoreImport import = fxhost::ImportScoreFile(file.path);
    ASSERT_TRUE(import.document) << import.message;
    const int measures = import.document->MeasureCount();
    const ProgramRun run =
        RunProgramApart(FX_HOST_PATH, "invoke --plugin \"" + NativePath(FX_PLUGIN_PATH) + "\" --score \"" +
                                          NativePath(file.path) + "\" --select 1-" +
                                          std::to_string(measures) + " --picture -");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(picture.Parse(run.output));
}

class Collisions : public ::testing::TestWithParam<ScoreFile> {};

TEST_P(Collisions, NoNoteheadsOfAStaffTouchInAnyState) {
    Picture picture;
    ASSERT_NO_FATAL_FAILURE(DrawWhole(GetParam(), picture));
    ASSERT_EQ(picture.States().size(), 3u);
    for (const auto& state : picture.States()) {
        const auto systems = Marks(state, "system");
        for (std::size_t s = 0; s < systems.size(); ++s) {
            std::map<int, std::vector<std::pair<int, Head>>> byStaff;  // (measure, head)
            for (const auto& [place, group] : Picture::Measures(systems[s]))
                for (const auto& use : Marks(group, "notehead")) {
                    const GlyphPlace at = PlaceOf(use);
                    byStaff[place.second].push_back({place.first, {at.x, at.y, HeadWidth(use)}});
                }
            for (const auto& [staff, heads] : byStaff)
                for (std::size_t i = 0; i < heads.size(); ++i)
                    for (std::size_t k = i + 1; k < heads.size(); ++k)
                        EXPECT_FALSE(Touch(heads[i].second, heads[k].second))
                            << state.attribute("data-state").value() << " staff " << staff << ": measure "
                            << heads[i].first << " at (" << heads[i].second.x << ", " << heads[i].second.y
                            << ") and measure " << heads[k].first << " at (" << heads[k].second.x << ", "
                            << heads[k].second.y << ")";
        }
    }
}

// A box in the picture, y downwards, with what it is for the message.
struct Box {
    double left, top, right, bottom;
    std::string what;
};

// Boxes meet where they overlap by more than a tenth of a space both ways.
bool Meet(const Box& a, const Box& b) {
    constexpr double Slack = 0.1 * Space;
    return a.left + Slack < b.right && b.left + Slack < a.right && a.top + Slack < b.bottom &&
           b.top + Slack < a.bottom;
}

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.what << " (" << box.left << ", " << box.top << ")-(" << box.right << ", " << box.bottom
               << ")";
}

// The box of a glyph by its outline's bounds, at its place and size.
Box GlyphBox(const pugi::xml_node& use, const std::string& what) {
    const std::string name = std::string(use.attribute("xlink:href").value()).substr(1);
    const GlyphPlace at = PlaceOf(use);
    for (int glyph = 0; glyph < fxhost::GlyphCount; ++glyph) {
        const fxhost::GlyphOutline& outline = fxhost::OutlineOf(fxhost::Glyph(glyph));
        if (name == outline.name)
            return {at.x + outline.left * Space * at.scale, at.y - outline.top * Space * at.scale,
                    at.x + outline.right * Space * at.scale, at.y - outline.bottom * Space * at.scale,
                    what + " " + name};
    }
    return {at.x, at.y, at.x, at.y, what};
}

// How each class of text is set: its size, whether in italics, whether centred on its x.
struct TextLook {
    const char* name;
    double size;
    bool italic, centred;
};
constexpr TextLook TextLooks[] = {{"lyric", 12, false, true},         {"expression", 12, true, false},
                                  {"dynamics-text", 12, true, false}, {"octave-text", 12, true, false},
                                  {"harmony", 13, false, false},      {"metronome-text", 12, false, false},
                                  {"ending-text", 12, false, false}};

// The texts of the music (not titles, names or numbers) as the text font sets them.
std::vector<Box> TextBoxes(const pugi::xml_node& system) {
    std::vector<Box> boxes;
    for (const TextLook& look : TextLooks)
        for (const auto& text : Marks(system, look.name)) {
            const double width = fxhost::TextWidth(text.child_value(), look.size, look.italic);
            const double x = text.attribute("x").as_double(), y = text.attribute("y").as_double();
            const double left = look.centred ? x - width / 2 : x;
            boxes.push_back({left, y - 0.75 * look.size, left + width, y + 0.25 * look.size,
                             std::string(look.name) + " \"" + text.child_value() + "\""});
        }
    return boxes;
}

class TextCollisions : public ::testing::TestWithParam<ScoreFile> {};

// Texts meet neither each other nor a notehead or accidental, and accidentals meet no other
// accidental.
TEST_P(TextCollisions, NoTextsOrAccidentalsMeetAnythingInAnyState) {
    Picture picture;
    ASSERT_NO_FATAL_FAILURE(DrawWhole(GetParam(), picture));
    for (const auto& state : picture.States())
        for (const auto& system : Marks(state, "system")) {
            const std::vector<Box> texts = TextBoxes(system);
            std::vector<Box> heads, accidentals;
            for (const auto& use : Marks(system, "notehead")) heads.push_back(GlyphBox(use, "notehead"));
            for (const auto& use : Marks(system, "accidental"))
                accidentals.push_back(GlyphBox(use, "accidental"));
            const std::string where = std::string(state.attribute("data-state").value()) +
                                      " system from measure " + system.attribute("data-first").value() + ": ";
            for (std::size_t i = 0; i < texts.size(); ++i) {
                for (std::size_t k = i + 1; k < texts.size(); ++k)
                    EXPECT_FALSE(Meet(texts[i], texts[k])) << where << texts[i] << " and " << texts[k];
                for (const Box& other : heads)
                    EXPECT_FALSE(Meet(texts[i], other)) << where << texts[i] << " and " << other;
                for (const Box& other : accidentals)
                    EXPECT_FALSE(Meet(texts[i], other)) << where << texts[i] << " and " << other;
            }
            for (std::size_t i = 0; i < accidentals.size(); ++i)
                for (std::size_t k = i + 1; k < accidentals.size(); ++k)
                    EXPECT_FALSE(Meet(accidentals[i], accidentals[k]))
                        << where << accidentals[i] << " and " << accidentals[k];
        }
}

INSTANTIATE_TEST_SUITE_P(Picture, TextCollisions,
                         ::testing::ValuesIn(ScoreFilesIn({FX_SCORES_DIR, FX_DATA_DIR})), CaseName());

INSTANTIATE_TEST_SUITE_P(Picture, Collisions, ::testing::ValuesIn(ScoreFilesIn({FX_SCORES_DIR, FX_DATA_DIR})),
                         CaseName());

}  // namespace
