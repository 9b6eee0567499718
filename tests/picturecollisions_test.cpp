// Nothing on top of anything: every state of the picture of every bundled score and of the
// shared suite, drawn whole around the shipped plug-in, with no two noteheads of a staff
// closer than a reader can tell apart unless they share one place.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "musicxml/musicxmlimport.h"
#include "picture/musicglyphs.h"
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

class Collisions : public ::testing::TestWithParam<ScoreFile> {};

TEST_P(Collisions, NoNoteheadsOfAStaffTouchInAnyState) {
    const ScoreFile& file = GetParam();
    fxhost::ScoreImport import = fxhost::ImportScoreFile(file.path);
    ASSERT_TRUE(import.document) << import.message;
    const int measures = import.document->MeasureCount();
    const ProgramRun run =
        RunProgramApart(FX_HOST_PATH, "invoke --plugin \"" + NativePath(FX_PLUGIN_PATH) + "\" --score \"" +
                                          NativePath(file.path) + "\" --select 1-" +
                                          std::to_string(measures) + " --picture -");
    ASSERT_EQ(run.status, 0) << run.errors;
    Picture picture;
    ASSERT_TRUE(picture.Parse(run.output));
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

INSTANTIATE_TEST_SUITE_P(Picture, Collisions, ::testing::ValuesIn(ScoreFilesIn({FX_SCORES_DIR, FX_DATA_DIR})),
                         CaseName());

}  // namespace
