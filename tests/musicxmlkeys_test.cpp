// Keys as scores give them: beyond seven sharps or flats, at concert pitch in transposing parts,
// and changed within a measure; what the document holds, how its notes sound, and what the
// summary of the import says.
#include <cstdio>
#include <fstream>
#include <pugixml.hpp>

#include "document/scorerecords.h"
#include "musicxml/musicxmlexport.h"
#include "tests/hostprocess.h"
#include "tests/scoretest.h"

namespace {

using fxhost::RecordKey;

constexpr char letters[] = "CDEFGAB";

// The tonic of a key as step (C = 0) and alteration: C major's C, A minor's A, and the
// A double flat of eleven flats.
std::pair<int, int> Tonic(int fifths, bool minor) {
    const int f = fifths + (minor ? 3 : 0);
    const int step = ((4 * f) % 7 + 7) % 7;
    const int alter = (((7 * f - fxhost::StepSemitones(step)) % 12 + 12 + 6) % 12) - 6;
    return {step, alter};
}

std::string Pitch(int step, int alter, int octave, const std::string& more = "") {
    return "<note><pitch><step>" + std::string(1, letters[step]) + "</step>" +
           (alter ? "<alter>" + std::to_string(alter) + "</alter>" : "") + "<octave>" +
           std::to_string(octave) + "</octave></pitch><duration>4</duration>" + more + "</note>";
}

std::string KeyElement(int fifths, bool minor = false) {
    return "<key><fifths>" + std::to_string(fifths) + "</fifths><mode>" + (minor ? "minor" : "major") +
           "</mode></key>";
}

class Keys : public Score {
protected:
    std::int16_t KeyOf(int measure) {
        return Word(Record(measure_record::Tag, RecordKey::Of(std::uint16_t(measure))),
                    measure_record::KeySignature);
    }
    // The semitone, from C0, that the framework hears for the entry's first note.
    int Sounding(const EXENTRY& entry, int measure) {
        const Heard heard = Hear(entry, 1, measure, 0);
        const int diatonic = 28 + fxhost::KeyRootStep(KeyOf(measure)) + entry.notes[0].displacement;
        const int step = int(std::string_view(letters).find(heard.letter));
        return fxhost::FloorDiv(diatonic, 7) * 12 + fxhost::StepSemitones(step) + heard.alter;
    }
};

// ---------------------------------------------------------------------------------------------
// Every key from eleven flats to eleven sharps, major and minor.

struct KeyCase {
    std::string name;
    int fifths;
    int held;
    bool minor;
};

std::vector<KeyCase> KeyCases() {
    const std::pair<int, int> held[] = {{-11, 1}, {-10, 2}, {-9, 3},  {-8, 4},  {-7, -7}, {-6, -6},
                                        {-5, -5}, {-4, -4}, {-3, -3}, {-2, -2}, {-1, -1}, {0, 0},
                                        {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},
                                        {7, 7},   {8, -4},  {9, -3},  {10, -2}, {11, -1}};
    std::vector<KeyCase> cases;
    for (const auto& [fifths, within] : held)
        for (bool minor : {false, true})
            cases.push_back(
                {(fifths < 0 ? "Flats" + std::to_string(-fifths) : "Sharps" + std::to_string(fifths)) +
                     (minor ? "Minor" : "Major"),
                 fifths, within, minor});
    return cases;
}

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyRange : public Keys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRange, IsHeldWithinSevenWithItsTonicSoundingTheSame) {
    const KeyCase& c = GetParam();
    const auto [step, alter] = Tonic(c.fifths, c.minor);
    Import(OnePart(Pitch(step, alter, 4), "<divisions>1</divisions>" + KeyElement(c.fifths, c.minor)));
    EXPECT_EQ(std::uint16_t(KeyOf(1)), (c.minor ? 0x100 : 0) | (c.held & 0xFF));
    ASSERT_EQ(Entries(1).size(), 1u);
    // The tonic is respelled with its key: still the tonic, without an accidental against it.
    const EXENTRY& entry = Entries(1)[0];
    EXPECT_EQ(entry.notes[0].raiseLower, 0);
    const auto [heldStep, heldAlter] = Tonic(c.held, c.minor);
    const Heard heard = Hear(entry, 1, 1, 0);
    EXPECT_EQ(heard.letter, letters[heldStep]);
    EXPECT_EQ(heard.alter, heldAlter);
    EXPECT_EQ(Sounding(entry, 1), 48 + fxhost::StepSemitones(step) + alter);
    EXPECT_EQ(changed, c.held == c.fifths ? ""
                                          : "key " + std::to_string(c.fifths) + " respelled as " +
                                                std::to_string(c.held) + " in measure 1");
}

INSTANTIATE_TEST_SUITE_P(Score, KeyRange, ::testing::ValuesIn(KeyCases()), CaseName());

TEST_F(Keys, NotesKeepTheirPlaceAgainstARespelledKey) {
    // In G-sharp major (8) F double sharp is in the key and G natural is lowered from it; in
    // A-flat major (-4) they are G and A double flat, in the key and lowered from it.
    Import(OnePart(Pitch(3, 2, 4) + Pitch(4, 0, 4), "<divisions>1</divisions>" + KeyElement(8)));
    EXPECT_EQ(KeyOf(1), -4 & 0xFF);
    ASSERT_EQ(Entries(1).size(), 2u);
    EXPECT_EQ(Entries(1)[0].notes[0].raiseLower, 0);
    EXPECT_EQ(Entries(1)[1].notes[0].raiseLower, -1);
    EXPECT_EQ(Sounding(Entries(1)[0], 1), 48 + 7);
    EXPECT_EQ(Sounding(Entries(1)[1], 1), 48 + 7);
    EXPECT_EQ(Hear(Entries(1)[1], 1, 1, 0).letter, 'A');
}

// Staves of one part in keys of their own: the measure holds the first staff's, whichever the
// block gives first.
TEST_F(Keys, TheFirstStaffsKeyIsTheMeasures) {
    Import(OnePart(
        Pitch(0, 0, 4) + "<backup><duration>4</duration></backup>" +
            "<note><pitch><step>B</step><alter>-1</alter><octave>2</octave></pitch><duration>4</duration>"
            "<voice>5</voice><staff>2</staff></note>",
        "<divisions>1</divisions><key number=\"2\"><fifths>-1</fifths></key><key "
        "number=\"1\"><fifths>0</fifths></key><staves>2</staves>"));
    EXPECT_EQ(KeyOf(1), 0);
}

TEST_F(Keys, TransposingPartInCSharpIsHeldWithinSevenAtConcertPitch) {
    // Written in seven sharps, sounding a diminished fifth lower: F double sharp major (13) at
    // concert pitch, held as G major; the export writes the key and the note as the score does.
    Import(OnePart(Pitch(0, 1, 5),
                   "<divisions>1</divisions>" + KeyElement(7) +
                       "<transpose><diatonic>-4</diatonic><chromatic>-6</chromatic></transpose>"));
    EXPECT_EQ(KeyOf(1), 1);
    ASSERT_EQ(Entries(1).size(), 1u);
    EXPECT_EQ(Hear(Entries(1)[0], 1, 1, 0).letter, 'G');
    EXPECT_EQ(Sounding(Entries(1)[0], 1), 60 + 1 - 6);
    EXPECT_EQ(changed, "key 13 (written 7) respelled as 1 (written -5) in measure 1");

    const fxhost::ScoreExport exported = fxhost::ExportScore(host.Current());
    ASSERT_TRUE(exported.message.empty()) << exported.message;
    pugi::xml_document written;
    ASSERT_TRUE(written.load_string(exported.text.c_str()));
    const pugi::xml_node measure = written.child("score-partwise").child("part").child("measure");
    EXPECT_STREQ(measure.child("attributes").child("key").child_value("fifths"), "7");
    const pugi::xml_node pitch = measure.child("note").child("pitch");
    EXPECT_STREQ(pitch.child_value("step"), "C");
    EXPECT_STREQ(pitch.child_value("alter"), "1");
    EXPECT_STREQ(pitch.child_value("octave"), "5");
}

// ---------------------------------------------------------------------------------------------
// A key change within a measure: the measure keeps the key it starts with.

// A score of one part, a measure for each text; the first starts in C major.
std::string Measures(const std::vector<std::string>& measures) {
    std::string part;
    for (std::size_t index = 0; index < measures.size(); ++index)
        part += "<measure number=\"" + std::to_string(index + 1) + "\">" +
                (index == 0 ? "<attributes><divisions>1</divisions>" + KeyElement(0) + "</attributes>" : "") +
                measures[index] + "</measure>\n";
    return "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"/></part-list>\n<part "
           "id=\"P1\">\n" +
           part + "</part></score-partwise>\n";
}

// Every note of these scores is F sharp, by its own alteration.
const std::string fSharp = Pitch(3, 1, 4);
const std::string halfFSharp =
    "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch>"
    "<duration>2</duration></note>";

std::string KeyChange(int fifths) { return "<attributes>" + KeyElement(fifths) + "</attributes>"; }

struct KeyChangeCase {
    const char* name;
    std::vector<std::string> measures;
    std::vector<int> keys;  // of each measure, in fifths
    const char* changed;
};

const KeyChangeCase keyChangeCases[] = {
    {"MovesToTheNextMeasureAndStays",
     {halfFSharp + KeyChange(2) + halfFSharp, fSharp, fSharp},
     {0, 2, 2},
     "key change within measure 1 moved to measure 2"},
    {"GivesWayToTheNextMeasuresOwn",
     {halfFSharp + KeyChange(2) + halfFSharp, KeyChange(-1) + fSharp},
     {0, -1},
     "key change within measure 1 left out, as measure 2 sets its own"},
    {"InTheLastMeasureIsLeftOut",
     {fSharp, halfFSharp + KeyChange(3) + halfFSharp},
     {0, 0},
     "key change within the last measure left out"},
    {"LastOfTwoWithinAMeasureCounts",
     {halfFSharp + KeyChange(2) + "<forward><duration>1</duration></forward>" + KeyChange(4) +
          "<backup><duration>1</duration></backup>" + halfFSharp,
      fSharp},
     {0, 4},
     "key change within measure 1 moved to measure 2"},
    {"AtTheStartAfterABackupIsNoChangeWithin",
     {fSharp, fSharp + "<backup><duration>4</duration></backup>" + KeyChange(2) +
                  "<note><rest/><duration>4</duration><voice>2</voice></note>"},
     {0, 2},
     ""},
    {"RespelledWhereItLands",
     {halfFSharp + KeyChange(9) + halfFSharp, fSharp},
     {0, -3},
     "key 9 respelled as -3 in measure 2, key change within measure 1 moved to measure 2"},
};

void PrintTo(const KeyChangeCase& c, std::ostream* out) { *out << c.name; }

class KeyChanges : public Keys, public ::testing::WithParamInterface<KeyChangeCase> {};

TEST_P(KeyChanges, TakeEffectFromTheNextMeasure) {
    const KeyChangeCase& c = GetParam();
    Import(Measures(c.measures));
    ASSERT_EQ(host.Current().MeasureCount(), int(c.keys.size()));
    for (int measure = 1; measure <= int(c.keys.size()); ++measure) {
        EXPECT_EQ(KeyOf(measure), c.keys[std::size_t(measure - 1)] & 0xFF) << measure;
        // Whatever key the measure holds, its notes sound as written.
        for (const EXENTRY& entry : Entries(1, measure)) {
            if (!entry.noteCount) continue;
            EXPECT_EQ(Sounding(entry, measure), 48 + 6) << measure;
        }
    }
    EXPECT_EQ(changed, c.changed);
}

INSTANTIATE_TEST_SUITE_P(Score, KeyChanges, ::testing::ValuesIn(keyChangeCases), CaseName());

// ---------------------------------------------------------------------------------------------
// The command line tells it on the one line of its summary.

TEST(FxhostKeys, SummaryLineTellsTheRespelledKeys) {
    const std::string in = ::testing::TempDir() + "musicxmlkeys_test_in.musicxml";
    std::ofstream(in) << OnePart(
        "<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" + Note("C", 4, 4),
        "<divisions>1</divisions>" + KeyElement(-11));
    const ProgramRun run = RunProgram(FX_HOST_PATH, "space --score " + NativePath(in));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Has("fxhost: " + NativePath(in) + ": key -11 respelled as 1 in measure 1")) << run.output;
    std::remove(in.c_str());
}

}  // namespace
