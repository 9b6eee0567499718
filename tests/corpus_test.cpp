// fxhost validate --scores as a plug-in author runs it: the shipped plug-in over the shared
// suite and the bundled scores, and the plug-ins broken on purpose over a small folder, whose
// faults fail their cases, each in a process of its own, with the reason.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/hostprocess.h"
#include "tests/testhost.h"

namespace {

namespace fs = std::filesystem;

// A row's name as its test's name.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

std::string Quoted(const std::string& path) { return "\"" + NativePath(path) + "\""; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One case as the run printed it: "OUTCOME SCORE, SELECTION, ITEM: REASON", then
// "  changed: WHAT".
struct Case {
    std::string outcome, name, reason, changed;
};

struct CorpusRun {
    int status = -1;
    std::string output;
    std::vector<Case> cases;

    std::vector<Case> Of(const std::string& score) const {
        std::vector<Case> found;
        for (const Case& c : cases)
            if (c.name.rfind(score + ", ", 0) == 0) found.push_back(c);
        return found;
    }
};

CorpusRun RunCorpus(const std::string& plugin, const std::string& scores, const std::string& options = "") {
    const ProgramRun program = RunProgram(
        FX_HOST_PATH, "validate --plugin " + Quoted(plugin) + " --scores " + Quoted(scores) + " " + options);
    CorpusRun run;
    run.status = program.status;
    run.output = program.output;
    const std::regex verdict("^(pass|fail|warn|skip) (.*?): (.*)$");
    for (std::string line : program.Lines()) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch match;
        if (std::regex_match(line, match, verdict))
            run.cases.push_back({match[1], match[2], match[3], ""});
        else if (line.rfind("  changed: ", 0) == 0 && !run.cases.empty())
            run.cases.back().changed = line.substr(11);
    }
    return run;
}

// A folder of its own per test: a bundled score at the top, another in a subfolder, and a file
// that is not a score.
class SmallFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) /
                  ("corpus_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "more");
        fs::copy_file(fs::path(FX_BUNDLED_SCORES_DIR) / "study.musicxml", folder_ / "study.musicxml");
        fs::copy_file(fs::path(FX_BUNDLED_SCORES_DIR) / "round.musicxml",
                      folder_ / "more" / "round.musicxml");
        std::ofstream(folder_ / "broken.xml") << "<score-partwise><part id=\"P1\"><measure";
        std::ofstream(folder_ / "notes.txt") << "not a score";
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Folder() const { return folder_.string(); }

private:
    fs::path folder_;
};

TEST_F(SmallFolder, AFileThatDoesNotReadIsOneFailingCaseWithTheReadersMessage) {
    const CorpusRun run = RunCorpus(FX_PLUGIN_PATH, Folder());
    EXPECT_EQ(run.status, 1) << run.output;
    const std::vector<Case> broken = run.Of("broken.xml");
    ASSERT_EQ(broken.size(), 1u) << run.output;
    EXPECT_EQ(broken[0].outcome, "fail");
    EXPECT_NE(broken[0].reason.find("broken.xml"), std::string::npos) << broken[0].reason;
    // The scores beside it, in the folder and below, pass under each of three selections.
    for (const char* score : {"study.musicxml", "more/round.musicxml"}) {
        const std::vector<Case> cases = run.Of(score);
        EXPECT_EQ(cases.size(), 3u) << score << "\n" << run.output;
        for (const Case& c : cases) EXPECT_EQ(c.outcome, "pass") << c.name << ": " << c.reason;
    }
    EXPECT_TRUE(run.Of("notes.txt").empty());
}

TEST_F(SmallFolder, MeasureSpacingRespacesWholeMeasuresAndRefusesPartOfOne) {
    const CorpusRun run = RunCorpus(FX_PLUGIN_PATH, Folder());
    const std::vector<Case> cases = run.Of("study.musicxml");
    ASSERT_EQ(cases.size(), 3u) << run.output;
    // The whole score: every measure saved back at its width, the notes moved, no width changed.
    EXPECT_EQ(cases[0].name, "study.musicxml, whole score, Measure Spacing");
    EXPECT_NE(cases[0].changed.find("measure records"), std::string::npos) << cases[0].changed;
    EXPECT_NE(cases[0].changed.find("entries' positions in measures "), std::string::npos)
        << cases[0].changed;
    EXPECT_EQ(cases[0].changed.find("'s width"), std::string::npos) << cases[0].changed;
    EXPECT_NE(cases[0].reason.find("the command's contract held"), std::string::npos) << cases[0].reason;
    // The selection that ends inside a measure: refused, nothing saved or changed.
    EXPECT_NE(cases[2].name.find(", ending at "), std::string::npos) << cases[2].name;
    EXPECT_EQ(cases[2].changed, "nothing");
    EXPECT_NE(cases[2].reason.find("answered 0"), std::string::npos) << cases[2].reason;
}

#ifndef _WIN32
// A score's name is text like any other on the page: a name that is markup shows as its letters.
TEST_F(SmallFolder, ThePageEscapesTheNamesItShows) {
    std::ofstream(Folder() + "/<b>&\"x\".musicxml") << "<score-partwise";
    const std::string report = Folder() + "/report";
    const CorpusRun run = RunCorpus(FX_PLUGIN_PATH, Folder(), "--report " + Quoted(report));
    const std::string page = ReadFile(report + "/index.html");
    ASSERT_FALSE(page.empty()) << run.output;
    EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;x&quot;.musicxml"), std::string::npos);
    EXPECT_EQ(page.find("<b>&"), std::string::npos);
    // The two scores that read drew three states for each of their three cases, beside the page.
    int pictures = 0;
    for (const auto& file : fs::directory_iterator(report + "/pictures"))
        pictures += file.path().extension() == ".svg";
    EXPECT_EQ(pictures, 2 * 3 * 3);
}
#endif

// The plug-ins broken on purpose, each over the folder: every case of a score that reads fails,
// with the reason its fault gives.
struct BrokenRun {
    const char* name;
    const char* plugin;
    const char* reason;
    const char* timeout = "60";  // seconds a case may take
};

const BrokenRun brokenRuns[] = {
    {"Crashes", FX_CRASHING_PLUGIN, "crashed"},
    {"Hangs", FX_HANGING_PLUGIN, "hung: no verdict within 3 s", "3"},
    {"LeaksAFrame", FX_LEAKING_PLUGIN, "frame loan outstanding after the invocation"},
    {"WritesOutside", FX_WRITING_PLUGIN, "outside the selection"},
    {"LeavesAnEditOpen", FX_EDITING_PLUGIN, "left an edit bracket open"},
    {"ExitsAtTheEnd", FX_EXITING_PLUGIN, "exited with status"},
    {"SavesAnUnloadedRecord", FX_UNLOADED_SAVING_PLUGIN, "which it had not loaded"},
};

class BrokenPlugins : public SmallFolder, public ::testing::WithParamInterface<BrokenRun> {};

TEST_P(BrokenPlugins, FailEveryCaseWithTheirFault) {
    const CorpusRun run =
        RunCorpus(GetParam().plugin, Folder(), std::string("--jobs 4 --timeout ") + GetParam().timeout);
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* score : {"study.musicxml", "more/round.musicxml"}) {
        const std::vector<Case> cases = run.Of(score);
        ASSERT_EQ(cases.size(), 3u) << score << "\n" << run.output;
        for (const Case& c : cases) {
            EXPECT_EQ(c.outcome, "fail") << c.name;
            EXPECT_NE(c.reason.find(GetParam().reason), std::string::npos) << c.name << ": " << c.reason;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenPlugins, ::testing::ValuesIn(brokenRuns), RowName());

// A score's test cases in a JUnit report, with their times left out.
std::string WithoutTimes(const std::string& junit) {
    return std::regex_replace(junit, std::regex(" time=\"[0-9.]+\""), "");
}

struct Corpus {
    const char* name;
    const char* folder;
};

const Corpus corpora[] = {
    {"SharedSuite", FX_SCORES_DIR},
    {"BundledScores", FX_BUNDLED_SCORES_DIR},
};

class ShippedPlugin : public ::testing::TestWithParam<Corpus> {};

TEST_P(ShippedPlugin, PassesEveryCaseAndReportsTheSameForAnyNumberOfJobs) {
    const std::string base = testing::TempDir() + "corpus_" + GetParam().name;
    const CorpusRun one =
        RunCorpus(FX_PLUGIN_PATH, GetParam().folder, "--jobs 1 --junit " + Quoted(base + "1.xml"));
    const CorpusRun many =
        RunCorpus(FX_PLUGIN_PATH, GetParam().folder, "--jobs 6 --junit " + Quoted(base + "6.xml"));
    EXPECT_EQ(one.status, 0) << one.output;
    ASSERT_FALSE(one.cases.empty()) << one.output;
    for (const Case& c : one.cases) EXPECT_EQ(c.outcome, "pass") << c.name << ": " << c.reason;
    const std::string junit = ReadFile(base + "1.xml");
    EXPECT_NE(junit.find("failures=\"0\""), std::string::npos) << junit;
    // One test case per score, selection and item.
    std::size_t testcases = 0;
    for (std::size_t at = 0; (at = junit.find("<testcase ", at)) != std::string::npos; ++at) ++testcases;
    EXPECT_EQ(testcases, one.cases.size());
    EXPECT_EQ(WithoutTimes(junit), WithoutTimes(ReadFile(base + "6.xml")));
    ASSERT_EQ(many.cases.size(), one.cases.size());
    for (std::size_t i = 0; i < one.cases.size(); ++i) {
        EXPECT_EQ(many.cases[i].name, one.cases[i].name);
        EXPECT_EQ(many.cases[i].changed, one.cases[i].changed) << one.cases[i].name;
    }
    std::remove((base + "1.xml").c_str());
    std::remove((base + "6.xml").c_str());
}

INSTANTIATE_TEST_SUITE_P(Scores, ShippedPlugin, ::testing::ValuesIn(corpora), RowName());

TEST(CorpusOptions, ReportAndJobsGoWithScores) {
    for (const char* options : {"--report x", "--jobs 2"}) {
        const ProgramRun run =
            RunProgram(FX_HOST_PATH, "validate --plugin " + Quoted(FX_PLUGIN_PATH) + " " + options);
        EXPECT_EQ(run.status, 2) << options << "\n" << run.output;
        EXPECT_NE(run.output.find("goes with --scores DIR"), std::string::npos) << run.output;
    }
    const ProgramRun missing = RunProgram(
        FX_HOST_PATH, "validate --plugin " + Quoted(FX_PLUGIN_PATH) + " --scores /nonexistent-folder");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("is not a folder"), std::string::npos) << missing.output;
}

}  // namespace
