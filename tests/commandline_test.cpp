// The fxhost command line as people call it: one row per way of calling it, run as a program in
// a folder of its own, with its exit status, the first line of standard error, what standard
// output holds and the files left behind (natively fxhost, on Windows FINALE.EXE under Wine).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/hostprocess.h"
#include "tests/testhost.h"

namespace {

namespace fs = std::filesystem;

// What a row needs beyond the program and the plug-in.
enum Needs {
    Nothing = 0,
    Scores = 1,  // a build that reads scores
    Posix = 2,   // a POSIX shell and file system: /dev/full, symbolic links
};

// A file in the row's folder before the run: its content, or with `link` a symbolic link to it.
struct Prepared {
    const char* name;
    const char* content;
    bool link = false;
};

const char score[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"><part-name>Flute</part-name>"
    "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
    "<time><beats>4</beats><beat-type>4</beat-type></time></attributes><note><pitch><step>C</step>"
    "<octave>5</octave></pitch><duration>4</duration><type>whole</type>"
    "<lyric><text>la</text></lyric></note></measure></part></score-partwise>\n";

struct CommandLineCase {
    const char* name;
    // {plugin} stands for --plugin and the plug-in, {dir} for the row's folder (with a separator).
    std::string arguments;
    int status;
    const char* error;                 // the start of the first line of standard error; "" when it is empty
    const char* output;                // what standard output holds somewhere; "" when it is not looked at
    std::set<std::string> files = {};  // the row's folder afterwards
    std::vector<Prepared> before = {};
    int needs = Nothing;
};

const std::string tooLong(200, '9');

const CommandLineCase commandLineCases[] = {
    // Standard output that cannot be written fails the command.
    {"DumpOnAFullDevice",
     "dump --measures 2 >/dev/full",
     1,
     "fxhost: cannot write standard output",
     "",
     {},
     {},
     Posix},
    {"InvokeOnAFullDevice",
     "invoke {plugin} --measures 2 >/dev/full",
     1,
     "fxhost: cannot write standard output",
     "",
     {},
     {},
     Posix},
    {"ItemsOnAFullDevice",
     "items {plugin} >/dev/full",
     1,
     "fxhost: cannot write standard output",
     "",
     {},
     {},
     Posix},
    {"ValidateOnAFullDevice",
     "validate {plugin} --check load >/dev/full",
     1,
     "fxhost: cannot write standard output",
     "",
     {},
     {},
     Posix},
    // No output overwrites the input or another output, however the path is written.
    {"OutIsTheScore",
     "space --score {dir}in.musicxml --out {dir}./in.musicxml",
     2,
     "fxhost: --out: ",
     "",
     {"in.musicxml"},
     {{"in.musicxml", score}},
     Scores},
    {"PictureIsTheOut",
     "space --measures 2 --out {dir}a.musicxml --picture {dir}../PictureIsTheOut/a.musicxml",
     2,
     "fxhost: --picture: ",
     "",
     {}},
    {"TraceIsThePlugin", "invoke {plugin} --measures 2 --trace {pluginfile}", 2, "fxhost: --trace: ", "", {}},
    {"PictureIsTheOutThroughALink",
     "space --measures 2 --out {dir}target.svg --picture {dir}link.svg",
     2,
     "fxhost: --picture: {dir}link.svg is the output of --out too",
     "",
     {"link.svg"},
     {{"link.svg", "target.svg", true}},
     Posix},
    {"DistinctOutputs",
     "space --measures 2 --out {dir}a.musicxml --picture {dir}a.svg",
     0,
     "",
     "measure 2: ",
     {"a.musicxml", "a.svg"}},
    // A generated document too large to hold is refused before any work.
    {"TooLargeADocument",
     "invoke {plugin} --measures 32767 --staves 256 --out {dir}big.musicxml",
     2,
     "fxhost: too large: 32767 measures × 256 staves",
     "",
     {}},
    {"TheLimitInTheUsage", "space --help", 0, "", "N × S at most 262144", {}},
    // Numbers are decimal; only the host's version code takes hexadecimal, after 0x.
    {"SelectIsDecimal",
     "space --measures 9 --select 010",
     2,
     "fxhost: --select: 010 is outside 1 to 9",
     "",
     {}},
    {"MeasuresIsDecimal", "space --measures 010 --select 10 --json", 0, "", "{\"measure\": 10, ", {}},
    {"EightIsANumber", "space --measures 9 --select 08-09", 0, "", "measure 9: ", {}},
    {"HostVersionInHex", "invoke {plugin} --measures 2 --host-version 0x1A000000", 0, "", "result: 1", {}},
    {"SeedIsNotHex", "validate {plugin} --seed 0x10", 2, "fxhost: --seed: not a number: 0x10", "", {}},
    // Help and version on standard output.
    {"Help", "--help", 0, "", "usage:", {}},
    {"HelpCommand", "help", 0, "", "  fxhost validate --plugin FILE", {}},
    {"InvokeHelp", "invoke --help", 0, "", "usage:\n  fxhost invoke ", {}},
    {"HelpOnACommand", "help dump", 0, "", "usage:\n  fxhost dump ", {}},
    {"Version", "--version", 0, "", "fxhost " FX_VERSION "\n", {}},
    {"VersionIsNotTheHostVersion",
     "invoke {plugin} --measures 2 --version 0x1A000000",
     2,
     "fxhost: unknown option --version",
     "",
     {}},
    // --option=value, and - for standard output.
    {"OptionEqualsValue", "space --measures=3 --select=2-3 --json", 0, "", "{\"measure\": 3, ", {}},
    {"ScoreOnStandardOutput", "space --measures 2 --out -", 0, "measure 1: width ", "<score-partwise", {}},
    {"PictureOnStandardOutput", "space --measures 2 --picture -", 0, "measure 1: width ", "<svg", {}},
    {"TraceOnStandardOutput",
     "invoke {plugin} --measures 2 --trace -",
     0,
     "result: 1",
     "FX_LoadEData 'SOMS' 1 0\n",
     {}},
    {"TwoOutputsOnStandardOutput",
     "space --measures 2 --out - --picture -",
     2,
     "fxhost: --picture: - is the output of --out too",
     "",
     {}},
    // An unknown check runs nothing.
    {"UnknownCheck",
     "validate {plugin} --check selection/nope",
     2,
     "fxhost: --check: there is no check selection/nope; the checks are load, exports, ",
     "",
     {}},
    // Options a command does not use, backwards positions, empty values, folders as scores,
    // values too long to quote whole.
    {"DumpTakesNoSelection",
     "dump --measures 2 --select 1",
     2,
     "fxhost: dump does not take --select",
     "",
     {}},
    {"DumpTakesNoPicture",
     "dump --measures 2 --picture {dir}p.svg",
     2,
     "fxhost: dump does not take --picture",
     "",
     {}},
    {"PositionsBackwards",
     "space --measures 2 --from 4000 --to 10",
     2,
     "fxhost: --from 4000 --to 10 runs backwards",
     "",
     {}},
    {"EmptyPlugin", "invoke --plugin \"\" --measures 2", 2, "fxhost: --plugin: the value is empty", "", {}},
    {"EmptyJunit", "validate {plugin} --junit \"\"", 2, "fxhost: --junit: the value is empty", "", {}},
    {"EmptyWithout",
     "invoke {plugin} --measures 2 --without \"\"",
     2,
     "fxhost: --without: the value is empty",
     "",
     {}},
    {"ScoreIsAFolder", "space --score {dir}", 1, "fxhost: --score: {dir} is a directory", "", {}, {}, Scores},
    {"LongValueIsCut",
     "space --measures " + tooLong,
     2,
     "fxhost: --measures: 99999999999999999999999999999999999999999999999999999999999999999999999999999999..."
     " is outside 1 to 32767\n",
     "",
     {}},
    // The reports as JSON.
    {"SpaceAsJson", "space --measures 2 --json", 0, "", "{\"measures\": [{\"measure\": 1, \"before\": ", {}},
    {"InvokeAsJson",
     "invoke {plugin} --measures 4 --select 2-3 --to 1024 --json",
     0,
     "",
     "{\"result\": 0, \"alerts\": [{\"caption\": \"Velk Measure Spacing Error\", \"text\": \"This plug-in "
     "doesn't support partial measure selections.\"}], \"measures\": [{\"measure\": 1, \"before\": ",
     {}},
    {"ItemsAsJson",
     "items {plugin} --json",
     0,
     "",
     "{\"items\": [{\"item\": 0, \"name\": \"Velk Measure Spacing\", \"description\": \"Applies note spacing "
     "without affecting the barlines.\", \"menu\": \"Measure Spacing\"}]}\n",
     {}},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder of the rows' files: short, since messages quote at most 80 characters of a path, and
// this process's own, so that two test runs at once keep apart.
fs::path RowsFolder() {
    struct Folder {
        fs::path path;
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
#ifdef _WIN32
    static const Folder folder{fs::path(testing::TempDir()) / "commandline"};
#else
    static const Folder folder{[] {
        char name[] = "/tmp/fxcl-XXXXXX";
        return fs::path(mkdtemp(name) ? name : "/tmp/fxcl");
    }()};
#endif
    return folder.path;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ExitsWithItsStatusMessageAndFiles) {
    const CommandLineCase& row = GetParam();
#ifdef _WIN32
    if (row.needs & Posix) GTEST_SKIP() << "needs a POSIX shell";
#endif
    if ((row.needs & Scores) && !FX_READS_SCORES) GTEST_SKIP() << "this build does not read scores";
    const fs::path folder = RowsFolder() / row.name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const Prepared& file : row.before) {
        if (file.link)
            fs::create_symlink(file.content, folder / file.name);
        else
            std::ofstream(folder / file.name, std::ios::binary) << file.content;
    }
    const auto placed = [&](const std::string& text) {
        std::string with = Replaced(text, "{dir}", NativePath((folder / "").string()));
        with = Replaced(with, "{pluginfile}", NativePath(FX_PLUGIN_PATH));
        return Replaced(with, "{plugin}", "--plugin \"" + NativePath(FX_PLUGIN_PATH) + "\"");
    };

    const ProgramRun run = RunProgramApart(FX_HOST_PATH, placed(row.arguments));
    EXPECT_EQ(run.status, row.status) << run.errors;
    const std::string firstError = run.errors.substr(0, run.errors.find('\n') + 1);
    const std::string error = placed(row.error);
    if (error.empty()) {
        EXPECT_EQ(run.errors, "");
    } else {
        EXPECT_EQ(firstError.substr(0, error.size()), error) << run.errors;
    }
    EXPECT_NE(run.output.find(row.output), std::string::npos) << run.output.substr(0, 2000);

    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, row.files);
    // The inputs are as they were.
    for (const Prepared& file : row.before)
        if (!file.link) {
            EXPECT_EQ(ReadFile(folder / file.name), file.content) << file.name;
        }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(commandLineCases), CaseName());

// The README's block under "## fxhost" is the usage as the program prints it.
TEST(Usage, IsTheReadmesBlock) {
    std::istringstream readme(ReadFile(FX_README));
    std::string block, line;
    while (std::getline(readme, line) && line != "## fxhost") continue;
    while (std::getline(readme, line) && line.empty()) continue;
    for (; readme && (line.empty() || line.rfind("    ", 0) == 0); std::getline(readme, line))
        block += (line.empty() ? line : line.substr(4)) + "\n";
    while (block.size() > 1 && block.compare(block.size() - 2, 2, "\n\n") == 0) block.pop_back();
    const ProgramRun run = RunProgramApart(FX_HOST_PATH, "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, block);
}

}  // namespace
