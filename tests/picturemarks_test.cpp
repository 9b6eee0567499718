// Everything the score holds drawn: on every bundled score and every file of the shared suite,
// drawn whole, each kind of mark counted measure by measure in every state of the picture
// against what the score starts and what verovio, a second engraver, draws of the same score.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "musicxml/musicxmlimport.h"
#include "tests/hostprocess.h"
#include "tests/picturereading.h"
#include "tests/scorefiles.h"
#include "tests/testhost.h"

namespace {

// (measure, kind) → how many.
using Counts = std::map<std::pair<int, std::string>, int>;

// How each kind is held to its reference: at least as many as the score starts (and as verovio
// draws, where verovio reads the score's marks as the score writes them), or exactly as many.
struct Kind {
    const char* name;
    bool exactly;
    bool asVerovio;
};
constexpr Kind Kinds[] = {
    {"slur", false, true},      {"tie", false, true},         {"hairpin", false, true},
    {"ending", false, true},    {"fermata", false, true},     {"ornament", false, true},
    {"dynamics", false, true},  {"expression", false, false}, {"harmony", true, true},
    {"metronome", true, false}, {"pedal", false, true},       {"octave-shift", false, true},
};

// The marks of a state by the measure they start in: a mark says so itself or inherits it from
// the group it lies in; a piece continued from the system before is not a mark of its own.
void CountDrawn(const pugi::xml_node& node, int measure, Counts& counts) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const int here = child.attribute("data-measure") ? Number(child, "data-measure") : measure;
        if (!child.attribute("data-continued"))
            for (const Kind& kind : Kinds)
                if (HasClass(child, kind.name)) ++counts[{here, kind.name}];
        CountDrawn(child, here, counts);
    }
}

struct Reference {
    Counts verovio, score;
};

Reference ReferenceOf(const std::string& score) {
    const ProgramRun run =
        RunProgramApart(FX_NODE, "\"" FX_COUNTS_SCRIPT "\" \"" FX_VEROVIO_MODULES "\" \"" + score + "\"");
    EXPECT_EQ(run.status, 0) << run.errors;
    Reference reference;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, kind;
        int measure = 0, verovio = 0, started = 0;
        if (!(fields >> name >> measure >> kind >> verovio >> started)) continue;
        reference.verovio[{measure, kind}] = verovio;
        reference.score[{measure, kind}] = started;
    }
    return reference;
}

int Of(const Counts& counts, int measure, const std::string& kind) {
    const auto found = counts.find({measure, kind});
    return found == counts.end() ? 0 : found->second;
}

struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<ScoreFile>& info) const { return info.param.name; }
};

class Marks : public ::testing::TestWithParam<ScoreFile> {};

TEST_P(Marks, EveryMarkOfTheScoreIsDrawnInEveryState) {
    const ScoreFile& file = GetParam();
    fxhost::ScoreImport import = fxhost::ImportScoreFile(file.path);
    ASSERT_TRUE(import.document) << import.message;
    const int measures = import.document->MeasureCount();
    const ProgramRun run =
        RunProgramApart(FX_HOST_PATH, "space --score \"" + NativePath(file.path) + "\" --select 1-" +
                                          std::to_string(measures) + " --picture -");
    ASSERT_EQ(run.status, 0) << run.errors;
    Picture picture;
    ASSERT_TRUE(picture.Parse(run.output));
    const Reference reference = ReferenceOf(file.path);
    ASSERT_FALSE(picture.States().empty());
    for (const auto& state : picture.States()) {
        Counts drawn;
        CountDrawn(state, 0, drawn);
        for (int measure = 1; measure <= measures; ++measure)
            for (const Kind& kind : Kinds) {
                const int ours = Of(drawn, measure, kind.name);
                const int started = Of(reference.score, measure, kind.name);
                const int verovio = Of(reference.verovio, measure, kind.name);
                const std::string where = std::string(state.attribute("data-state").value()) + " measure " +
                                          std::to_string(measure) + " " + kind.name + ": drawn " +
                                          std::to_string(ours) + ", the score starts " +
                                          std::to_string(started) + ", verovio draws " +
                                          std::to_string(verovio);
                if (kind.exactly) {
                    EXPECT_EQ(ours, started) << where;
                    if (kind.asVerovio) {
                        EXPECT_EQ(ours, verovio) << where;
                    }
                } else {
                    EXPECT_GE(ours, started) << where;
                    if (kind.asVerovio) {
                        EXPECT_GE(ours, verovio) << where;
                    }
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, Marks, ::testing::ValuesIn(ScoreFilesIn({FX_SCORES_DIR, FX_DATA_DIR})),
                         CaseName());

}  // namespace
