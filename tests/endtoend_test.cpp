// The shipped path: the built plug-in binary run by the substitute host's program, as a user
// runs it (natively fxhost and measurespacing.so, on Windows FINALE.EXE and measurespacing.fxt
// with real message boxes).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/hostprocess.h"
#include "tests/testhost.h"

namespace {

using HostRun = ProgramRun;

// The arguments travel as one string, so a caller puts its own quotes around a path that may hold
// spaces.
HostRun RunHost(const std::string& arguments) { return RunProgram(FX_HOST_PATH, arguments); }

const std::string plugin = "--plugin \"" + NativePath(FX_PLUGIN_PATH) + "\"";

// A file that cannot be opened gives an empty list, not an error.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The "measure M: width BEFORE -> AFTER" lines of a run, by measure.
std::map<int, std::pair<int, int>> Widths(const HostRun& run) {
    std::map<int, std::pair<int, int>> widths;
    for (const std::string& line : run.Lines()) {
        int measure, before, after;
        // Three conversions mean the line began as a width line, so "measure 4: width 600 -> 580"
        // stores {600, 580} under 4. Other lines of the run, such as "result: 1", convert fewer
        // and are passed over.
        if (std::sscanf(line.c_str(), "measure %d: width %d -> %d", &measure, &before, &after) == 3)
            widths[measure] = {before, after};
    }
    return widths;
}

TEST(EndToEnd, HostListsThePluginsMenuItem) {
    const HostRun run = RunHost("items " + plugin);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Has("  name: Velk Measure Spacing")) << run.output;
    EXPECT_TRUE(run.Has("  description: Applies note spacing without affecting the barlines."));
    EXPECT_TRUE(run.Has("  menu: Measure Spacing"));
}

TEST(EndToEnd, MeasureSpacingKeepsTheSelectedWidths) {
    const std::string trace = testing::TempDir() + "endtoend_trace.txt";
    // Three of ten measures are selected, so the counts below can tell work on the selection from
    // work on the whole document.
    const HostRun run = RunHost("invoke " + plugin + " --measures 10 --select 3-5 --trace \"" + trace + "\"");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Has("result: 1")) << run.output;

    const auto lines = ReadLines(trace);
    auto count = [&](const std::string& prefix) {
        // rfind with position 0 can match only at the start of the line, which makes it a test for
        // a prefix.
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // Ten loads are expected although three measures are selected: the count follows the
    // document's length, not the selection's.
    EXPECT_EQ(count("FX_LoadEData 'SOMS' "), 10);
    EXPECT_EQ(count("FX_ExecuteMenuItem 12106"), 1);
    std::vector<std::string> saves;
    // The copy keeps the order of the trace, so the comparison below checks at once which measures
    // were saved, that each was saved once, in ascending order, and that no other record was.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(saves),
                 [](const std::string& l) { return l.rfind("FX_SaveEData", 0) == 0; });
    EXPECT_EQ(saves, (std::vector<std::string>{"FX_SaveEData 'SOMS' 3 0", "FX_SaveEData 'SOMS' 4 0",
                                               "FX_SaveEData 'SOMS' 5 0"}));
    std::remove(trace.c_str());

    const auto invoked = Widths(run);
    // The same document and selection spaced without the plug-in serve as the control. Here the
    // widths of measures 3 to 5 must change, which shows that the equal widths of the plug-in's
    // run come from the plug-in and not from spacing that had nothing to move.
    const auto spaced = Widths(RunHost("space --measures 10 --select 3-5"));
    // Both maps must be full before the loop, because at() throws for a measure that is not there.
    ASSERT_EQ(invoked.size(), 10u);
    ASSERT_EQ(spaced.size(), 10u);
    for (int m = 3; m <= 5; ++m) {
        EXPECT_EQ(invoked.at(m).first, invoked.at(m).second) << "measure " << m;
        EXPECT_NE(spaced.at(m).first, spaced.at(m).second) << "measure " << m;
    }
}

TEST(EndToEnd, PartialSelectionIsRefusedWithTheAlert) {
    const std::string trace = testing::TempDir() + "endtoend_partial.txt";
    // The selection begins at position 0 of its first measure but ends at position 1024 of its
    // last, which is what makes it partial.
    const HostRun run = RunHost("invoke " + plugin +
                                " --measures 10 --select 3-5 --from 0 --to 1024 --trace \"" + trace + "\"");
    // The exit status tells whether the host could run the plug-in, and the result line carries
    // the plug-in's own answer. A refusal is therefore status 0 with result 0.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Has("result: 0")) << run.output;
    EXPECT_TRUE(run.Has(
        "alert: Velk Measure Spacing Error: This plug-in doesn't support partial measure selections."))
        << run.output;
    // No record may even be loaded, so the refusal has to come before the plug-in starts on the
    // measures.
    for (const std::string& line : ReadLines(trace))
        EXPECT_EQ(line.rfind("FX_LoadEData", 0), std::string::npos);
    std::remove(trace.c_str());
}

TEST(EndToEnd, WithheldServicesAreNotFoundByThePlugin) {
    const std::string trace = testing::TempDir() + "endtoend_without.txt";
    // The option takes the names of the services as one list, separated by a comma without a
    // space.
    const HostRun run =
        RunHost("invoke " + plugin +
                " --measures 5 --select 2-3 --without FX_ExecuteMenuItem,FX_GetCurrentEnigmaDocument"
                " --trace \"" +
                trace + "\"");
    ASSERT_EQ(run.status, 0) << run.output;
    // The plug-in must still report success and save both selected measures while it does without
    // the two services.
    EXPECT_TRUE(run.Has("result: 1")) << run.output;
    const auto lines = ReadLines(trace);
    for (const char* withheld : {"FX_ExecuteMenuItem", "FX_GetCurrentEnigmaDocument"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(withheld, 0) == 0; }),
                  0)
            << withheld;
    // std::count compares whole lines, unlike the prefix counts above, so each selected measure
    // must be saved exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "FX_SaveEData 'SOMS' 2 0"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "FX_SaveEData 'SOMS' 3 0"), 1);
    std::remove(trace.c_str());
}

TEST(EndToEnd, DumpShowsWhatTheFrameworkSees) {
    const HostRun run = RunHost("dump --measures 3 --staves 2");
    ASSERT_EQ(run.status, 0) << run.output;
    for (int m = 1; m <= 3; ++m)
        EXPECT_NE(run.output.find("{\"measure\": " + std::to_string(m) + ", \"number\": \"" +
                                  std::to_string(m) + "\""),
                  std::string::npos)
            << run.output;
    EXPECT_NE(run.output.find("\"fullName\": \"Staff 2\""), std::string::npos);  // the font tags trimmed
    EXPECT_NE(run.output.find("\"root\": \"C\""), std::string::npos);
    // An entry in the last measure of the last staff shows that the dump reaches the far corner of
    // the document.
    EXPECT_NE(run.output.find("{\"measure\": 3, \"staff\": 2, \"layer\": 0, \"position\": 0"),
              std::string::npos);
    EXPECT_NE(run.output.find("\"letter\": "), std::string::npos);
}

// Drops the "width" values of a dump: the one thing an export may lay out anew.
std::string WithoutWidths(std::string dump) {
    // Each pass cuts from the key up to the comma or brace that ends its value, so {"width": 600,
    // "x": 1} becomes {, "x": 1}. The result is no longer valid JSON, which does no harm because
    // both dumps are cut the same way and only compared as text.
    for (std::size_t at = dump.find("\"width\": "); at != std::string::npos;
         at = dump.find("\"width\": ", at + 1)) {
        const std::size_t end = dump.find_first_of(",}", at);
        dump.erase(at, end - at);
    }
    return dump;
}

// Every score of the shared test suite reads back from its own export as the same music.
TEST(EndToEnd, DumpOfAScoreEqualsTheDumpOfItsExport) {
    const std::string scores = FX_SCORES_DIR;
    const char* files[] = {"01a-Pitches-Pitches.xml",
                           "03b-Rhythm-Backup.xml",
                           "13a-KeySignatures.xml",
                           "23a-Tuplets.xml",
                           "31a-Directions.xml",
                           "32a-Notations.xml",
                           "43a-PianoStaff.xml",
                           "46d-PickupMeasure-ImplicitMeasures.xml",
                           "72a-TransposingInstruments.xml"};
    for (const char* file : files) {
        const std::string path = scores + "/" + file;
        // The skip returns from the whole test, not just from this file's turn in the loop.
        if (!std::ifstream(path)) GTEST_SKIP() << "no test scores at " << scores;
        const std::string exported = testing::TempDir() + "roundtrip.musicxml";
        const HostRun original = RunHost("dump --score \"" + NativePath(path) + "\"");
        // This is asked before the status is asserted, so that a build without a score reader
        // skips the test instead of failing it.
        if (original.output.find("not part of this build") != std::string::npos)
            GTEST_SKIP() << "this build does not read scores";
        ASSERT_EQ(original.status, 0) << file << ": " << original.output;
        ASSERT_EQ(
            RunHost("space --score \"" + NativePath(path) + "\" --select 1-1 --out \"" + exported + "\"")
                .status,
            0)
            << file;
        const HostRun again = RunHost("dump --score \"" + exported + "\"");
        ASSERT_EQ(again.status, 0) << file << ": " << again.output;
        // The skipped summary names the file read; the JSON must be the same.
        auto json = [](const std::string& output) { return output.substr(output.find('{')); };
        // Exporting goes through the space command, which may lay out measure 1 anew, so widths
        // are dropped from both sides and all else must match.
        EXPECT_EQ(WithoutWidths(json(original.output)), WithoutWidths(json(again.output))) << file;
        std::remove(exported.c_str());
    }
}

struct BadArguments {
    const char* name;
    const char* arguments;
    // A fragment that may stand anywhere in the output, so the text around it is free to change.
    const char* message;
};

// The UnknownService row names a plug-in "x" that is not meant to load: its message is expected
// only if the service name is checked before the plug-in is opened.
const BadArguments badArguments[] = {
    {"NoCommand", "", "no command given"},
    {"UnknownOption", "space --measures 3 --colour red", "unknown option --colour"},
    {"NoDocument", "space --select 1-2", "a document is needed"},
    {"MeasuresNotANumber", "space --measures ten", "--measures: not a number: ten"},
    {"TooManyMeasures", "space --measures 40000", "--measures: 40000 is outside 1 to 32767"},
    {"SelectionBackwards", "space --measures 5 --select 4-2", "--select: 4-2 runs backwards"},
    {"SelectionOutside", "space --measures 5 --select 2-9", "--select: 9 is outside 1 to 5"},
    {"MissingValue", "space --measures", "--measures needs a value"},
    {"UnknownService", "invoke --plugin x --measures 2 --without FX_Nothing",
     "the host has no service FX_Nothing"},
};

class CommandLine : public ::testing::TestWithParam<BadArguments> {};

TEST_P(CommandLine, RejectsBadArgumentsWithAClearMessage) {
    const HostRun run = RunHost(GetParam().arguments);
    // Status 2 stands for a command line that is refused. A well-formed command that fails while
    // running gives 1, as the unloadable plug-in below does.
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(badArguments), CaseName());

// "abcd...", as the plug-in with odd alerts writes its long texts.
std::string Letters(std::size_t length) {
    std::string text(length, ' ');
    // The alphabet repeats after 26 letters, so a length of 28 ends in "zab".
    for (std::size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
    return text;
}

// Alerts that are hard to record, each as both hosts record it (on Windows read from the real
// message box): the whole caption and text, on one line of the plain report, and in JSON.
struct OddAlert {
    const char* name;
    int measure;  // the first selected measure picks the alert
    // The whole line expected in the plain report, and below it the one object expected in the
    // JSON alerts array. Both are std::string because some rows build them with Letters.
    std::string line;
    std::string json;
};

const OddAlert oddAlerts[] = {
    {"TwoThousandCharacters", 1, "alert: Long: " + Letters(2000),
     "{\"caption\": \"Long\", \"text\": \"" + Letters(2000) + "\"}"},
    {"OneMebibyte", 2, "alert: Huge: " + Letters(std::size_t{1} << 20),
     "{\"caption\": \"Huge\", \"text\": \"" + Letters(std::size_t{1} << 20) + "\"}"},
    {"NullCaptionIsTitledError", 3, "alert: Error: no caption",
     "{\"caption\": \"Error\", \"text\": \"no caption\"}"},
    {"NullText", 4, "alert: No Text: ", "{\"caption\": \"No Text\", \"text\": \"\"}"},
    {"LineBreaksAndControlCharactersEscaped", 5,
     "alert: Line\\nBreak: two\\nlines\\r\\n\\ttabbed \\x1B escaped \\x7F deleted back\\\\slash",
     "{\"caption\": \"Line\\nBreak\", \"text\": \"two\\nlines\\u000d\\n\\ttabbed \\u001b escaped \x7F "
     "deleted "
     "back\\\\slash\"}"},
};

class OddAlerts : public ::testing::TestWithParam<OddAlert> {};

TEST_P(OddAlerts, AreRecordedWholeOnOneLine) {
    // The selection runs from the row's measure to 5, the last one, so each row from 1 to 5 gives
    // a valid range; row 5 selects 5-5.
    const std::string invoke = "invoke --plugin \"" + NativePath(FX_ALERTING_PLUGIN) +
                               "\" --measures 5 --select " + std::to_string(GetParam().measure) + "-5";
    const HostRun run = RunHost(invoke);
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    const std::vector<std::string> lines = run.Lines();
    ASSERT_GE(lines.size(), 2u) << run.output.substr(0, 2000);
    // The order of the report is fixed: the result, then the alerts, then the measures.
    EXPECT_EQ(lines[0], "result: 1");
    // Compared whole, shown in part: a failure must not print a mebibyte.
    EXPECT_EQ(lines[1].size(), GetParam().line.size());
    EXPECT_TRUE(lines[1] == GetParam().line) << lines[1].substr(0, 200);
    // A line break left unescaped in the alert would push the first measure's line further down
    // and fail here.
    EXPECT_EQ(lines.at(2).rfind("measure 1: ", 0), 0u) << "one line per alert";

    const HostRun json = RunHost(invoke + " --json");
    ASSERT_EQ(json.status, 0) << json.output.substr(0, 2000);
    // The brackets are part of the text searched for, so the alert must be the only one in the
    // array.
    EXPECT_NE(json.output.find("\"alerts\": [" + GetParam().json + "]"), std::string::npos)
        << json.output.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Cases, OddAlerts, ::testing::ValuesIn(oddAlerts), CaseName());

TEST(EndToEnd, UnloadablePluginIsAnError) {
    const HostRun run = RunHost("items --plugin no-such-plugin.bin");
    // The arguments themselves are well formed, so the failed load is reported with 1 and not with
    // the 2 of a bad command line.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot load no-such-plugin.bin"), std::string::npos) << run.output;
}

}  // namespace
