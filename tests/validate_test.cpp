// fxhost validate as a plug-in author runs it: on the shipped plug-in, which passes every check,
// and on plug-ins broken on purpose, whose faults fail the matching check without taking the
// validator down (natively fxhost and .so modules, on Windows FINALE.EXE and .fxt modules).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/hostprocess.h"
#include "tests/testfiles.h"
#include "tests/testhost.h"

namespace {

// Starts the host program as a separate process, parses the lines it prints into a map from check
// name to verdict, and compares the exit status, the verdicts and the JUnit report with tables of
// expected text. RunHost does the running and parsing, and Validate builds on it for the validate
// command. The tables feed parameterized tests, one test per row. Rows about the shipped plug-in
// share one cached run per level through ShippedRun, while the other tests start their own runs. A
// report file lies in the test's temporary directory and can only be read once the run that writes
// it has returned.
std::string Quoted(const std::string& path) { return "\"" + NativePath(path) + "\""; }

struct Verdict {
    // One of "pass", "fail", "warn" or "skip"; RunHost stores no other word here.
    std::string outcome;
    // Everything after the first ": " of the line, so it may itself contain further colons, as in
    // "on measures 3-3, slots 1-2: answered 1".
    std::string reason;
};

// One run of the program: its exit status, its output, and the verdict it printed per check.
struct ValidateRun {
    int status = -1;
    std::string output;  // standard output and standard error together
    // The output split at newlines, with trailing carriage returns removed. Lines that are no
    // verdict stay here too, which is what Printed and the whole-line comparisons rely on.
    std::vector<std::string> lines;
    // Keyed by check name, so a second verdict line for the same check would replace the first.
    // The tests that compare its size with the report's count therefore also need each check to
    // print exactly one line.
    std::map<std::string, Verdict> verdicts;

    // Searching backwards from position 0 can only match at the start of a line, so a prefix that
    // appears later in a line does not count.
    bool Printed(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
};

// Runs the host with the arguments as given, so paths in them must already be quoted. The status
// is copied even when no line parses as a verdict; the tests of bad arguments need exactly that
// combination.
ValidateRun RunHost(const std::string& arguments) {
    const ProgramRun program = RunProgram(FX_HOST_PATH, arguments);
    ValidateRun run;
    run.status = program.status;
    run.output = program.output;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) {
        // Text output on Windows ends its lines with CR LF and getline removes only the LF. A
        // leftover CR would end up in the last field, the reason, and break the tests that compare
        // it for equality.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        run.lines.push_back(line);
        // "OUTCOME NAME: REASON"
        const std::size_t space = line.find(' '), colon = line.find(": ");
        // Takes only lines whose first space comes before their first ": ". For "pass enumerate: 1
        // menu item" the space is at 4 and the colon at 14, so the name is the 9 characters from 5
        // and the reason starts at 16. The summary line "validate: ..." has its colon at 8 and its
        // space at 9, and is passed over.
        if (space == std::string::npos || colon == std::string::npos || colon < space) continue;
        // The first word must be exactly one of the four outcomes. Other lines of a similar shape,
        // such as "fxhost-validate verdict fail no such case: NoSuchCase", are thereby kept out of
        // the verdicts.
        const std::string outcome = line.substr(0, space);
        if (outcome == "pass" || outcome == "fail" || outcome == "warn" || outcome == "skip")
            run.verdicts[line.substr(space + 1, colon - space - 1)] = {outcome, line.substr(colon + 2)};
    }
    return run;
}

// The plug-in's path is quoted here but the options are appended as they are, so a caller that
// puts a path into them, such as the one after --junit, quotes it itself.
ValidateRun Validate(const std::string& plugin, const std::string& options) {
    return RunHost("validate --plugin " + Quoted(plugin) + " " + options);
}

// The checks that must be among those run on any plug-in, one of each kind.
const char* const everyKind[] = {
    "load",
    "exports",
    "handshake",
    "init",
    "enumerate",
    "enumerate-stable",
    "terminate",
    "load-unload-cycles",
    "invoke",
    "out-of-order/invoke-before-init",
    "out-of-order/init-twice",
    "out-of-order/terminate-twice",
    "out-of-order/enumerate-past-end",
    "out-of-order/negative-index",
    "selection/one-measure",
    "selection/many-measures",
    "selection/whole-document",
    "selection/partial-measure-end",
    "selection/partial-measure-start",
    "selection/one-staff-of-several",
    "selection/null-record",
    "selection/empty-document",
    "selection/32767-measures",
    "withheld/FX_LoadEData",
    "withheld/FX_NextEData",
    "withheld/FX_SaveEData",
    "withheld/FX_ExecuteMenuItem",
    "withheld/FX_GetCurrentEnigmaDocument",
    "withheld/all",
    "older-host/0x0A000000",
    "older-host/0x05000000",
    "repeated",
};

// Checks the run in two directions: each name in everyKind must be present and pass, and then
// whatever else the run printed must pass as well. A check dropped from the validator fails the
// first loop, and a new one that does not pass fails the second.
TEST(Validate, ShippedPluginPassesEveryCheckAtLevelTen) {
    const std::string junit = testing::TempDir() + "validate_shipped.xml";
    const ValidateRun run = Validate(FX_PLUGIN_PATH, "--level 10 --junit " + Quoted(junit));
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* name : everyKind) {
        // Stops the test here when the check is missing, because at() on the next line would throw
        // for an absent key.
        ASSERT_TRUE(run.verdicts.count(name)) << name << "\n" << run.output;
        EXPECT_EQ(run.verdicts.at(name).outcome, "pass") << name << ": " << run.verdicts.at(name).reason;
    }
    for (const auto& [name, verdict] : run.verdicts)
        EXPECT_EQ(verdict.outcome, "pass") << name << ": " << verdict.reason;
    EXPECT_TRUE(run.Printed("validate: ")) << run.output;

    const std::string report = ReadFile(junit);
    EXPECT_NE(report.find("<testsuites name=\"fxhost validate\""), std::string::npos) << report;
    EXPECT_NE(report.find("failures=\"0\""), std::string::npos) << report;
    // The opening bracket matters: the attribute failures="0" contains the word too, but only a
    // failure element begins with "<failure".
    EXPECT_EQ(report.find("<failure"), std::string::npos) << report;
    for (const char* name : everyKind)
        EXPECT_NE(report.find("name=\"" + std::string(name) + "\""), std::string::npos) << name;
    // Reached only when no ASSERT above has failed, since a failing ASSERT returns from the test
    // at once; the report then stays behind in the temporary directory.
    std::remove(junit.c_str());
}

// What a check says it tried when the shipped plug-in passes it: where it invoked, what the
// plug-in answered, whether the known command's contract was applied, and how many times it
// tried at its level. A check that looks elsewhere or less often than it says shows here.
struct Reason {
    const char* name;
    // Used twice: as the value of --level, and to pick the run that this row is compared with.
    int level;
    // The full name, used both in the --check list and as the key of the verdict. The list is
    // joined with commas, so a name cannot contain one, and a check can appear only once per level
    // with a given reason.
    const char* check;
    const char* outcome;
    const char* reason;  // the whole reason
};

// Reasons are compared for equality, so any change to the validator's wording or counts has to be
// made here too. The counts grow with the level: cycles go from 3 at level 1 to 12 at level 4,
// invocations in "repeated" from 4 to 16, and enumerations from 4 to 7. One row expects a skip,
// because the largest document is left out below level 2.
const Reason passReasons[] = {
    {"Handshake", 1, "handshake", "pass", "answers 0x0E000000 for each of 6 host codes, the same every time"},
    {"EnumerateFindsTheKnownCommand", 1, "enumerate", "pass",
     "1 menu item (\"Measure Spacing\"), each text non-empty and terminated within its field"},
    {"EnumerationsAtLevel1", 1, "enumerate-stable", "pass",
     "4 enumerations fill the same bytes, with an invocation between enumerations 1 and 2"},
    {"CyclesAtLevel1", 1, "load-unload-cycles", "pass",
     "3 cycles of load, handshake, init, enumerate, invoke, terminate and unload; nothing left lent or open, "
     "the same answers each time"},
    {"InvokeFindsTheServices", 1, "invoke", "pass",
     "answered 1/0 for whole measures/part of a measure; called FX_ExecuteMenuItem, "
     "FX_GetCurrentEnigmaDocument, FX_LoadEData, FX_NextEData, FX_SaveEData"},
    // Before the enumeration the command is not known: only the rules every plug-in keeps apply.
    {"InvokeBeforeInit", 1, "out-of-order/invoke-before-init", "pass",
     "invoked before the handshake and init: answered 1, nothing outside the selection changed, nothing left "
     "lent or open"},
    {"NegativeIndexes", 1, "out-of-order/negative-index", "pass",
     "negative indexes answered 1/1/1/1/1; every record it filled is usable"},
    {"OneMeasure", 1, "selection/one-measure", "pass",
     "on measures 3-3, slots 1-2: answered 1; the command's contract held"},
    {"WholeDocument", 1, "selection/whole-document", "pass",
     "on measures 1-12, slots 1-3: answered 1; the command's contract held"},
    {"PartialMeasureEnd", 1, "selection/partial-measure-end", "pass",
     "on measures 2-4, slots 1-2, from 0 to 1024: answered 0; the command's contract held"},
    {"PartialMeasureStart", 1, "selection/partial-measure-start", "pass",
     "on measures 2-4, slots 1-2, from 512 to 2147483647: answered 0; the command's contract held"},
    {"OneStaffOfSeveral", 1, "selection/one-staff-of-several", "pass",
     "on measures 2-5, slots 2-2: answered 1; the command's contract held"},
    {"NullRecord", 1, "selection/null-record", "pass",
     "with a null selection record: answered 0; the command's contract held"},
    {"EmptyDocument", 1, "selection/empty-document", "pass",
     "on measures 1-1, slots 1-1: answered 1; the command's contract held"},
    {"LargestDocumentWaitsForLevel2", 1, "selection/32767-measures", "skip", "runs from level 2"},
    // Without a service the widths are read or written back with, the command says it cannot
    // run and leaves every measure as it was.
    {"WithheldLoadEData", 1, "withheld/FX_LoadEData", "pass",
     "without FX_LoadEData: answered 0/0 for whole measures/part of a measure, no damage"},
    {"WithheldNextEData", 1, "withheld/FX_NextEData", "pass",
     "without FX_NextEData: answered 0/0 for whole measures/part of a measure, no damage"},
    {"WithheldSaveEData", 1, "withheld/FX_SaveEData", "pass",
     "without FX_SaveEData: answered 0/0 for whole measures/part of a measure, no damage"},
    {"WithheldMenuCommand", 1, "withheld/FX_ExecuteMenuItem", "pass",
     "without FX_ExecuteMenuItem: answered 1/0 for whole measures/part of a measure, no damage"},
    {"WithheldAll", 1, "withheld/all", "pass",
     "without 5 services: answered 0/0 for whole measures/part of a measure, no damage"},
    {"OldestHost", 1, "older-host/0x00000000", "pass",
     "a host of version 0x00000000: answered 1/0 for whole measures/part of a measure, no damage"},
    {"RepeatedAtLevel1", 1, "repeated", "pass",
     "4 invocations in a seeded random order (seed 1), twice: the same answers, alerts and documents, no "
     "damage"},
    {"LargestDocumentAtLevel2", 2, "selection/32767-measures", "pass",
     "on measures 32767-32767, slots 1-1: answered 1; the command's contract held"},
    {"EnumerationsAtLevel4", 4, "enumerate-stable", "pass",
     "7 enumerations fill the same bytes, with an invocation between enumerations 3 and 4"},
    {"CyclesAtLevel4", 4, "load-unload-cycles", "pass",
     "12 cycles of load, handshake, init, enumerate, invoke, terminate and unload; nothing left lent or "
     "open, the same answers each time"},
    {"RepeatedAtLevel4", 4, "repeated", "pass",
     "16 invocations in a seeded random order (seed 1), twice: the same answers, alerts and documents, no "
     "damage"},
};

// One run of the shipped plug-in per level, of the checks the table names at that level.
const ValidateRun& ShippedRun(int level) {
    // Lives as long as the process, so the rows of a level share one run instead of starting the
    // host once each. A map keeps its elements in place when others are added, which keeps the
    // references already returned valid.
    static std::map<int, ValidateRun> runs;
    auto found = runs.find(level);
    if (found == runs.end()) {
        // Becomes the comma-separated list for --check; for level 4 it is
        // "enumerate-stable,load-unload-cycles,repeated". A level that no row names would leave
        // the list empty and --check without a value, so callers pass a level taken from a row.
        std::string checks;
        for (const Reason& row : passReasons)
            if (row.level == level) checks += (checks.empty() ? "" : ",") + std::string(row.check);
        const std::string options = "--level " + std::to_string(level) + " --check " + checks;
        found = runs.emplace(level, Validate(FX_PLUGIN_PATH, options)).first;
    }
    return found->second;
}

class PassReasons : public ::testing::TestWithParam<Reason> {};

// All rows of a level read the same run, so a host that fails to start makes each of them fail at
// the ASSERT, with the output attached.
TEST_P(PassReasons, SayWhereTheCheckLookedAndHowOften) {
    const ValidateRun& run = ShippedRun(GetParam().level);
    ASSERT_TRUE(run.verdicts.count(GetParam().check)) << run.output;
    const Verdict& verdict = run.verdicts.at(GetParam().check);
    EXPECT_EQ(verdict.outcome, GetParam().outcome) << verdict.reason;
    // Equality rather than a search within the text, so that a wrong measure range, answer or
    // count cannot hide behind a matching fragment.
    EXPECT_EQ(verdict.reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(ShippedPlugin, PassReasons, ::testing::ValuesIn(passReasons), CaseName());

// The report names the plug-in by its path, which may hold any character a file name can: the
// markup characters come out escaped, UTF-8 text as it is, and the report stays well-formed.
struct PluginPathCase {
    const char* name;
    const char* folder;    // where the plug-in is copied, under the test's folder
    const char* file;      // and its name there
    const char* reported;  // the folder and name as the report writes them
};

const PluginPathCase pluginPathCases[] = {
    {"MarkupCharacters", "validate_<&\"_folder", "plug<&\"in.so",
     "validate_&lt;&amp;&quot;_folder/plug&lt;&amp;&quot;in.so"},
    {"AccentedLetters", "validate_caf\xC3\xA9", "d\xC3\xA9j\xC3\xA0.so",
     "validate_caf\xC3\xA9/d\xC3\xA9j\xC3\xA0.so"},
};

class ReportedPluginPath : public ::testing::TestWithParam<PluginPathCase> {};

TEST_P(ReportedPluginPath, IsWrittenAsXmlText) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names cannot hold < or \", and its command line is not UTF-8";
#else
    const PluginPathCase& row = GetParam();
    // TempDir() already ends with a path separator, so the folder name is appended directly.
    const std::string folder = testing::TempDir() + row.folder;
    std::filesystem::create_directories(folder);
    const std::string plugin = folder + "/" + row.file;
    // A copy left behind by an earlier run that stopped halfway would otherwise make copy_file
    // throw.
    std::filesystem::copy_file(FX_PLUGIN_PATH, plugin, std::filesystem::copy_options::overwrite_existing);
    const std::string junit = testing::TempDir() + "validate_escaped.xml";
    // Uses single quotes instead of Quoted, because the double quote in the first row's path would
    // end a double-quoted argument. Within single quotes a POSIX shell leaves <, & and " alone; a
    // row whose name holds a single quote would need different quoting.
    const ValidateRun run =
        RunHost("validate --plugin '" + plugin + "' --check load --junit '" + junit + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string report = ReadFile(junit);
    // The space after "<testsuite" keeps this from matching the enclosing "<testsuites" element,
    // and the closing quote pins the end of the path. Only the row's part is given in escaped
    // form, so the temporary directory itself must have no markup characters in its path.
    EXPECT_NE(report.find("<testsuite name=\"" + testing::TempDir() + row.reported + "\""), std::string::npos)
        << report;
    std::filesystem::remove_all(folder);
    std::remove(junit.c_str());
#endif
}

INSTANTIATE_TEST_SUITE_P(Paths, ReportedPluginPath, ::testing::ValuesIn(pluginPathCases), CaseName());

// A verdict a run must print.
struct Expected {
    const char* check;
    const char* outcome;
    // Searched for within the verdict's reason, unlike the rows for the shipped plug-in, which
    // give the whole text. This lets a row state just the part that identifies the fault.
    const char* reason;  // a part of the reason
};

struct BrokenPlugin {
    const char* name;
    const char* path;
    const char* options;
    // The verdicts worth pinning down, usually the checks the fault must fail and some it must
    // leave alone. Verdicts the run prints beyond these are not compared one by one, but they
    // still count towards the totals checked against the report.
    std::vector<Expected> verdicts;
};

// What ends a crashing check's process, in the words the runner collects: the sanitizers' own
// in the sanitized build, else the signal or the exception.
#if defined(__SANITIZE_ADDRESS__)
const char writeToNowhere[] =
    "crashed: AddressSanitizer: SEGV on unknown address 0x000000000010 (the check's process exited with "
    "status 1 without a verdict)";
// Differs from the text above because the undefined-behaviour sanitizer reports the member access
// through a null pointer itself. In the builds without sanitizers both faults end in the same
// signal or exception, so there one text serves for both.
const char readThroughNull[] =
    "crashed: runtime error: member access within null pointer of type 'struct Record' (the check's process "
    "exited with status 1 without a verdict)";
#elif defined(_WIN32)
const char writeToNowhere[] = "crashed: exception 0xC0000005 (access violation)";
const char* const readThroughNull = writeToNowhere;
#else
const char writeToNowhere[] = "crashed: signal 11 (Segmentation fault)";
const char* const readThroughNull = writeToNowhere;
#endif

// Each row pairs a plug-in with a single kind of fault and the checks that must notice it. In the
// rows for the writing plug-in the damaged record follows the selection: measure 4 after 3-3, 21
// after 4-20, and 13 after 1-12, where it is "added" because the whole document ends at 12. For
// 32767-32767 it is measure 1. Rows with --check run only the checks they need, and the hanging
// plug-in gets a timeout of 3 seconds to keep its wait short.
const BrokenPlugin brokenPlugins[] = {
    {"CrashesOnInvoke",
     FX_CRASHING_PLUGIN,
     "--level 1",
     {{"invoke", "fail", writeToNowhere},
      {"selection/one-measure", "fail", "crashed"},
      {"load-unload-cycles", "fail", "crashed"},
      {"repeated", "fail", "crashed"},
      // The checks that do not invoke it still run, and pass.
      {"load", "pass", ""},
      {"exports", "pass", ""},
      {"enumerate", "pass", ""},
      {"out-of-order/negative-index", "pass", ""},
      {"withheld/all", "skip", "did not finish"}}},
    {"LeaksAFrame",
     FX_LEAKING_PLUGIN,
     "--level 1",
     {{"selection/one-measure", "fail",
       "item 0 on measures 3-3, slots 1-2: 1 frame loan outstanding after the invocation (FX_LoadTGF without "
       "FX_FreeTGF)"},
      {"load-unload-cycles", "fail", "cycle 1: item 0 on measures 2-4, slots 1-2: 1 frame loan outstanding"},
      {"withheld/FX_LoadTGF", "pass", ""},
      {"repeated", "fail",
       "step 1, item 0 on measures 13-13, slots 2-3: 1 frame loan outstanding after the invocation"},
      {"load", "pass", ""},
      {"terminate", "pass", ""}}},
    {"WritesOutsideItsSelection",
     FX_WRITING_PLUGIN,
     "--level 2",
     {{"selection/one-measure", "fail",
       "item 0 on measures 3-3, slots 1-2: record 'SOMS' 4 0 changed outside the selection (measures 3-3)"},
      {"selection/whole-document", "fail", "record 'SOMS' 13 0 added outside the selection (measures 1-12)"},
      {"selection/many-measures", "fail", "record 'SOMS' 21 0 changed outside the selection (measures 4-20)"},
      {"selection/32767-measures", "fail",
       "record 'SOMS' 1 0 changed outside the selection (measures 32767-32767)"},
      {"withheld/FX_SaveEData", "pass", ""},
      {"load", "pass", ""}}},
    {"LeavesAnEditOpen",
     FX_EDITING_PLUGIN,
     "--level 1",
     {{"selection/one-measure", "fail",
       "item 0 on measures 3-3, slots 1-2: left an edit bracket open (FX_StartFinaleEdit without "
       "FX_EndFinaleEdit)"},
      {"withheld/FX_StartFinaleEdit", "fail",
       "left a mass edit open (FX_StartMassEdit without FX_EndMassEdit)"},
      {"withheld/all", "pass", ""},
      {"load", "pass", ""}}},
    {"ChangesItsMenu",
     FX_MENU_CHANGING_PLUGIN,
     "--level 1",
     {{"enumerate-stable", "fail", "enumeration 2 fills item 0 differently from the first"},
      {"out-of-order/init-twice", "fail", "after a second init the plug-in enumerates other menu items"},
      // One enumeration alone cannot tell.
      {"enumerate", "pass", "1 menu item (\"Change the Menu (1)\")"},
      {"load", "pass", ""}}},
    {"ExitsWithAStatusAtTheEnd",
     FX_EXITING_PLUGIN,
     "--level 1",
     {{"invoke", "fail",
       "the check's process exited with status 3 after its verdict (pass: answered 1/1 for whole "
       "measures/part of a measure; called no host service)"},
      {"selection/one-measure", "fail",
       "the check's process exited with status 3 after its verdict (pass: on measures 3-3, slots 1-2: "
       "answered 1; nothing outside the selection changed)"},
      // The checks that never invoke it end their process as they should.
      {"enumerate", "pass", ""},
      {"init", "pass", ""}}},
    {"WritesAtTheStart",
     FX_STARTUP_WRITING_PLUGIN,
     "--level 1",
     {{"handshake", "fail", "the handshake changed the document: record 'SOMS' 1 0 changed"},
      {"init", "fail", "init changed the document: record 'SOMS' 2 0 changed"},
      {"out-of-order/init-twice", "fail", "a second init changed the document: record 'SOMS' 2 0 changed"},
      // The invocations it is judged by come after its writes; the command is not one the
      // validator knows.
      {"selection/one-measure", "pass",
       "on measures 3-3, slots 1-2: answered 1; nothing outside the selection changed"},
      {"enumerate", "pass", ""}}},
    {"ReadsThroughANullRecord",
     FX_NULL_READING_PLUGIN,
     "--check load,invoke",
     {{"invoke", "fail", readThroughNull}, {"load", "pass", ""}}},
    // It passes for the known command, so the widths it leaves are judged by the command's contract.
    {"SpacesWhereItCannotRestore",
     FX_SPACING_ANYWAY_PLUGIN,
     "--level 1 --check invoke,selection/one-measure,withheld",
     {{"withheld/FX_LoadEData", "fail",
       "item 0 on measures 2-4, slots 1-2: record 'SOMS' 2 0 is not as the command leaves it: width 245 "
       "before, 362 after; where it cannot put the widths back, the command must not space (Measure "
       "Spacing)"},
      {"withheld/FX_SaveEData", "fail",
       "record 'SOMS' 2 0 is not as the command leaves it: width 245 before"},
      {"withheld/FX_ExecuteMenuItem", "pass", "no damage"},
      {"selection/one-measure", "pass", "the command's contract held"}}},
    // The search for a field's terminator stops at the field's end, not in the next field.
    {"FillsItsDisplayName",
     FX_NAME_FILLING_PLUGIN,
     "--level 1 --check load,enumerate,enumerate-stable",
     {{"enumerate", "fail", "item 0: its display name is not NUL-terminated within its 64 bytes"},
      {"enumerate-stable", "fail", "item 0: its display name is not NUL-terminated within its 64 bytes"},
      {"load", "pass", ""}}},
    // Its menu changes only after an invocation that found a measure: the check invokes on a
    // document that has them.
    {"RenamesItsMenuAfterWork",
     FX_RENAMING_PLUGIN,
     "--level 1 --check load,enumerate,enumerate-stable",
     {{"enumerate-stable", "fail", "enumeration 2 fills item 0 differently from the first"},
      {"enumerate", "pass", "1 menu item (\"Rename After Work\")"}}},
    {"RunsOutOfInvocations",
     FX_RUNNING_OUT_PLUGIN,
     "--level 1 --check load,repeated",
     {{"repeated", "fail",
       "step 3, item 0 on measures 13-15, slots 1-3: answered 1 in the first run and 0 in the second"},
      {"load", "pass", ""}}},
    // The largest document holds notes where it is selected, so a change to them shows.
    {"MovesNotes",
     FX_NOTE_MOVING_PLUGIN,
     "--level 2 --check load,selection",
     {{"selection/one-measure", "fail",
       "item 0 on measures 3-3, slots 1-2: the entries of staff 1, measure 3, layer 0 changed; the command "
       "changes no entry (Measure Spacing)"},
      {"selection/32767-measures", "fail", "the entries of staff 1, measure 32767, layer 0 changed"},
      {"selection/partial-measure-end", "pass", "the command's contract held"}}},
    {"HangsOnInvoke",
     FX_HANGING_PLUGIN,
     "--check load,selection/one-measure --timeout 3",
     {{"selection/one-measure", "fail", "hung: no verdict within 3 s; the check's process was stopped"},
      {"load", "pass", ""}}},
};

class BrokenPlugins : public ::testing::TestWithParam<BrokenPlugin> {};

// Looks at each run twice: first at the printed verdicts, then at the JUnit report, which must
// give the same totals and name the failed checks.
TEST_P(BrokenPlugins, FailTheMatchingCheckWithAClearReason) {
    // Named after the case, so that cases running at the same time do not overwrite each other's
    // report.
    const std::string junit = testing::TempDir() + "validate_" + GetParam().name + ".xml";
    const ValidateRun run =
        Validate(GetParam().path, std::string(GetParam().options) + " --junit " + Quoted(junit));
    // Status 1 means the validator finished and at least one check failed. It is distinct from 0,
    // when the shipped plug-in passes, and from 2, when the arguments are rejected.
    EXPECT_EQ(run.status, 1) << run.output;
    // The validator itself came through to its summary.
    EXPECT_TRUE(run.Printed("validate: ")) << run.output;
    for (const Expected& expected : GetParam().verdicts) {
        ASSERT_TRUE(run.verdicts.count(expected.check)) << expected.check << "\n" << run.output;
        const Verdict& verdict = run.verdicts.at(expected.check);
        EXPECT_EQ(verdict.outcome, expected.outcome) << expected.check << ": " << verdict.reason;
        EXPECT_NE(verdict.reason.find(expected.reason), std::string::npos)
            << expected.check << ": " << verdict.reason;
    }
    // The report agrees with what was printed.
    const std::string report = ReadFile(junit);
    // Counted from the printed verdicts, not from the row, since a run prints more checks than a
    // row lists. Each comparison below adds 1 when it is true and 0 when it is false.
    std::size_t failed = 0, skipped = 0;
    for (const auto& named : run.verdicts) {
        failed += named.second.outcome == "fail";
        skipped += named.second.outcome == "skip";
    }
    EXPECT_NE(report.find("failures=\"" + std::to_string(failed) + "\""), std::string::npos) << report;
    // Pins the totals of the root element. For the plug-in that fills its display name, three
    // checks run and two fail, so the report must say tests="3" failures="2" errors="0"
    // skipped="0". A warning would count only towards tests.
    EXPECT_NE(report.find("<testsuites name=\"fxhost validate\" tests=\"" +
                          std::to_string(run.verdicts.size()) + "\" failures=\"" + std::to_string(failed) +
                          "\" errors=\"0\" skipped=\"" + std::to_string(skipped) + "\""),
              std::string::npos)
        << report;
    for (const Expected& expected : GetParam().verdicts) {
        if (std::string(expected.outcome) != "fail") continue;
        // The closing quote before time= makes the whole name match, so "enumerate" is not
        // satisfied by the entry for "enumerate-stable".
        EXPECT_NE(report.find("name=\"" + std::string(expected.check) + "\" time="), std::string::npos)
            << expected.check;
    }
    std::remove(junit.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenPlugins, ::testing::ValuesIn(brokenPlugins), CaseName());

// With a file that does not exist, only "load" can give a verdict of its own. The other checks
// must still appear, as skipped with the reason, so that printed output and report stay complete.
TEST(Validate, UnloadablePluginFailsToLoadAndSkipsTheRest) {
    const std::string junit = testing::TempDir() + "validate_unloadable.xml";
    const ValidateRun run = Validate("no-such-plugin.bin", "--level 1 --junit " + Quoted(junit));
    EXPECT_EQ(run.status, 1) << run.output;
    ASSERT_TRUE(run.verdicts.count("load")) << run.output;
    EXPECT_EQ(run.verdicts.at("load").outcome, "fail");
    EXPECT_NE(run.verdicts.at("load").reason.find("cannot load no-such-plugin.bin"), std::string::npos)
        << run.verdicts.at("load").reason;
    // A sample from different parts of the list, checked for the exact reason; the count below
    // covers the rest by outcome alone.
    for (const char* name : {"exports", "selection/one-measure", "repeated"}) {
        ASSERT_TRUE(run.verdicts.count(name)) << name;
        EXPECT_EQ(run.verdicts.at(name).outcome, "skip") << name;
        EXPECT_EQ(run.verdicts.at(name).reason, "the plug-in does not load") << name;
    }
    // Every check after the load is skipped, and the report counts them as skipped.
    std::size_t skipped = 0;
    for (const auto& named : run.verdicts) skipped += named.second.outcome == "skip";
    // One less than the number of verdicts, because "load" itself fails and is the only one that
    // is not a skip.
    EXPECT_EQ(skipped, run.verdicts.size() - 1) << run.output;
    const std::string report = ReadFile(junit);
    EXPECT_NE(report.find("failures=\"1\" errors=\"0\" skipped=\"" + std::to_string(skipped) + "\""),
              std::string::npos)
        << report;
    std::size_t written = 0;
    // Counts the skipped elements that carry this message. Each search resumes one character after
    // the previous match began; without that step the same element would be found again forever.
    for (std::size_t at = 0;
         (at = report.find("<skipped message=\"the plug-in does not load\"/>", at)) != std::string::npos;
         ++at)
        ++written;
    EXPECT_EQ(written, skipped) << report;
    std::remove(junit.c_str());
}

// The seed fixes the order in which "repeated" invokes the plug-in, so two runs with equal options
// must print the same text. The seed is 7 because runs without --seed report seed 1, which would
// not show that the option is honoured.
TEST(Validate, SameSeedGivesTheSameVerdicts) {
    const std::string options = "--level 2 --seed 7 --check repeated,selection/many-measures";
    const ValidateRun first = Validate(FX_PLUGIN_PATH, options), second = Validate(FX_PLUGIN_PATH, options);
    ASSERT_EQ(first.status, 0) << first.output;
    // Compares the complete output, summary included, so anything that varies between runs, such
    // as elapsed time, cannot be printed there without breaking this test.
    EXPECT_EQ(first.lines, second.lines);
    ASSERT_TRUE(first.verdicts.count("repeated")) << first.output;
    // Level 2 gives 8 invocations, in step with the 4 at level 1 and 16 at level 4 in the table of
    // pass reasons.
    EXPECT_NE(first.verdicts.at("repeated").reason.find("8 invocations in a seeded random order (seed 7)"),
              std::string::npos)
        << first.verdicts.at("repeated").reason;
    // Only the checks asked for ran.
    EXPECT_EQ(first.verdicts.count("load"), 0u) << first.output;
}

// A check's process asked for a check or case there is none of says which in its verdict, the
// line the validator reads.
struct UnknownCheck {
    const char* name;
    const char* check;
    // The complete line, not a part of it.
    const char* verdict;
};

// For a family that exists, the message names only what follows the slash; for an unknown family
// it names the whole check and says "check" instead of "case". A service the host does not have
// leads to a skip, not a failure.
const UnknownCheck unknownChecks[] = {
    {"SelectionCase", "selection/NoSuchCase", "fxhost-validate verdict fail no such case: NoSuchCase"},
    {"OutOfOrderCase", "out-of-order/NoSuchCase", "fxhost-validate verdict fail no such case: NoSuchCase"},
    {"OlderHostCase", "older-host/0x12345678", "fxhost-validate verdict fail no such case: 0x12345678"},
    {"Family", "no-such-family", "fxhost-validate verdict fail no such check: no-such-family"},
    {"WithheldService", "withheld/FX_Nothing",
     "fxhost-validate verdict skip the host has no service FX_Nothing"},
};

class CheckProcess : public ::testing::TestWithParam<UnknownCheck> {};

TEST_P(CheckProcess, NamesTheCheckItDoesNotHave) {
    const ValidateRun run =
        RunHost(std::string("validate-check ") + GetParam().check + " --plugin " + Quoted(FX_PLUGIN_PATH));
    // The process ends with status 0 even when its verdict is "fail", because the verdict travels
    // in the printed line. A nonzero status after a verdict is itself reported as a failure, as
    // the plug-in that exits with status 3 shows.
    EXPECT_EQ(run.status, 0) << run.output;
    // Compares whole lines and wants exactly one, so a verdict that is printed twice or has extra
    // text fails. These lines never reach the verdict map, since their first word is not an
    // outcome.
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), GetParam().verdict), 1) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckProcess, ::testing::ValuesIn(unknownChecks), CaseName());

struct BadArguments {
    const char* name;
    const char* arguments;
    // Searched for in the combined output, so it may be printed to either stream.
    const char* message;
};

// The plug-in "x" is only a placeholder: the arguments must be rejected before anything is loaded.
// The ranges are tested just past their ends, with 0 and 11 for levels 1 to 10. "selections" is
// one letter longer than the accepted family "selection", so a lenient match on the beginning of
// the name would show here.
const BadArguments badArguments[] = {
    {"NoPlugin", "validate", "validate needs --plugin FILE"},
    {"LevelTooHigh", "validate --plugin x --level 11", "--level: 11 is outside 1 to 10"},
    {"LevelZero", "validate --plugin x --level 0", "--level: 0 is outside 1 to 10"},
    {"SeedNotANumber", "validate --plugin x --seed one", "--seed: not a number: one"},
    {"TimeoutZero", "validate --plugin x --timeout 0", "--timeout: 0 is outside 1 to 3600"},
    {"UnknownOption", "validate --plugin x --colour red", "unknown option --colour"},
    {"MissingValue", "validate --plugin", "--plugin needs a value"},
    {"GivenTwice", "validate --plugin x --level 2 --level 3", "--level is given twice"},
    {"UnknownCheck", "validate --plugin x --check selections", "--check: there is no check selections"},
};

class ValidateCommandLine : public ::testing::TestWithParam<BadArguments> {};

TEST_P(ValidateCommandLine, RejectsBadArgumentsWithAClearMessage) {
    const ValidateRun run = RunHost(GetParam().arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
    // No verdict at all may be printed, which shows that the run stopped at its arguments and did
    // not go on to a check.
    EXPECT_TRUE(run.verdicts.empty()) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateCommandLine, ::testing::ValuesIn(badArguments), CaseName());

}  // namespace
