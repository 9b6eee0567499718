// The engraved pictures, read back through their structure (states, systems, measures and the
// marks in them) and held against what the records hold: pictures that fxhost draws of real
// scores around the shipped plug-in, and small documents drawn in-process for one rule each.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "document/hostlayout.h"
#include "document/notespacing.h"
#include "document/recordfields.h"
#include "document/scorerecords.h"
#include "musicxml/musicxmlimport.h"
#include "picture/picture.h"
#include "tests/hostprocess.h"
#include "tests/picturereading.h"
#include "tests/recordconstants.h"
#include "tests/testfiles.h"
#include "tests/testhost.h"

namespace {

using fxhost::Document;

// What the records hold on one staff of one measure.
struct MeasureContents {
    // Every notehead counts, so a chord of three adds three.
    int notes = 0;
    int stems = 0;  // entries with notes shorter than a whole
};

// Sums the four layers of a staff in a measure straight from the entry records, without going
// through the drawing code, so the result can be held against the marks of a picture. A layer for
// which no entries are found adds nothing.
MeasureContents ContentsOf(const Document& document, int staff, int measure) {
    MeasureContents contents;
    for (int layer = 0; layer < 4; ++layer)
        if (const auto* entries = document.FindEntries(staff, measure, layer))
            for (const EXENTRY& entry : *entries) {
                // An entry without the note flag, or with no notes in it, counts as a rest: it has
                // neither heads nor a stem to look for.
                if (!(entry.flags & EntryFlagNotes) || entry.noteCount <= 0) continue;
                contents.notes += entry.noteCount;
                // A quarter is 1024 here and a whole 4096, so a dotted half (3072) has a stem
                // while a whole and a breve (8192) have none. A chord adds one stem however many
                // notes it has: three notes in a quarter chord give 3 notes and 1 stem.
                if (entry.duration < 4096) ++contents.stems;
            }
    return contents;
}

// ---------------------------------------------------------------------------------------------
// Pictures of real scores, drawn by fxhost around the shipped plug-in.

struct ScoreCase {
    // Also part of the picture's file name, so two rows of one name would write to the same file.
    const char* name;
    std::string score;
    // Measure numbers counted from 1, both ends included.
    int first, last;               // the selection
    int braces = 0, brackets = 0;  // at the start of each system
};

// Rows that leave out the last two numbers expect no brace and no bracket, and that absence is
// tested too. The piano staff expects one brace and no bracket, the song one of each.
const ScoreCase scoreCases[] = {
    {"Study", FX_DATA_DIR "/study.musicxml", 5, 10},
    {"FullPieceOnFourStaves", FX_DATA_DIR "/round.musicxml", 5, 10},
    {"Tuplets", FX_DATA_DIR "/23a-Tuplets.xml", 2, 3},
    {"TwoVoicesOnAStaff", FX_SCORES_DIR "/42a-MultiVoice-TwoVoicesOnStaff-Lyrics.xml", 1, 2},
    {"PianoStaff", FX_SCORES_DIR "/43a-PianoStaff.xml", 1, 1, 1, 0},
    {"SongWithLyricsAndGraceNotes", FX_DATA_DIR "/evening-song.musicxml", 8, 10, 1, 1},
};

// Holds two readings of one score: the document imported in this process and the picture a
// separate fxhost process drew of it. The tests count in the document and compare with the
// picture. Since the document never sees the plug-in, a count that matches in all three states
// also shows that neither the spacing nor the plug-in added or lost music.
class ScorePictures : public ::testing::TestWithParam<ScoreCase> {
protected:
    void SetUp() override {
        const ScoreCase& row = GetParam();
        // A fatal failure here or further down ends SetUp, and the test body is then not run, so
        // the tests may rely on a loaded document and a parsed picture.
        fxhost::ScoreImport import = fxhost::ImportScoreFile(row.score);
        ASSERT_TRUE(import.document) << import.message;
        document = std::move(*import.document);
        // The same measures as the --select argument below; the two must stay alike for the
        // document and the picture to describe one selection.
        document.Select(row.first, row.last);
        path = ::testing::TempDir() + "picture_test_" + row.name + ".svg";
        // The paths stand in quotes within the one argument string, so that a folder with a space
        // in its name stays one argument.
        const ProgramRun run =
            RunProgram(FX_HOST_PATH, "invoke --plugin \"" + NativePath(FX_PLUGIN_PATH) + "\" --score \"" +
                                         row.score + "\" --select " + std::to_string(row.first) + "-" +
                                         std::to_string(row.last) + " --picture \"" + path + "\"");
        // The exit status and the printed result are checked apart, and the program's output is
        // shown if either is wrong.
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(run.Has("result: 1")) << run.output;
        ASSERT_TRUE(picture.Parse(ReadFile(path))) << path;
    }
    // Runs after a failed SetUp as well. If the import failed, the path is still empty and the
    // removal fails without effect, as its result is not looked at.
    void TearDown() override { std::remove(path.c_str()); }

    std::string path;  // of the picture fxhost drew
    Document document;
    Picture picture;
};

// A picture of a selection must still render at a readable size: at scale 1, under 6,000
// pixels tall.
TEST_P(ScorePictures, RenderAtScaleOneUnderSixThousandPixels) {
    // Asking for the version is a cheap way to learn whether the converter can be started at all;
    // without it the test is skipped, not failed.
    if (RunProgram("rsvg-convert", "--version").status != 0) GTEST_SKIP() << "rsvg-convert is not installed";
    const std::string png = path + ".png";
    ASSERT_EQ(RunProgram("rsvg-convert", "\"" + path + "\" -o \"" + png + "\"").status, 0);
    const std::string bytes = ReadFile(png);
    std::remove(png.c_str());
    // A PNG opens with an 8-byte signature and the length and type of its header chunk, 4 bytes
    // each. The width follows at byte 16 and the height at byte 20, so both need 24 bytes.
    ASSERT_GE(bytes.size(), 24u);
    // Reads four bytes with the highest first. Each goes through an unsigned byte, because a plain
    // char may be signed and a value such as 0x80 would then fill the bits above it with ones. The
    // bytes 0, 0, 3, 32 give 3 * 256 + 32 = 800.
    auto word = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) << 24 |
               std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
    };
    EXPECT_GT(word(16), 300u);   // width
    EXPECT_LT(word(20), 6000u);  // height
}

// A part of several staves is braced, and a group of parts bracketed, at every system's start.
TEST_P(ScorePictures, JoinGroupedStavesOnEverySystem) {
    for (const auto& state : picture.States())
        for (const auto& system : Marks(state, "system")) {
            // Counted within one system, so a brace drawn twice on the first system and missing on
            // the second is found.
            EXPECT_EQ(Marks(system, "brace").size(), std::size_t(GetParam().braces));
            EXPECT_EQ(Marks(system, "group-bracket").size(), std::size_t(GetParam().brackets));
        }
}

// Compares the whole list, which also keeps the loops over States() in the other tests honest:
// over a picture without states they would pass having checked nothing.
TEST_P(ScorePictures, ShowTheThreeStatesInOrder) {
    std::vector<std::string> names;
    for (const auto& state : picture.States()) names.push_back(state.attribute("data-state").value());
    EXPECT_EQ(names, (std::vector<std::string>{"loaded", "spacing", "plugin"}));
}

TEST_P(ScorePictures, DrawOnlyTheSystemsOfTheSelection) {
    const ScoreCase& row = GetParam();
    for (const auto& state : picture.States()) {
        std::set<int> drawn;
        // A measure appears once for each staff it is drawn on; the set keeps its number once.
        for (const auto& [place, group] : Picture::Measures(state)) drawn.insert(place.first);
        for (int measure = row.first; measure <= row.last; ++measure)
            EXPECT_EQ(drawn.count(measure), 1u) << measure;
        // Whole systems may reach past the selection, but by no more than one measure on either
        // side: for 5 to 10, measures 4 to 11 may appear.
        EXPECT_GE(*drawn.begin(), row.first - 1);
        EXPECT_LE(*drawn.rbegin(), row.last + 1);
    }
}

TEST_P(ScorePictures, HaveANoteheadForEveryNoteAndAStemForEveryNoteShorterThanAWhole) {
    for (const auto& state : picture.States())
        for (const auto& [place, group] : Picture::Measures(state)) {
            // The key of a drawn measure is measure first, then staff, while ContentsOf and
            // FindEntries take the staff first. Both are integers, so the compiler would not
            // notice a swap.
            const auto [measure, staff] = place;
            // Taken from the imported document for every state, so the heads and stems of the
            // later two states must still match the score as it was read.
            const MeasureContents contents = ContentsOf(document, staff, measure);
            EXPECT_EQ(Marks(group, "notehead").size(), std::size_t(contents.notes))
                << state.attribute("data-state").value() << " measure " << measure << " staff " << staff;
            EXPECT_EQ(Marks(group, "stem").size(), std::size_t(contents.stems))
                << state.attribute("data-state").value() << " measure " << measure << " staff " << staff;
        }
}

TEST_P(ScorePictures, SingEverySyllableTheRecordsHoldUnderItsMeasure) {
    for (const auto& state : picture.States())
        for (const auto& [place, group] : Picture::Measures(state)) {
            const auto [measure, staff] = place;
            // Added up over the layers because the marks below are looked for in the whole measure
            // group, whichever voice sings them.
            std::size_t syllables = 0;
            for (int layer = 0; layer < 4; ++layer)
                if (const auto* entries = document.FindEntries(staff, measure, layer))
                    for (const EXENTRY& entry : *entries)
                        syllables += fxhost::SyllablesOf(document, entry).size();
            EXPECT_EQ(Marks(group, "lyric").size(), syllables) << "measure " << measure << " staff " << staff;
        }
}

TEST_P(ScorePictures, ShowEveryExpressionTheRecordsHoldInItsMeasure) {
    for (const auto& state : picture.States())
        for (const auto& [place, group] : Picture::Measures(state)) {
            const auto [measure, staff] = place;
            std::size_t words = 0, dynamics = 0;
            // Each expression goes to exactly one of the two counts, and each count is then
            // compared by itself; a dynamics mark drawn as words would otherwise leave the total
            // right.
            for (const fxhost::Expression& expression : fxhost::ExpressionsOf(document, measure, staff))
                ++(expression.dynamics ? dynamics : words);
            // Words are expressions in italics; dynamics marks are drawn in the music font's
            // letters or, of other letters, in italics too.
            const auto expressions = Picture::MarksOf(state, measure, staff, "expression");
            // A mark may carry both classes. One that does is counted with the dynamics below, so
            // it has to be left out of the words here.
            const auto isWords = [](const pugi::xml_node& mark) { return !HasClass(mark, "dynamics"); };
            EXPECT_EQ(std::size_t(std::count_if(expressions.begin(), expressions.end(), isWords)), words)
                << "measure " << measure << " staff " << staff;
            EXPECT_EQ(Picture::MarksOf(state, measure, staff, "dynamics").size(), dynamics)
                << "measure " << measure << " staff " << staff;
        }
}

TEST_P(ScorePictures, StartEverySystemWithClefAndKeyOnEveryStaff) {
    for (const auto& state : picture.States())
        for (const auto& system : Marks(state, "system")) {
            const int first = Number(system, "data-first");
            // Looks in this system alone, so the clef and key found are those drawn here and not
            // those of an earlier system.
            const auto measures = Picture::Measures(system);
            // Slots count from 1 in score order, and StaffAt gives the staff number at each; the
            // drawn measures are keyed by that number, not by the slot.
            for (int slot = 1; slot <= document.SlotCount(); ++slot) {
                const auto found = measures.find({first, document.StaffAt(slot)});
                // Must be fatal, since the next lines read through the iterator.
                ASSERT_NE(found, measures.end()) << "measure " << first;
                for (const char* mark : {"clef", "key"})
                    EXPECT_EQ(Marks(found->second, mark).size(), 1u) << mark << " in measure " << first;
            }
        }
}

// A time signature where the score starts one, on every staff, and nowhere else: not again at
// the start of each system.
TEST_P(ScorePictures, ShowTheTimeSignatureOnlyWhereItStarts) {
    // Gives the time signature as a pair from the measure's record, so two measures can be
    // compared in one step: 3/4 and 6/8 differ although both last 3072.
    const auto timeOf = [&](int measure) {
        const fxhost::RecordBytes* record =
            document.Find(MeasureTag, fxhost::RecordKey::Of(std::uint16_t(measure)));
        return std::make_pair(fxhost::Word(record, 4), fxhost::Word(record, 6));  // beats, beat type
    };
    for (const auto& state : picture.States())
        for (const auto& [place, group] : Picture::Measures(state)) {
            const int measure = place.first;
            // Measure 1 has no measure before it, and the short circuit keeps the lookup from
            // asking for measure 0. Further on, a signature starts where the pair differs: 4/4,
            // 4/4, 3/4 starts one in measures 1 and 3.
            const bool starts = measure == 1 || timeOf(measure) != timeOf(measure - 1);
            EXPECT_EQ(Marks(group, "time").size(), starts ? 1u : 0u) << "measure " << measure;
        }
}

TEST_P(ScorePictures, KeepEverySelectedBarlineOnItsGuideAfterThePlugin) {
    const ScoreCase& row = GetParam();
    const auto loaded = picture.State("loaded"), plugin = picture.State("plugin");
    // The x of each guide line by measure number, gathered from the whole picture because the
    // guides are compared with more than one state.
    std::map<int, double> guides;
    for (const auto& guide : Marks(picture.Root(), "guide"))
        guides[Number(guide, "data-measure")] = guide.attribute("x1").as_double();
    for (int measure = row.first; measure <= row.last; ++measure)
        for (int slot = 1; slot <= document.SlotCount(); ++slot) {
            const int staff = document.StaffAt(slot);
            const double x = Picture::BarlineX(loaded, measure, staff);
            // Two positions that are both zero would pass the comparison that follows, so the
            // loaded barline must first have a place of its own.
            EXPECT_GT(x, 0) << "measure " << measure;
            // Compared exactly, without a tolerance: the plug-in has to bring the barline back to
            // the very number that was drawn for the loaded state.
            EXPECT_EQ(Picture::BarlineX(plugin, measure, staff), x) << "measure " << measure;
            // Fatal and ahead of the next line, because indexing the map with a missing measure
            // would insert a guide at 0.
            ASSERT_EQ(guides.count(measure), 1u) << "measure " << measure;
            EXPECT_EQ(guides[measure], x) << "measure " << measure;
        }
}

TEST_P(ScorePictures, DrawMusicAsOutlinesAndNeverAsText) {
    std::set<std::string> defined;
    // The outlines that glyphs refer to, by id. A reference is written with a leading '#', which
    // is cut off before the lookup further down.
    for (const auto& outline : picture.Root().child("defs").children("path"))
        defined.insert(outline.attribute("id").value());
    for (const auto& use : Marks(picture.Root(), "notehead")) EXPECT_STREQ(use.name(), "use");
    // A named std::function rather than a plain lambda, because it calls itself for the children;
    // it therefore has to be captured by reference.
    std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& node) {
        for (const auto& child : node.children()) {
            // The parser's tree holds text nodes as well as elements; those have no name or class
            // to judge.
            if (child.type() != pugi::node_element) continue;
            if (std::strcmp(child.name(), "use") == 0) {
                // A reference to an outline that is not defined draws nothing and raises no error
                // in a viewer, so it has to be caught here.
                EXPECT_EQ(defined.count(std::string(child.attribute("xlink:href").value()).substr(1)), 1u);
            }
            if (std::strcmp(child.name(), "text") == 0) {
                // The closed list of texts that may appear as text. A new kind of text needs its
                // class added here, and its selector added below if its rule sets a font.
                EXPECT_TRUE(HasClass(child, "state-title") || HasClass(child, "staff-name") ||
                            HasClass(child, "lyric") || HasClass(child, "expression") ||
                            HasClass(child, "measure-number") || HasClass(child, "group-name") ||
                            HasClass(child, "credit") || HasClass(child, "dynamics-text") ||
                            HasClass(child, "harmony") || HasClass(child, "metronome-text") ||
                            HasClass(child, "ending-text") || HasClass(child, "octave-text"))
                    << child.attribute("class").value();
            }
            walk(child);
        }
    };
    walk(picture.Root());
    // Fonts are named only in the rules of those texts.
    const std::string style = picture.Root().child("style").child_value();
    std::istringstream rules(style);
    // Splitting at the closing brace leaves pieces of the form "selector{declarations", and the
    // part before the opening brace is the selector.
    for (std::string rule; std::getline(rules, rule, '}');) {
        if (rule.find("font") == std::string::npos) continue;
        const std::string selector = rule.substr(0, rule.find('{'));
        // The selectors are compared whole, so grouped ones must keep this order and spacing, and
        // a line break in front of a rule that sets a font would make it fail.
        EXPECT_TRUE(selector == ".state-title" || selector == ".staff-name" || selector == ".lyric" ||
                    selector == ".expression,.dynamics-text,.octave-text" || selector == ".harmony" ||
                    selector == ".metronome-text,.ending-text" || selector == ".measure-number" ||
                    selector == ".group-name" || selector == ".credit")
            << rule;
    }
    // The rules may set size or style but name no family.
    EXPECT_EQ(style.find("font-family"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Picture, ScorePictures, ::testing::ValuesIn(scoreCases), CaseName());

// The counterpart of the test that the plug-in state keeps its barlines on the guides: here the
// spacing state must have moved some of them. If it moved none, the plug-in state could match the
// guides without the plug-in doing anything.
TEST(Pictures, StudyShowsTheHostsSpacingMovingBarlinesOffTheGuides) {
    const std::string path = ::testing::TempDir() + "picture_test_moved.svg";
    const ProgramRun run = RunProgram(FX_HOST_PATH, "invoke --plugin \"" + NativePath(FX_PLUGIN_PATH) +
                                                        "\" --score \"" FX_DATA_DIR
                                                        "/study.musicxml\" --select 5-10 "
                                                        "--picture \"" +
                                                        path + "\"");
    ASSERT_EQ(run.status, 0) << run.output;
    Picture picture;
    ASSERT_TRUE(picture.Parse(ReadFile(path)));
    std::remove(path.c_str());
    int moved = 0;
    // Adds a comparison, which counts 1 where the barline differs and 0 where it does not. Staff 1
    // alone is looked at, in six measures, and three of them have to move.
    for (int measure = 5; measure <= 10; ++measure)
        moved += Picture::BarlineX(picture.State("spacing"), measure, 1) !=
                 Picture::BarlineX(picture.State("loaded"), measure, 1);
    EXPECT_GE(moved, 3);
}

TEST(Pictures, TupletsCarryTheirNumbersFromTheRecords) {
    fxhost::ScoreImport import = fxhost::ImportScoreFile(FX_DATA_DIR "/23a-Tuplets.xml");
    ASSERT_TRUE(import.document) << import.message;
    const Document& document = *import.document;
    Picture picture;
    ASSERT_TRUE(
        picture.Parse(fxhost::DrawScore({{"loaded", "Score", &document}}, fxhost::PictureScope::WholeScore)));
    for (const auto& [place, group] : Picture::Measures(picture.State("loaded"))) {
        // Multisets, because a measure may hold two tuplets of the same numbers: two triplets are
        // {3, 2} twice, and a set would not notice one of them missing.
        std::multiset<std::pair<int, int>> expected, drawn;
        for (int layer = 0; layer < 4; ++layer)
            if (const auto* entries = document.FindEntries(place.second, place.first, layer))
                for (const EXENTRY& entry : *entries) {
                    // The flag tells which entries have a tuplet record to look up; the others in
                    // the tuplet are passed over.
                    if (!(entry.flags & EntryFlagTuplet)) continue;
                    const fxhost::RecordBytes* record =
                        document.Find(tuplet_detail::Tag, fxhost::EntryDetailKey(entry.entryNumber, 0));
                    ASSERT_NE(record, nullptr);
                    // Copied out because the record is a plain run of bytes. The first and third
                    // words are what the drawing shows as the actual and the normal number, 3 and
                    // 2 for a triplet; the second is not compared.
                    std::int16_t fields[3];
                    std::memcpy(fields, record->data(), sizeof fields);
                    expected.insert({fields[0], fields[2]});
                }
        for (const auto& tuplet : Marks(group, "tuplet"))
            drawn.insert({Number(tuplet, "data-actual"), Number(tuplet, "data-normal")});
        EXPECT_EQ(drawn, expected) << "measure " << place.first;
    }
    // Measures where both sides are empty pass above, so a picture without any tuplets has to be
    // ruled out separately.
    EXPECT_GT(Marks(picture.Root(), "tuplet").size(), 0u);
}

TEST(Pictures, TwoVoicesOnAStaffStemUpAndDown) {
    fxhost::ScoreImport import =
        fxhost::ImportScoreFile(FX_SCORES_DIR "/42a-MultiVoice-TwoVoicesOnStaff-Lyrics.xml");
    ASSERT_TRUE(import.document) << import.message;
    Picture picture;
    ASSERT_TRUE(picture.Parse(
        fxhost::DrawScore({{"loaded", "Score", &*import.document}}, fxhost::PictureScope::WholeScore)));
    // Counts the measures that were really checked; if no measure had two layers, the loop would
    // pass without testing a stem.
    int voiced = 0;
    for (const auto& [place, group] : Picture::Measures(picture.State("loaded"))) {
        const auto layers = Marks(group, "layer");
        if (layers.size() < 2) continue;
        ++voiced;
        for (const auto& layer : layers)
            for (const auto& stem : Marks(layer, "stem")) {
                // In SVG y grows downwards, so a stem points up when its end y2 is smaller than
                // its start y1. Drawn layers are numbered from 1, where the document's layers
                // count from 0.
                const bool up = stem.attribute("y2").as_double() < stem.attribute("y1").as_double();
                EXPECT_EQ(up, Number(layer, "data-layer") == 1) << "measure " << place.first;
            }
    }
    EXPECT_GT(voiced, 0);
}

TEST(Pictures, PianoStaffNamesItsPartOnceWithATrebleAndABassClef) {
    fxhost::ScoreImport import = fxhost::ImportScoreFile(FX_SCORES_DIR "/43a-PianoStaff.xml");
    ASSERT_TRUE(import.document) << import.message;
    const Document& document = *import.document;
    ASSERT_EQ(document.SlotCount(), 2);
    Picture picture;
    ASSERT_TRUE(
        picture.Parse(fxhost::DrawScore({{"loaded", "Score", &document}}, fxhost::PictureScope::WholeScore)));
    const auto state = picture.State("loaded");
    EXPECT_EQ(Marks(state, "staff-name").size(), 1u);
    const auto measures = Picture::Measures(state);
    // One measure on two staves gives two groups, with the keys {1, 1} and {1, 2}, measure first.
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_STREQ(Marks(measures.at({1, 1}), "clef").at(0).attribute("data-sign").value(), "G");
    EXPECT_STREQ(Marks(measures.at({1, 2}), "clef").at(0).attribute("data-sign").value(), "F");
}

// A staff name may hold any character: the markup ones come out escaped, and the name reads back.
TEST(Pictures, StaffNamesKeepTheirMarkupCharactersEscaped) {
    const std::string score =
        "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"><part-name>Oboe &lt;&amp;&quot; II"
        "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1"
        "</divisions></attributes><note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration>"
        "</note></measure></part></score-partwise>";
    fxhost::ScoreImport import = fxhost::ImportScore(score, "escaped.musicxml");
    ASSERT_TRUE(import.document) << import.message;
    const std::string drawn =
        fxhost::DrawScore({{"loaded", "Score", &*import.document}}, fxhost::PictureScope::WholeScore);
    // Looks at the raw text for the escaped form; the parsed name further down shows that a reader
    // gets the original characters back. Either check alone would leave the other half open.
    EXPECT_NE(drawn.find(">Oboe &lt;&amp;&quot; II<"), std::string::npos);
    Picture picture;
    ASSERT_TRUE(picture.Parse(drawn));
    const auto names = Marks(picture.State("loaded"), "staff-name");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0].child_value(), "Oboe <&\" II");
}

// A long score drawn whole still breaks into the host's systems with plain coordinates.
TEST(Pictures, WholeLongScoreBreaksIntoTheHostsSystemsWithPlainNumbers) {
    Document loaded = fxhost::GenerateDocument(29, 4);
    Document spaced = loaded;
    // Spaces the second document only, so the two states drawn below differ by their spacing.
    fxhost::ApplyNoteSpacing(spaced);
    Picture picture;
    ASSERT_TRUE(
        picture.Parse(fxhost::DrawScore({{"loaded", "As loaded", &loaded}, {"spacing", "Spaced", &spaced}},
                                        fxhost::PictureScope::WholeScore)));
    // Worked out from the records, apart from the drawing. Both states must have this many
    // systems, so spacing may not change where the lines break.
    const std::size_t systems = fxhost::SystemStarts(loaded).size();
    EXPECT_GT(systems, 4u);
    for (const auto& state : picture.States()) EXPECT_EQ(Marks(state, "system").size(), systems);
    // Has to match the whole value: "12.5" and "-3" pass, while "1.2e+03", "nan" or a number with
    // a unit do not.
    const std::regex plain("-?[0-9]+(\\.[0-9]+)?");
    std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& node) {
        for (const auto& child : node.children()) {
            for (const char* attribute : {"x", "y", "x1", "y1", "x2", "y2", "width", "height"})
                if (const auto value = child.attribute(attribute)) {
                    EXPECT_TRUE(std::regex_match(value.value(), plain)) << attribute << "=" << value.value();
                }
            walk(child);
        }
    };
    walk(picture.Root());
}

// ---------------------------------------------------------------------------------------------
// Rules of engraving, each on a small document drawn in-process.

// A one-staff document in the treble clef whose measures hold the given entries.
class SmallScore : public ::testing::Test {
protected:
    SmallScore() { document.AddStaff(1); }

    // A measure in the key (fifths) and time given; the records hold the time signature.
    void AddMeasure(int fifths, int beats = 4, int beatType = 4) {
        // The length in the units of the entries, where a whole is 4096: 3/4 gives 3 * 4096 / 4 =
        // 3072, and 6/8 gives 6 * 4096 / 8 = 3072 as well. That is why the signature itself is
        // stored below.
        document.AddMeasure(400, std::int32_t(beats) * 4096 / beatType);
        // The measure just added is the last one, so the count is its number.
        const auto key = fxhost::RecordKey::Of(std::uint16_t(document.MeasureCount()));
        // Works on a copy of the record and stores it back whole, so the fields not written here
        // keep what AddMeasure gave them.
        fxhost::RecordBytes record = *document.Find(measure_record::Tag, key);
        // Three neighbouring words starting at the key signature. The key takes only the low byte:
        // three flats, -3, become 0xFD, and the mask keeps the sign from filling the high byte.
        const std::int16_t words[] = {std::int16_t(fifths & 0xFF), std::int16_t(beats),
                                      std::int16_t(beatType)};
        std::memcpy(&record[measure_record::KeySignature], words, sizeof words);
        document.Store(measure_record::Tag, key, record);
    }

    // The glyph names of the marks of the class in the measure.
    std::vector<std::string> GlyphsIn(int measure, const std::string& name) {
        // May be local, because the names are copied into strings before the picture goes; a
        // function returning the marks themselves has to keep its picture.
        Picture picture;
        EXPECT_TRUE(picture.Parse(
            fxhost::DrawScore({{"loaded", "Score", &document}}, fxhost::PictureScope::WholeScore)));
        std::vector<std::string> glyphs;
        const auto measures = Picture::Measures(picture.State("loaded"));
        for (const auto& mark : Marks(measures.at({measure, 1}), name))
            glyphs.push_back(std::string(mark.attribute("xlink:href").value()).substr(1));
        return glyphs;
    }

    // Draws the score once more on every call, so it reflects whatever the document holds at that
    // moment.
    std::size_t CountIn(int measure, const std::string& name) { return MarksIn(measure, name).size(); }

    // The marks of the class in the measure, of a picture drawn afresh and kept for the test.
    std::vector<pugi::xml_node> MarksIn(int measure, const std::string& name) {
        // The nodes returned point into the parsed picture, which therefore has to outlive the
        // call. Marks from two calls belong to two pictures, but their coordinates can be compared
        // as long as the document was not changed in between.
        drawn_.push_back(Draw());
        return Picture::MarksOf(drawn_.back().State("loaded"), measure, 1, name);
    }

    // The caller has to hold on to the picture for as long as it uses nodes taken from it.
    Picture Draw() {
        Picture picture;
        EXPECT_TRUE(picture.Parse(
            fxhost::DrawScore({{"loaded", "Score", &document}}, fxhost::PictureScope::WholeScore)));
        return picture;
    }

    // A syllable of the verse on the entry, stored as reading a score stores it.
    void Sing(EXENTRY& entry, int verse, int syllabic, const std::string& text, bool extend = false) {
        fxhost::RecordBytes record(lyric_detail::Size, 0);
        fxhost::PutWord(record, lyric_detail::Verse, verse);
        fxhost::PutWord(record, lyric_detail::Syllabic, syllabic);
        fxhost::PutWord(record, lyric_detail::Flags, extend ? lyric_detail::Extend : 0);
        fxhost::PutWord(record, lyric_detail::Text, document.AddRawText(lyric_detail::TextTag, text));
        // The next incidence free for this entry, so a second verse is stored beside the first
        // instead of over it.
        const std::int16_t incidence =
            document.NextEntryDetailIncidence(lyric_detail::Tag, entry.entryNumber);
        document.Store(lyric_detail::Tag, fxhost::EntryDetailKey(entry.entryNumber, incidence), record);
        // Sets the flag on the entry it was given, so pass a reference to the entry in the
        // document; on a copy the flag would be lost to the drawing.
        entry.flags |= EntryFlagLyrics;
    }

    // An expression of the raw text at the position of measure 1, with a definition, text block
    // and text of its own, stored as reading a score stores them.
    void Express(std::int32_t position, const std::string& raw) {
        // The parts refer to each other by number: the expression record names a definition, the
        // definition a text block, and the block the raw text. They are made in the opposite order
        // so that each number is known when it is needed.
        const std::int16_t text = document.AddRawText(raw_text::ExpressionTag, raw);
        // Counts from 1 and serves as the number of both the text block and the definition.
        const std::uint16_t number = std::uint16_t(++expressions_);
        fxhost::RecordBytes block(text_block::Size, 0);
        fxhost::PutWord(block, text_block::RawTextNumber, text);
        document.Store(text_block::Tag, fxhost::RecordKey::Of(number), block);
        fxhost::RecordBytes definition(text_expression_definition::Size, 0);
        fxhost::PutWord(definition, text_expression_definition::TextBlock, number);
        document.Store(text_expression_definition::Tag, fxhost::RecordKey::Of(number), definition);
        fxhost::RecordBytes record(expression_record::Size, 0);
        fxhost::PutWord(record, expression_record::Definition, number);
        fxhost::PutLong(record, expression_record::Position, position);
        fxhost::PutWord(record, expression_record::Staff, 1);
        // Filed under measure 1 with incidences counted from 0: the first expression has number 1
        // and incidence 0, the second number 2 and incidence 1.
        document.Store(expression_record::Tag, fxhost::RecordKey::Of(1, std::int16_t(number - 1)), record);
    }

    Document document;

private:
    int expressions_ = 0;
    // A list, because adding to it leaves the earlier pictures where they are; a vector would move
    // them as it grows while nodes of them are still in use.
    std::list<Picture> drawn_;  // the pictures whose marks the test still reads
};

TEST_F(SmallScore, AccidentalsShowAgainstTheKeyAndTheMeasure) {
    // G major: F is sharp by the key. F#, F natural, F natural again, F# in one measure; F# in
    // the next. Displacements count from G (F4 is -1), alterations from the key.
    AddMeasure(1);
    AddMeasure(1);
    // Each pair is a position and an alteration against the key. As the key already sharpens F, 0
    // is F sharp and -1 is F natural.
    for (const auto& [position, raise] :
         std::vector<std::pair<int, int>>{{0, 0}, {1024, -1}, {2048, -1}, {3072, 0}})
        document.AddEntry(1, 1, 0, position, 1024, {-1}).notes[0].raiseLower = std::int16_t(raise);
    document.AddEntry(1, 2, 0, 0, 4096, {-1});
    // Four notes, two signs: the first is in the key, the second departs from it, the third
    // repeats the second, and the fourth goes back to the sharp and has to say so.
    EXPECT_EQ(GlyphsIn(1, "accidental"), (std::vector<std::string>{"Natural", "Sharp"}));
    EXPECT_TRUE(GlyphsIn(2, "accidental").empty());
}

TEST_F(SmallScore, TiedNoteShowsNoAccidentalAgain) {
    AddMeasure(0);
    AddMeasure(0);
    // An entry without notes is a rest; it fills three quarters (3 * 1024 = 3072), so the tied
    // note ends at the barline.
    document.AddEntry(1, 1, 0, 0, 3072, {});
    EXENTRY& tied = document.AddEntry(1, 1, 0, 3072, 1024, {3});  // F sharp 4, tied into the next measure
    tied.notes[0].raiseLower = 1;
    tied.notes[0].noteFlags |= NoteFlagTie;
    document.AddEntry(1, 2, 0, 0, 4096, {3}).notes[0].raiseLower = 1;
    EXPECT_EQ(GlyphsIn(1, "accidental"), (std::vector<std::string>{"Sharp"}));
    // The sharp of measure 1 does not last past the barline, and the key has none, so without the
    // tie this note would need its own.
    EXPECT_TRUE(GlyphsIn(2, "accidental").empty());
    EXPECT_EQ(CountIn(1, "tie"), 1u);
}

struct BeamCase {
    const char* name;
    int beats, beatType;
    std::vector<std::int16_t> durations;   // a rest where negative
    std::vector<std::size_t> groupStarts;  // the entries that start a beam group; none say so where empty
    // How many beam groups and how many single flags the measure is to show.
    std::size_t beamGroups, flags;
};

// An eighth is 512 and a quarter beat 1024, so eight eighths in 4/4 make four groups of two; in
// 6/8 the beat is 1536, which makes two groups of three. Group starts at entries 0 and 3 divide
// eight eighths into 0 to 2 and 3 to 7. Where every entry starts a group, the row expects the
// grouping by the beat: two groups and no flags.
const BeamCase beamCases[] = {
    {"EighthsInFourFourByTheQuarter", 4, 4, {512, 512, 512, 512, 512, 512, 512, 512}, {}, 4, 0},
    {"EighthsInSixEightByTheDottedQuarter", 6, 8, {512, 512, 512, 512, 512, 512}, {}, 2, 0},
    {"DottedEighthAndSixteenth", 2, 4, {768, 256, 1024}, {}, 1, 0},
    {"LoneEighthsTakeFlags", 2, 4, {512, 1024, 512}, {}, 0, 2},
    {"SixteenthsInTwoFour", 2, 4, {256, 256, 256, 256, 256, 256, 256, 256}, {}, 2, 0},
    {"ScoreBeamsAcrossTheBeat", 4, 4, {512, 512, 512, 512, 512, 512, 512, 512}, {0}, 1, 0},
    {"ScoreGroupsThreeAndFive", 4, 4, {512, 512, 512, 512, 512, 512, 512, 512}, {0, 3}, 2, 0},
    {"ScoreBeamRunsOverARest", 2, 4, {512, -512, 512, 512}, {0}, 1, 0},
    {"ScoreBeamBrokenByAQuarter", 2, 4, {512, 1024, 512}, {0}, 0, 2},
    {"EveryEntryStartingAGroupGivesNoBeams", 2, 4, {512, 512, 512, 512}, {0, 1, 2, 3}, 2, 0},
};

class Beams : public SmallScore, public ::testing::WithParamInterface<BeamCase> {};

TEST_P(Beams, GroupByTheScoreOrElseByTheBeatOfTheTimeSignature) {
    const BeamCase& row = GetParam();
    AddMeasure(0, row.beats, row.beatType);
    std::int32_t position = 0;
    std::size_t notes = 0;
    for (std::size_t i = 0; i < row.durations.size(); ++i) {
        // The sign only marks a rest; the length is the same either way.
        const std::int16_t duration = std::int16_t(std::abs(row.durations[i]));
        EXENTRY& entry = row.durations[i] < 0 ? document.AddEntry(1, 1, 0, position, duration)
                                              : document.AddEntry(1, 1, 0, position, duration, {2});
        notes += row.durations[i] > 0 ? 1 : 0;
        // Used as a membership test: the entry gets the flag if its index is in the list.
        if (std::count(row.groupStarts.begin(), row.groupStarts.end(), i)) entry.flags |= EntryFlagGroupStart;
        position += duration;
    }
    EXPECT_EQ(CountIn(1, "beam-group"), row.beamGroups);
    EXPECT_EQ(CountIn(1, "flag"), row.flags);
    // Beamed or flagged, each note keeps its stem, and a rest has none: the row whose beam runs
    // over a rest expects three stems for its four entries.
    EXPECT_EQ(CountIn(1, "stem"), notes);
}

INSTANTIATE_TEST_SUITE_P(Picture, Beams, ::testing::ValuesIn(beamCases), CaseName());

struct ValueCase {
    const char* name;
    std::int16_t duration;
    bool rest;
    const char* glyph;
    std::size_t dots;
};

// A dot adds half the value and a second dot half of that: 3072 is 2048 + 1024, 1792 is 1024 + 512
// + 256, and 768 is 512 + 256.
const ValueCase valueCases[] = {
    {"Breve", 8192, false, "NoteheadBreve", 0},     {"Whole", 4096, false, "NoteheadWhole", 0},
    {"DottedHalf", 3072, false, "NoteheadHalf", 1}, {"DoubleDottedQuarter", 1792, false, "NoteheadBlack", 2},
    {"WholeRest", 4096, true, "RestWhole", 0},      {"DottedEighthRest", 768, true, "RestEighth", 1},
    {"SixteenthRest", 256, true, "Rest16th", 0},
};

class Values : public SmallScore, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(Values, ChooseTheGlyphAndDotsByDuration) {
    const ValueCase& row = GetParam();
    // A measure of 4/2 lasts 4 * 4096 / 2 = 8192, room for the breve. It also keeps the whole rest
    // from filling the measure, so its glyph is chosen by its duration.
    AddMeasure(0, 4, 2);
    if (row.rest)
        document.AddEntry(1, 1, 0, 0, row.duration);
    else
        document.AddEntry(1, 1, 0, 0, row.duration, {2});
    EXPECT_EQ(GlyphsIn(1, row.rest ? "rest" : "notehead"), (std::vector<std::string>{row.glyph}));
    EXPECT_EQ(CountIn(1, "dot"), row.dots);
}

INSTANTIATE_TEST_SUITE_P(Picture, Values, ::testing::ValuesIn(valueCases), CaseName());

TEST_F(SmallScore, RestOfAWholeThreeFourMeasureIsAWholeRest) {
    AddMeasure(0, 3, 4);
    AddMeasure(0, 3, 4);
    document.AddEntry(1, 1, 0, 0, 3072);
    document.AddEntry(1, 2, 0, 0, 2048);
    document.AddEntry(1, 2, 0, 2048, 1024);
    // By its duration alone 3072 would be a dotted half rest; filling the measure, it is drawn as
    // a whole rest with no dot. The second measure has the same length in two rests, and each
    // keeps the glyph of its own value.
    EXPECT_EQ(GlyphsIn(1, "rest"), (std::vector<std::string>{"RestWhole"}));
    EXPECT_EQ(CountIn(1, "dot"), 0u);
    EXPECT_EQ(GlyphsIn(2, "rest"), (std::vector<std::string>{"RestHalf", "RestQuarter"}));
}

// Eight 32nds and three quarters spread evenly over a measure of 200 pixels would stand less
// than half a notehead apart: each moves right of the one before it by its notehead, the
// quarters close up, and the last note still ends before the barline.
TEST_F(SmallScore, NotesSetTooCloseMoveApartInsideTheirMeasure) {
    AddMeasure(0);
    // Eight times 128 is 1024, which fills the first beat; the quarters follow on beats two to
    // four, so 8 + 3 = 11 heads are expected.
    for (std::int32_t k = 0; k < 8; ++k) document.AddEntry(1, 1, 0, k * 128, 128, {2});
    for (std::int32_t k = 1; k < 4; ++k) document.AddEntry(1, 1, 0, k * 1024, 1024, {2});
    const auto heads = MarksIn(1, "notehead");
    ASSERT_EQ(heads.size(), 11u);
    constexpr double HeadWidth = 14;  // a black notehead is a little wider than a space of 12
    for (std::size_t k = 1; k < heads.size(); ++k)
        EXPECT_GE(PlaceOf(heads[k]).x - PlaceOf(heads[k - 1]).x, HeadWidth) << k;
    const auto barlines = MarksIn(1, "barline");
    ASSERT_EQ(barlines.size(), 1u);
    EXPECT_LT(PlaceOf(heads.back()).x + HeadWidth, barlines[0].attribute("x1").as_double());
}

// Two voices a second apart at one time: the upper voice's notehead stands right of the lower
// one's, against it, with its stem up on its right and the lower voice's down on the left; a
// third apart they share the column.
TEST_F(SmallScore, VoicesASecondApartStandSideBySide) {
    AddMeasure(0);
    document.AddEntry(1, 1, 0, 0, 2048, {8});     // D5, the upper voice
    document.AddEntry(1, 1, 1, 0, 2048, {7});     // C5, the lower voice
    document.AddEntry(1, 1, 0, 2048, 2048, {9});  // E5 over
    document.AddEntry(1, 1, 1, 2048, 2048, {7});  // C5
    const Picture picture = Draw();
    const auto measure = Picture::Measures(picture.State("loaded")).at({1, 1});
    // Keyed by the drawn layer number, so the entries added to layers 0 and 1 are found under 1
    // and 2.
    std::map<int, std::vector<GlyphPlace>> heads;  // by layer
    std::map<int, std::vector<double>> stems;
    for (const auto& layer : Marks(measure, "layer")) {
        for (const auto& head : Marks(layer, "notehead"))
            heads[Number(layer, "data-layer")].push_back(PlaceOf(head));
        for (const auto& stem : Marks(layer, "stem"))
            stems[Number(layer, "data-layer")].push_back(stem.attribute("x1").as_double());
    }
    ASSERT_EQ(heads[1].size(), 2u);
    ASSERT_EQ(heads[2].size(), 2u);
    constexpr double HeadWidth = 16.5;  // of a half note, a space of 12 and three eighths
    EXPECT_NEAR(heads[1][0].x - heads[2][0].x, HeadWidth, 0.5);
    // The upper stem stands at the right edge of the right head and the lower one at the left edge
    // of the left head, so more than one head's width lies between them.
    EXPECT_GT(stems[1][0], stems[2][0] + HeadWidth);
    // The second pair, E5 over C5, is a third apart: the heads do not collide and share one x.
    EXPECT_DOUBLE_EQ(heads[1][1].x, heads[2][1].x);
}

TEST_F(SmallScore, LedgerLinesReachEveryNoteOffTheStaff) {
    AddMeasure(0);
    document.AddEntry(1, 1, 0, 0, 1024, {-4});     // A3: two ledger lines below
    document.AddEntry(1, 1, 0, 1024, 1024, {12});  // C6: two above
    document.AddEntry(1, 1, 0, 2048, 2048, {2});   // E4 on the bottom line: none
    // Displacement 2 is the bottom line and two steps make a space, so -4 needs lines at 0, -2 and
    // -4, and 12 needs one line at 12: three and one make four, and the last note adds none.
    EXPECT_EQ(CountIn(1, "ledger"), 4u);
}

TEST_F(SmallScore, KeyAndTimeChangesShowWhereTheyChange) {
    AddMeasure(0);
    AddMeasure(-3, 3, 4);
    AddMeasure(-3, 3, 4);
    for (int measure = 1; measure <= 3; ++measure) document.AddEntry(1, measure, 0, 0, 2048, {2});
    Picture picture;
    ASSERT_TRUE(
        picture.Parse(fxhost::DrawScore({{"loaded", "Score", &document}}, fxhost::PictureScope::WholeScore)));
    const auto measures = Picture::Measures(picture.State("loaded"));
    const auto keys = Marks(measures.at({2, 1}), "key");
    ASSERT_EQ(keys.size(), 1u);
    // The negative key comes back whole although the record holds it in one byte.
    EXPECT_EQ(Number(keys[0], "data-fifths"), -3);
    const auto flats = Marks(keys[0], "glyph");
    EXPECT_EQ(flats.size(), 3u);
    for (const auto& flat : flats) EXPECT_STREQ(flat.attribute("xlink:href").value(), "#Flat");
    const auto times = Marks(measures.at({2, 1}), "time");
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(Number(times[0], "data-beats"), 3);
    // The same key and time as in measure 2, so nothing is announced again. This relies on the
    // measure not starting a system, where the key would be drawn once more.
    EXPECT_TRUE(Marks(measures.at({3, 1}), "key").empty());
    EXPECT_TRUE(Marks(measures.at({3, 1}), "time").empty());
}

struct StemCase {
    const char* name;
    std::int16_t displacement;  // from C4 in C major
    std::uint32_t flags;
    bool up;
};

// The direction bit counts only together with the bit that says a stem is given. The third row
// sets the direction bit alone, and its high note still turns down by the middle line.
const StemCase stemCases[] = {
    {"HighNoteUpAsTheScoreSays", 10, EntryFlagStemGiven | EntryFlagStemUp, true},
    {"LowNoteDownAsTheScoreSays", -2, EntryFlagStemGiven, false},
    {"HighNoteDownByTheMiddleLine", 10, EntryFlagStemUp, false},
    {"LowNoteUpByTheMiddleLine", -2, 0, true},
};

class Stems : public SmallScore, public ::testing::WithParamInterface<StemCase> {};

TEST_P(Stems, PointAsTheScoreSaysOrElseAwayFromTheMiddleLine) {
    const StemCase& row = GetParam();
    AddMeasure(0);
    // Adds the row's flags to those the new entry already has, such as the one that marks it as
    // having notes.
    document.AddEntry(1, 1, 0, 0, 1024, {row.displacement}).flags |= row.flags;
    const auto stems = MarksIn(1, "stem");
    ASSERT_EQ(stems.size(), 1u);
    EXPECT_EQ(stems[0].attribute("y2").as_double() < stems[0].attribute("y1").as_double(), row.up);
}

INSTANTIATE_TEST_SUITE_P(Picture, Stems, ::testing::ValuesIn(stemCases), CaseName());

TEST_F(SmallScore, GraceNotesStandSmallBeforeTheirNoteInsideTheMeasure) {
    AddMeasure(0);
    AddMeasure(0);
    document.AddEntry(1, 1, 0, 0, 4096, {2});
    // Both grace notes have the position of the note they lead to, so their order in the picture
    // comes from the order in which they are added.
    for (const std::int16_t displacement : {std::int16_t(5), std::int16_t(4)})
        document.AddEntry(1, 2, 0, 0, 512, {displacement}).flags |= EntryFlagGrace | EntryFlagGraceSlash;
    document.AddEntry(1, 2, 0, 0, 2048, {3});
    document.AddEntry(1, 2, 0, 2048, 2048, {3});
    const auto heads = MarksIn(2, "notehead");
    ASSERT_EQ(heads.size(), 4u);
    const GlyphPlace first = PlaceOf(heads[0]), second = PlaceOf(heads[1]), main = PlaceOf(heads[2]);
    EXPECT_DOUBLE_EQ(first.scale, 0.6);
    EXPECT_DOUBLE_EQ(second.scale, 0.6);
    EXPECT_DOUBLE_EQ(main.scale, 1);
    EXPECT_LT(first.x, second.x);
    // A grace notehead at scale 0.6 is about 0.6 * 14 = 8.4 pixels wide, so the second one ends
    // before the main note begins.
    EXPECT_LT(second.x + 0.6 * 14, main.x);  // a notehead is about 14 pixels wide at full size
    // Right of the barline before them: the system makes room for them.
    const auto barlines = MarksIn(1, "barline");
    ASSERT_EQ(barlines.size(), 1u);
    // The barline comes from a picture drawn later than the heads, but of the same unchanged
    // document, so the two positions belong to one layout.
    EXPECT_GT(first.x, barlines[0].attribute("x1").as_double());
    // The two beamed to each other, with short stems up and a slash through the first, and the
    // half notes on their own.
    EXPECT_EQ(CountIn(2, "beam-group"), 1u);
    EXPECT_EQ(CountIn(2, "grace-slash"), 1u);
    const auto small = MarksIn(2, "small");
    // Just the two grace stems carry this class; the stems of the half notes must not.
    ASSERT_EQ(small.size(), 2u);
    for (const auto& stem : small) {
        EXPECT_TRUE(HasClass(stem, "stem"));
        EXPECT_LT(stem.attribute("y2").as_double(), stem.attribute("y1").as_double());
    }
}

TEST_F(SmallScore, LoneGraceNoteTakesItsSlashAndAFlag) {
    AddMeasure(0);
    document.AddEntry(1, 1, 0, 0, 512, {5}).flags |= EntryFlagGrace | EntryFlagGraceSlash;
    document.AddEntry(1, 1, 0, 0, 4096, {3});
    EXPECT_EQ(GlyphsIn(1, "grace-slash"), (std::vector<std::string>{"GraceSlashUp"}));
    // An eighth on its own gets a flag in place of the beam, up like the stems of beamed grace
    // notes.
    EXPECT_EQ(GlyphsIn(1, "flag"), (std::vector<std::string>{"FlagUp8th"}));
}

TEST_F(SmallScore, CueNotesStandSmallAtTheirOwnPlace) {
    AddMeasure(0);
    document.AddEntry(1, 1, 0, 0, 2048, {2});
    document.AddEntry(1, 1, 0, 2048, 2048, {2}).flags |= EntryFlagCueSize;
    const auto heads = MarksIn(1, "notehead");
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_DOUBLE_EQ(PlaceOf(heads[0]).scale, 1);
    // Cue size is a scale of its own, larger than the 0.6 of grace notes, and the note keeps its
    // position in the measure.
    EXPECT_DOUBLE_EQ(PlaceOf(heads[1]).scale, 0.75);
}

TEST_F(SmallScore, LyricsSitUnderTheStaffVerseByVerseWithHyphensAndExtenders) {
    AddMeasure(0);
    for (std::int32_t position : {0, 1024, 2048, 3072}) document.AddEntry(1, 1, 0, position, 1024, {2});
    // Taken once all four entries are there, and by reference, so that Sing sets its flag on the
    // entries the drawing reads.
    std::vector<EXENTRY>& entries = document.Entries(1, 1, 0);
    // The numbers after the verse say how a syllable joins its neighbours: here 1 begins a word, 3
    // ends it, and 0 is a word by itself. The hyphen is drawn between the 1 and the 3.
    Sing(entries[0], 1, 1, "Ma");
    Sing(entries[1], 1, 3, "ry");
    Sing(entries[2], 1, 0, "had");
    Sing(entries[3], 1, 0, "a");
    Sing(entries[0], 2, 0, "Oh", true);
    Sing(entries[3], 2, 0, "la");
    const Picture picture = Draw();
    const auto measure = Picture::Measures(picture.State("loaded")).at({1, 1});
    const auto texts = Marks(measure, "lyric");
    ASSERT_EQ(texts.size(), 6u);
    // As y grows downwards, the largest y among the staff lines is the bottom line.
    double staffBottom = 0;
    for (const auto& line : Marks(picture.State("loaded"), "staff"))
        staffBottom = std::max(staffBottom, line.attribute("y1").as_double());
    // The six syllables all differ, so each can be found by its text; a lookup of one that was not
    // drawn throws and fails the test.
    std::map<std::string, pugi::xml_node> byText;
    for (const auto& text : texts) {
        EXPECT_GT(text.attribute("y").as_double(), staffBottom) << text.child_value();
        byText[text.child_value()] = text;
    }
    const auto x = [&](const char* text) { return byText.at(text).attribute("x").as_double(); };
    const auto y = [&](const char* text) { return byText.at(text).attribute("y").as_double(); };
    for (const char* text : {"ry", "had", "a"}) EXPECT_DOUBLE_EQ(y(text), y("Ma"));
    EXPECT_DOUBLE_EQ(y("la"), y("Oh"));
    EXPECT_GE(y("Oh") - y("Ma"), 12);  // a line of 12-pixel text lower
    EXPECT_LT(x("Ma"), x("ry"));
    EXPECT_LT(x("ry"), x("had"));
    // One hyphen, between the syllables of "Ma-ry"; one extender, from "Oh" over the notes up
    // to the next syllable of its verse.
    const auto hyphens = Marks(measure, "lyric-hyphen");
    ASSERT_EQ(hyphens.size(), 1u);
    EXPECT_GT(hyphens[0].attribute("x1").as_double(), x("Ma"));
    EXPECT_LT(hyphens[0].attribute("x2").as_double(), x("ry"));
    const auto extenders = Marks(measure, "lyric-extender");
    ASSERT_EQ(extenders.size(), 1u);
    // The extender has to pass the third note, where the second verse has no syllable, and stop
    // short of the fourth, where "la" is sung.
    EXPECT_GT(extenders[0].attribute("x2").as_double(), x("had"));
    EXPECT_LT(extenders[0].attribute("x2").as_double(), x("la"));
}

TEST_F(SmallScore, DynamicsStandUnderTheStaffInTheMusicFontAndWordsAboveIt) {
    AddMeasure(0);
    for (std::int32_t position : {0, 1024, 2048, 3072}) document.AddEntry(1, 1, 0, position, 1024, {2});
    // The font command at the head of the raw text decides the kind: the two in the Mus font are
    // expected as dynamics, the one in the Txt font as words. None of the command may show up in
    // the picture.
    Express(1024, "^fontMus(Font0,0)mf");
    Express(2048, "^fontMus(Font0,0)espr.");
    Express(0, "^fontTxt(Times,4096)dolce");
    const Picture picture = Draw();
    const auto measure = Picture::Measures(picture.State("loaded")).at({1, 1});
    const auto heads = Marks(measure, "notehead");
    ASSERT_EQ(heads.size(), 4u);
    // In its letters of the music font, under the second note, below the staff.
    const auto dynamics = Picture::MarksOf(picture.State("loaded"), 1, 1, "dynamics");
    ASSERT_EQ(dynamics.size(), 2u);
    const auto letters = Marks(dynamics[0], "glyph");
    ASSERT_EQ(letters.size(), 2u);
    EXPECT_STREQ(letters[0].attribute("xlink:href").value(), "#DynamicM");
    EXPECT_STREQ(letters[1].attribute("xlink:href").value(), "#DynamicF");
    const double second = PlaceOf(heads[1]).x, third = PlaceOf(heads[2]).x;
    // Allows the mark to begin up to a space left of the note, as one centred under its head does,
    // but not as far on as the third note.
    EXPECT_GT(PlaceOf(letters[1]).x, second - 12);
    EXPECT_LT(PlaceOf(letters[0]).x, third);
    // The notes have displacement 2, which is the bottom line, so their y gives that line; the top
    // line is four spaces, 48 pixels, above it.
    const double bottomLine = PlaceOf(heads[0]).y, topLine = bottomLine - 4 * 12;  // E4, and a space is 12
    EXPECT_GT(PlaceOf(letters[0]).y, bottomLine);
    // A dynamics mark the music font has no letters for is set in italics.
    EXPECT_STREQ(dynamics[1].name(), "text");
    EXPECT_STREQ(dynamics[1].child_value(), "espr.");
    // Words above the staff, at the first note.
    const auto words = Picture::MarksOf(picture.State("loaded"), 1, 1, "expression");
    ASSERT_EQ(words.size(), 1u);
    const pugi::xml_node dolce = words[0];
    EXPECT_STREQ(dolce.child_value(), "dolce");
    EXPECT_LT(dolce.attribute("y").as_double(), topLine);
}

TEST_F(SmallScore, DynamicsGoAboveAStaffWithLyrics) {
    AddMeasure(0);
    document.AddEntry(1, 1, 0, 0, 4096, {2});
    // This syllable is what sends the mark above the staff; in the test before, the same kind of
    // mark without lyrics stands below.
    Sing(document.Entries(1, 1, 0)[0], 1, 0, "Ah");
    Express(0, "^fontMus(Font0,0)p");
    const auto heads = MarksIn(1, "notehead");
    const auto dynamics = MarksIn(1, "dynamics");
    ASSERT_EQ(dynamics.size(), 1u);
    EXPECT_LT(PlaceOf(Marks(dynamics[0], "glyph").at(0)).y, PlaceOf(heads.at(0)).y - 4 * 12);  // the top line
}

}  // namespace
