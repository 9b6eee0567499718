// MusicXML import and export: one behaviour per inline score, every file of the shared test
// suite end to end with a round trip, bad input, and damaged copies of the suite's files.
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <tuple>

#include "finaleframework.h"
#include "musicxmlexport.h"
#include "musicxmlimport.h"
#include "notespacing.h"
#include "scorerecords.h"
#include "testhost.h"

namespace {

using fxhost::Document;
using fxhost::RecordBytes;
using fxhost::RecordKey;

// A score of one part whose first measure starts with `attributes`; every other line of the
// text is one of `lines`, so the first line of the music is line 6.
std::string OnePart(const std::string& music, const std::string& attributes = "<divisions>1</divisions>",
                    const std::string& name = "Flute") {
    return "<score-partwise version=\"4.0\">\n"
           "<part-list><score-part id=\"P1\"><part-name>" +
           name +
           "</part-name></score-part></part-list>\n"
           "<part id=\"P1\">\n"
           "<measure number=\"1\">\n"
           "<attributes>" +
           attributes + "</attributes>\n" + music +
           "\n</measure>\n"
           "</part>\n"
           "</score-partwise>\n";
}

std::string Note(const std::string& step, int octave, int duration, const std::string& more = "") {
    // The pieces in more follow the duration, whatever they are. A chord element passed this way
    // therefore stands after the pitch, and the chord tests expect it to count there too.
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + more + "</note>";
}

std::int16_t Word(const RecordBytes* record, std::size_t offset) {
    // A missing or short record reads as 0, so an expected 0 doesn't prove that the record is
    // there. The two bytes are copied in the machine's own order; at offset 2 the record must hold
    // at least 4 bytes.
    if (!record || record->size() < offset + 2) return 0;
    std::int16_t value;
    std::memcpy(&value, record->data() + offset, 2);
    return value;
}

std::int32_t Long(const RecordBytes* record, std::size_t offset) {
    // Goes by the same rule as Word, for four bytes: null or too short gives 0.
    if (!record || record->size() < offset + 4) return 0;
    std::int32_t value;
    std::memcpy(&value, record->data() + offset, 4);
    return value;
}

// What the framework makes of one note of the document.
struct Heard {
    char letter = 0;
    int alter = 0;
    int actualDisplacement = 0;
};

// Holds the importer to the host's document: Import parses a text and makes the result current,
// and Entries, Record and Hear then read from that current document. A test that wants a failure
// calls ImportError, which leaves the host alone.
class Score : public HostTest {
protected:
    // Imports the text and makes it the host's current document.
    Document& Import(const std::string& xml) {
        fxhost::ScoreImport score = fxhost::ImportScore(xml, "snippet.xml");
        skipped = score.skipped;
        EXPECT_TRUE(score.error.empty()) << score.error;
        // A failed import has already been reported by the expectation above. The empty document
        // in its place gives the dereference below a value, and the test goes on to its own
        // checks.
        if (!score.document) score.document = Document{};
        host.SetCurrent(host.Open(std::move(*score.document)));
        return host.Current();
    }
    std::string ImportError(const std::string& xml) {
        const fxhost::ScoreImport score = fxhost::ImportScore(xml, "snippet.xml");
        EXPECT_FALSE(score.document.has_value());
        return score.error;
    }
    const std::vector<EXENTRY>& Entries(int staff, int measure = 1, int layer = 0) {
        static const std::vector<EXENTRY> none;
        // Staves and measures count from 1, layers from 0. Where the document has no entries the
        // static empty vector stands in, so a caller can ask for the size without a null check.
        const auto* entries = host.Current().FindEntries(staff, measure, layer);
        return entries ? *entries : none;
    }
    const RecordBytes* Record(std::uint32_t tag, const RecordKey& key) {
        return host.Current().Find(tag, key);
    }

    // The note through the framework's own classes, over a frame that holds the entry alone.
    Heard Hear(const EXENTRY& record, int staff, int measure, int note) {
        // The framework's classes take pointers they could write through, so they get a copy and
        // the document's entry stays as it is. Copy, frame, entry and view live in this call
        // alone, which is why the results leave by value.
        EXENTRY copy = record;
        EXTGF2005a frame{};
        frame.staff = std::int16_t(staff);
        frame.measure = std::int16_t(measure);
        frame.entries = &copy;
        frame.entryCount = 1;
        FCNoteEntry entry(&copy, &frame, nullptr);
        FCNote view(note, &copy.notes[note], &entry);
        return {view.CalcPitchChar(), view.CalcPitchRaiseLower(), view.CalcActualDisplacement()};
    }

    // Set anew by each Import call: the importer's summary of what it left out, empty when it kept
    // everything.
    std::string skipped;
};

// ---------------------------------------------------------------------------------------------
// Pitches: displacement from the key's root in octave 4, raiseLower against the key signature.

struct PitchCase {
    const char* name;
    int fifths;
    const char* mode;
    const char* step;
    int alter;
    int octave;
    // The low byte is the number of fifths as a signed byte and the high byte is 1 for minor: -3
    // in major gives 0x00FD, 3 in minor gives 0x0103.
    std::int16_t keyValue;
    // Counted in letter steps, not semitones. For C4 in A minor the root is A4, five steps higher,
    // so the value is -5; D8 in C major is four octaves of 7 steps and one more, 29.
    std::int16_t displacement;
    // Semitones away from what the key signature gives that letter. F natural in D major is -1
    // because the key has F sharp, while F sharp itself is 0.
    std::int16_t raiseLower;
};

const PitchCase pitchCases[] = {
    {"MiddleCInCMajor", 0, "major", "C", 0, 4, 0x0000, 0, 0},
    {"BelowTheRoot", 0, "major", "B", 0, 3, 0x0000, -1, 0},
    {"FSharpInDMajorNeedsNoRaise", 2, "major", "F", 1, 4, 0x0002, 2, 0},
    {"FNaturalInDMajorLowers", 2, "major", "F", 0, 4, 0x0002, 2, -1},
    {"BFlatInEFlatMajor", -3, "major", "B", -1, 4, 0x00FD, 4, 0},
    {"CInAMinorIsBelowTheRoot", 0, "minor", "C", 0, 4, 0x0100, -5, 0},
    {"GSharpInAMinor", 0, "minor", "G", 1, 5, 0x0100, 6, 1},
    {"CFlatMajorRoot", -7, "major", "C", -1, 4, 0x00F9, 0, 0},
    {"CSharpMajorRoot", 7, "major", "C", 1, 4, 0x0007, 0, 0},
    {"ESharpInFSharpMinor", 3, "minor", "E", 1, 4, 0x0103, -1, 1},
    {"DoubleFlatInFMajor", -1, "major", "B", -2, 4, 0x00FF, 3, -1},
    {"HighOctave", 0, "major", "D", 0, 8, 0x0000, 29, 0},
};

class Pitches : public Score, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(Pitches, GiveBackStepAndAlterThroughTheKey) {
    // Goes both ways: the stored values are compared with the table, and then the framework turns
    // them back into the letter and alter the text had. A mistake in the key handling that slips
    // through one way would show in the other.
    const PitchCase& c = GetParam();
    const std::string pitch = "<note><pitch><step>" + std::string(c.step) + "</step><alter>" +
                              std::to_string(c.alter) + "</alter><octave>" + std::to_string(c.octave) +
                              "</octave></pitch><duration>4</duration></note>";
    Import(OnePart(pitch, "<divisions>1</divisions><key><fifths>" + std::to_string(c.fifths) +
                              "</fifths><mode>" + c.mode + "</mode></key>"));
    EXPECT_EQ(
        Word(Record(fxhost::measure_record::Tag, RecordKey::Of(1)), fxhost::measure_record::KeySignature),
        c.keyValue);
    ASSERT_EQ(Entries(1).size(), 1u);
    const EXENTRY& entry = Entries(1)[0];
    EXPECT_EQ(entry.notes[0].displacement, c.displacement);
    EXPECT_EQ(entry.notes[0].raiseLower, c.raiseLower);
    const Heard heard = Hear(entry, 1, 1, 0);
    EXPECT_EQ(heard.letter, c.step[0]);
    EXPECT_EQ(heard.alter, c.alter);
}

INSTANTIATE_TEST_SUITE_P(Score, Pitches, ::testing::ValuesIn(pitchCases), CaseName());

TEST_F(Score, UnpitchedNotesSitAtTheirDisplayedStep) {
    Import(OnePart(
        "<note><unpitched><display-step>E</display-step><display-octave>4</display-octave></unpitched>"
        "<duration>4</duration></note>"));
    ASSERT_EQ(Entries(1).size(), 1u);
    // With no key given the steps count from C4, and E is two above it, as for a pitched E4.
    EXPECT_EQ(Entries(1)[0].notes[0].displacement, 2);
}

// ---------------------------------------------------------------------------------------------
// Time: durations, positions, chords, voices.

TEST_F(Score, DurationsAndPositionsComeFromTheDivisions) {
    Import(
        OnePart(Note("C", 4, 4) + Note("D", 4, 3, "<dot/>") + Note("E", 4, 1), "<divisions>2</divisions>"));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 3u);
    // With 2 divisions to the quarter one unit is 512, a quarter being 1024: 4, 3 and 1 units make
    // 2048, 1536 and 512. The starts are the running sums, and the last end, 3584 + 512, is the
    // measure's 4096.
    const std::int16_t durations[] = {2048, 1536, 512};
    const std::int32_t positions[] = {0, 2048, 3584};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].duration, durations[i]) << i;
        EXPECT_EQ(std::int32_t(entries[i].position), positions[i]) << i;
    }
    EXPECT_EQ(host.Current().MeasureDuration(1), 4096);
}

TEST_F(Score, RestsAreEntriesWithoutNotes) {
    Import(OnePart("<note><rest/><duration>2</duration></note>" + Note("G", 4, 2)));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].noteCount, 0);
    // A rest takes its time like a note, so the G starts at 2048. The clear flag is what tells the
    // two apart, and the walk over the shared scores goes by it.
    EXPECT_EQ(entries[0].flags & fxhost::EntryFlagNotes, 0u);
    EXPECT_EQ(entries[1].noteCount, 1);
    EXPECT_NE(entries[1].flags & fxhost::EntryFlagNotes, 0u);
    EXPECT_EQ(std::int32_t(entries[1].position), 2048);
}

TEST_F(Score, BackupAndForwardMoveTheSecondVoice) {
    Import(OnePart(Note("C", 5, 2, "<voice>1</voice>") + Note("D", 5, 2, "<voice>1</voice>") +
                   "<backup><duration>4</duration></backup><forward><duration>1</duration></forward>" +
                   Note("C", 4, 1, "<voice>2</voice>") + Note("D", 4, 2, "<voice>2</voice>")));
    ASSERT_EQ(Entries(1, 1, 0).size(), 2u);
    const auto& second = Entries(1, 1, 1);
    ASSERT_EQ(second.size(), 2u);
    // The cursor stands at 4 quarters after the first voice, goes back to 0 and on to 1, so the
    // second voice starts at 1024. The quarter it skipped leaves no entry behind, and the next
    // note follows at 2048.
    EXPECT_EQ(std::int32_t(second[0].position), 1024);
    EXPECT_EQ(std::int32_t(second[1].position), 2048);
}

TEST_F(Score, ChordNotesShareTheirEntry) {
    Import(OnePart(Note("C", 4, 2) + Note("E", 4, 2, "<chord/>") + Note("G", 4, 2, "<chord/>") +
                   Note("A", 4, 2)));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 2u);
    // E and G join the entry that C opened and don't move the cursor, so A starts after one half
    // note, at 2048. The C and the G still differ in their note IDs.
    ASSERT_EQ(entries[0].noteCount, 3);
    EXPECT_EQ(entries[0].notes[1].displacement, 2);
    EXPECT_EQ(entries[0].notes[2].displacement, 4);
    EXPECT_NE(entries[0].notes[0].noteID, entries[0].notes[2].noteID);
    EXPECT_EQ(std::int32_t(entries[1].position), 2048);
}

// Voices keep the layers their numbers give within the four of their staff; otherwise they take
// the layers in the order of their numbers.
struct VoiceCase {
    const char* name;
    std::vector<int> upper, lower;  // voices on the part's two staves
    // The layers, counted from 0, in which each staff should have its entries; the test expects
    // the others of the four to be empty.
    std::vector<int> upperLayers, lowerLayers;
};

// On the first staff voices 1 to 4 stand for layers 0 to 3 and on the second 5 to 8 do, so 8 lands
// in layer 3. Voice 9 is outside the first staff's four, so 3 and 9 fall back to the order of
// their numbers and take 0 and 1; voice 2 alone on the lower staff takes 0.
const VoiceCase voiceCases[] = {
    {"FourPerStaff", {1, 2}, {5, 6}, {0, 1}, {0, 1}},
    {"LowerStaffNumberedFromOne", {1}, {2}, {0}, {0}},
    {"GapsKeptWithinTheStaff", {1, 3}, {8}, {0, 2}, {3}},
    {"OthersTakeLayersInOrder", {3, 9}, {5}, {0, 1}, {0}},
};

class Voices : public Score, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(Voices, TakeTheLayersOfTheirStaff) {
    const VoiceCase& c = GetParam();
    std::string music;
    // Each voice lasts 4 quarters and is followed by a backup of 4, so the next one starts at the
    // beginning of the measure again.
    for (int voice : c.upper)
        music += Note("C", 5, 4, "<voice>" + std::to_string(voice) + "</voice><staff>1</staff>") +
                 "<backup><duration>4</duration></backup>";
    for (int voice : c.lower)
        music += Note("C", 3, 4, "<voice>" + std::to_string(voice) + "</voice><staff>2</staff>") +
                 "<backup><duration>4</duration></backup>";
    Import(OnePart(music, "<divisions>1</divisions><staves>2</staves>", "Piano"));
    for (int staff = 1; staff <= 2; ++staff) {
        const auto& layers = staff == 1 ? c.upperLayers : c.lowerLayers;
        for (int layer = 0; layer < 4; ++layer) {
            // Goes through the four layers and not just the expected ones, so a voice that lands
            // in a wrong layer is caught twice, by the gap and by the extra entry.
            const bool expected = std::find(layers.begin(), layers.end(), layer) != layers.end();
            EXPECT_EQ(Entries(staff, 1, layer).size(), expected ? 1u : 0u)
                << "staff " << staff << " layer " << layer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Score, Voices, ::testing::ValuesIn(voiceCases), CaseName());

TEST_F(Score, PartWithTwoStavesNamesItsFirstStaff) {
    Import(OnePart(Note("C", 5, 4, "<staff>1</staff>") + "<backup><duration>4</duration></backup>" +
                       Note("C", 3, 4, "<staff>2</staff>"),
                   "<divisions>1</divisions><staves>2</staves>", "Piano ^ Forte"));
    ASSERT_EQ(host.Current().SlotCount(), 2);
    FCStaff first(FrameworkVersion);
    ASSERT_TRUE(first.Load(1));
    std::unique_ptr<FCString> name(first.CreateFullNameString());
    // A caret opens a tag in the stored text, so the one in the name is doubled. Trimming drops
    // the tags and turns the pair back into one caret.
    EXPECT_STREQ(name->GetCString(), "^fontTxt(Font0)^size(12)^nfx(0)Piano ^^ Forte");
    EXPECT_TRUE(name->TrimEnigmaTags());
    EXPECT_STREQ(name->GetCString(), "Piano ^ Forte");
    const RecordBytes* second = Record(fxhost::staff_record::Tag, RecordKey::Of(2));
    ASSERT_NE(second, nullptr);
    // The name belongs to the first staff, so the second has text block 0. Word gives 0 for a
    // missing record too, which is why the record's presence is asserted first.
    EXPECT_EQ(Word(second, fxhost::staff_record::FullNameTextBlock), 0);
    EXPECT_EQ(Word(second, fxhost::score_staff::PartStaff), 1);
    EXPECT_EQ(Word(second, fxhost::score_staff::PartStaves), 2);
    EXPECT_EQ(Entries(2).size(), 1u);
}

TEST_F(Score, TiesAndShownAccidentalsMarkTheirNotes) {
    Import(
        OnePart(Note("C", 4, 2, "<tie type=\"start\"/>") + Note("C", 4, 1, "<tie type=\"stop\"/>") +
                "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration>"
                "<accidental>sharp</accidental><notations><tied type=\"start\"/></notations></note>"));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 3u);
    // The tie flag marks a note that starts a tie, not one that ends it: the first C has it and
    // the second doesn't.
    EXPECT_EQ(entries[0].notes[0].noteFlags & fxhost::NoteFlagTie, fxhost::NoteFlagTie);
    EXPECT_EQ(entries[1].notes[0].noteFlags & (fxhost::NoteFlagTie | 0x01000000u), 0u);
    // Bit 0x01000000 goes with a shown accidental: it is set on the F sharp, whose text has an
    // accidental element, and clear on the C before it. The tie here comes from the notations
    // alone, without the tie element the first C had.
    EXPECT_EQ(entries[2].notes[0].noteFlags & (fxhost::NoteFlagTie | 0x01000000u),
              fxhost::NoteFlagTie | 0x01000000u);
}

// ---------------------------------------------------------------------------------------------
// Measures: time signatures, lengths, widths and numbers.

TEST_F(Score, TimeSignaturesAndMeasureLengths) {
    const std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"><part-name/></score-part></part-list><part "
        "id=\"P1\">"
        "<measure number=\"0\" implicit=\"yes\"><attributes><divisions>2</divisions><time><beats>3</beats>"
        "<beat-type>4</beat-type></time></attributes>" +
        Note("C", 4, 2) + "</measure><measure number=\"1\">" + Note("C", 4, 6) +
        "</measure><measure number=\"2\"><attributes><time><beats>6</beats><beat-type>8</beat-type></time>"
        "</attributes>" +
        Note("C", 4, 3) + "</measure><measure number=\"3\"/></part></score-partwise>";
    Document& document = Import(xml);
    ASSERT_EQ(document.MeasureCount(), 4);
    // Measure lengths follow the music where there is some: 2, 6 and 3 units at 2 to the quarter
    // are 1024, 3072 and 1536, although the third measure is then short for 6/8. The last measure
    // has no notes and takes the length of the time signature still in force, six eighths or 3072.
    const std::int32_t durations[] = {1024, 3072, 1536, 3072};
    const std::int16_t beats[] = {3, 3, 6, 6};
    const std::int16_t beatTypes[] = {4, 4, 8, 8};
    for (int m = 1; m <= 4; ++m) {
        const RecordBytes* record = Record(fxhost::measure_record::Tag, RecordKey::Of(std::uint16_t(m)));
        EXPECT_EQ(document.MeasureDuration(m), durations[m - 1]) << m;
        EXPECT_EQ(Word(record, fxhost::score_measure::TimeBeats), beats[m - 1]) << m;
        EXPECT_EQ(Word(record, fxhost::score_measure::TimeBeatType), beatTypes[m - 1]) << m;
        // Comes from the implicit attribute on the file's first measure, not from its being short:
        // the short 6/8 measure has the flag clear.
        EXPECT_EQ((*record)[fxhost::score_measure::Flags], m == 1 ? fxhost::score_measure::Implicit : 0) << m;
    }
}

TEST_F(Score, MeasureNumbersPrintAsTheFileNumbersThem) {
    // Numbers that no plain count from 1 would give: a start at 0, a letter before or after the
    // number, a jump from 3a to 7. The regions the importer makes have to print each of them
    // exactly.
    const char* numbers[] = {"0", "1", "X1", "2", "3a", "7", "8"};
    std::string measures;
    for (const char* number : numbers)
        measures += "<measure number=\"" + std::string(number) + "\">" +
                    (measures.empty() ? "<attributes><divisions>1</divisions></attributes>" : "") +
                    Note("C", 4, 4) + "</measure>";
    Import(
        "<score-partwise><part-list><score-part id=\"P1\"><part-name/></score-part></part-list><part "
        "id=\"P1\">" +
        measures + "</part></score-partwise>");
    FCMeasureNumberRegions regions;
    regions.LoadAll(FrameworkVersion);
    for (int m = 1; m <= int(std::size(numbers)); ++m) {
        char printed[80] = "";
        EXPECT_GE(regions.CalcMeasureNumber(m, printed), 0) << m;
        EXPECT_STREQ(printed, numbers[m - 1]) << m;
    }
}

TEST_F(Score, WidthsComeFromTheFileOrFromNoteSpacing) {
    const std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"><part-name/></score-part></part-list><part "
        "id=\"P1\">"
        "<measure number=\"1\" width=\"100\"><attributes><divisions>1</divisions></attributes>" +
        Note("C", 4, 4) + "</measure><measure number=\"2\">" + Note("C", 4, 1) + Note("C", 4, 3) +
        "</measure></part></score-partwise>";
    Document& document = Import(xml);
    EXPECT_EQ(document.MeasureWidth(1), 240);  // 10 tenths to a staff space of 24 EVPU
    // The file gives no width here, so the importer falls back on the width that note spacing
    // gives the measure's quarter and dotted half.
    EXPECT_EQ(document.MeasureWidth(2), fxhost::NaturalWidth(document, 2));
}

// ---------------------------------------------------------------------------------------------
// Clefs and transposition.

struct ClefCase {
    const char* name;
    const char* clef;
    std::int16_t offset;
};

const ClefCase clefCases[] = {
    {"Treble", "<sign>G</sign><line>2</line>", 0},
    {"Alto", "<sign>C</sign><line>3</line>", -6},
    {"Tenor", "<sign>C</sign><line>4</line>", -8},
    {"Bass", "<sign>F</sign><line>4</line>", -12},
    {"TrebleOctaveDown", "<sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change>", -7},
    {"Soprano", "<sign>C</sign><line>1</line>", -2},
    {"Baritone", "<sign>F</sign><line>3</line>", -10},
    {"LineDefaultsBySign", "<sign>F</sign>", -12},
    {"Percussion", "<sign>percussion</sign>", 0},
};

class Clefs : public Score, public ::testing::WithParamInterface<ClefCase> {};

TEST_P(Clefs, GiveEntriesTheirOffset) {
    Import(OnePart(Note("C", 4, 4),
                   "<divisions>1</divisions><clef>" + std::string(GetParam().clef) + "</clef>"));
    ASSERT_EQ(Entries(1).size(), 1u);
    FCClefDef clef(FrameworkVersion);
    ASSERT_TRUE(clef.Load(Entries(1)[0].clefIndex));
    EXPECT_EQ(clef.GetClefOffset(), GetParam().offset);
    // C4 has displacement 0, so what the framework makes of its place on the staff is the clef's
    // offset alone.
    EXPECT_EQ(Hear(Entries(1)[0], 1, 1, 0).actualDisplacement, GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Score, Clefs, ::testing::ValuesIn(clefCases), CaseName());

TEST_F(Score, ClefChangeAppliesFromItsPositionOnEveryLayer) {
    Import(OnePart(Note("C", 4, 2, "<voice>1</voice>") +
                       "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" +
                       Note("C", 4, 2, "<voice>1</voice>") + "<backup><duration>4</duration></backup>" +
                       Note("E", 4, 3, "<voice>2</voice>") + Note("E", 4, 1, "<voice>2</voice>"),
                   "<divisions>1</divisions><clef><sign>G</sign><line>2</line></clef>"));
    ASSERT_EQ(Entries(1, 1, 0).size(), 2u);
    ASSERT_EQ(Entries(1, 1, 1).size(), 2u);
    // The change comes after two quarters. On the second layer the first E starts at 0 and lasts
    // past the change, yet keeps the clef it started under; the second starts at quarter 3 and
    // gets the new one. The clef is written among the notes of voice 1 but counts for the other
    // voice too.
    EXPECT_EQ(Entries(1, 1, 0)[0].clefIndex, 0);
    EXPECT_EQ(Entries(1, 1, 0)[1].clefIndex, 3);
    EXPECT_EQ(Entries(1, 1, 1)[0].clefIndex, 0);
    EXPECT_EQ(Entries(1, 1, 1)[1].clefIndex, 3);
}

struct TranspositionCase {
    const char* name;
    const char* transpose;
    // The low byte is the interval as a signed byte and the next four bits are the alteration,
    // also signed, over a 0x2000 that is set in each row. An interval of -7 is 0xF9 and an
    // alteration of -3 is 0xD, so 0x2D02 reads as 2 and -3.
    std::uint16_t word;
    // The interval leads from the sounding note to the written one, so its sign is opposite to the
    // file's: diatonic -1 becomes 1. The alteration is the number of fifths the written key lies
    // above the concert key, 2 for a B flat trumpet. The row of the clarinet in A gives three
    // semitones and no diatonic step, and the importer has to find the 2 steps itself.
    int interval, alteration;
};

const TranspositionCase transpositionCases[] = {
    {"BFlatTrumpet", "<diatonic>-1</diatonic><chromatic>-2</chromatic>", 0x2201, 1, 2},
    {"EFlatAltoSaxophone", "<diatonic>-5</diatonic><chromatic>-9</chromatic>", 0x2305, 5, 3},
    {"HornInF", "<diatonic>-4</diatonic><chromatic>-7</chromatic>", 0x2104, 4, 1},
    {"GuitarAnOctaveDown", "<diatonic>0</diatonic><chromatic>0</chromatic><octave-change>-1</octave-change>",
     0x2007, 7, 0},
    {"PiccoloAnOctaveUp", "<diatonic>0</diatonic><chromatic>0</chromatic><octave-change>1</octave-change>",
     0x20F9, -7, 0},
    {"ClarinetInA", "<chromatic>-3</chromatic>", 0x2D02, 2, -3},
};

class Transpositions : public Score, public ::testing::WithParamInterface<TranspositionCase> {};

TEST_P(Transpositions, PackIntoTheStaffRecord) {
    Import(OnePart(Note("C", 4, 4), "<divisions>1</divisions><transpose>" +
                                        std::string(GetParam().transpose) + "</transpose>"));
    EXPECT_EQ(std::uint16_t(Word(Record(fxhost::staff_record::Tag, RecordKey::Of(1)),
                                 fxhost::staff_record::Transposition)),
              GetParam().word);
    FCStaff staff(FrameworkVersion);
    ASSERT_TRUE(staff.Load(1));
    EXPECT_EQ(staff.GetTransposeInterval(), GetParam().interval);
    EXPECT_EQ(staff.GetTransposeAlteration(), GetParam().alteration);
    // The written C4 is stored at concert pitch; the interval brings it back.
    ASSERT_EQ(Entries(1).size(), 1u);
    // Written C4 on a B flat trumpet sounds as B flat 3, one step under C4, hence -1. Adding the
    // interval then ends on 0, the place where the part shows the note.
    EXPECT_EQ(Entries(1)[0].notes[0].displacement, -GetParam().interval);
    EXPECT_EQ(Hear(Entries(1)[0], 1, 1, 0).actualDisplacement, 0);
}

INSTANTIATE_TEST_SUITE_P(Score, Transpositions, ::testing::ValuesIn(transpositionCases), CaseName());

TEST_F(Score, TransposingPartKeepsTheConcertKeyAndPitch) {
    Import(OnePart(
        "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>4</duration></note>",
        "<divisions>1</divisions><key><fifths>2</fifths></key>"
        "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>"));
    // The part is written with two sharps and its alteration is 2, so the stored concert key has
    // none.
    EXPECT_EQ(
        Word(Record(fxhost::measure_record::Tag, RecordKey::Of(1)), fxhost::measure_record::KeySignature), 0);
    const Heard heard = Hear(Entries(1)[0], 1, 1, 0);
    EXPECT_EQ(heard.letter, 'E');  // written F sharp sounds E
    EXPECT_EQ(heard.alter, 0);
}

// ---------------------------------------------------------------------------------------------
// Tuplets, articulations, expressions.

TEST_F(Score, TupletsKeepWrittenDurationsAndTheirDefinition) {
    const std::string triplet =
        "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
        "</time-modification>";
    Import(OnePart(Note("C", 4, 1, triplet + "<notations><tuplet type=\"start\"/></notations>") +
                       Note("D", 4, 1, triplet) +
                       Note("E", 4, 1, triplet + "<notations><tuplet type=\"stop\"/></notations>") +
                       Note("F", 4, 1, triplet) + Note("G", 4, 1, triplet) + Note("A", 4, 1, triplet) +
                       Note("B", 4, 6),
                   "<divisions>3</divisions>"));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 7u);
    // A triplet eighth is 1 unit of 3 to the quarter, 1024 / 3 or 341.33. Each start is rounded
    // from its own exact place, as 2 * 341.33 = 682.67 gives 683, so the error doesn't add up and
    // the two groups end exactly on 1024 and 2048.
    const std::int32_t positions[] = {0, 341, 683, 1024, 1365, 1707, 2048};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(std::int32_t(entries[i].position), positions[i]) << i;
        // The entry keeps the written eighth of 512, not the 341 it takes up; the last note,
        // outside the tuplets, has 2048.
        EXPECT_EQ(entries[i].duration, i < 6 ? 512 : 2048) << i;
        // Both groups, the second without tuplet notations, have their definition.
        const bool starts = i == 0 || i == 3;
        EXPECT_EQ((entries[i].flags & fxhost::EntryFlagTuplet) != 0, starts) << i;
        const RecordBytes* tuplet =
            Record(fxhost::tuplet_detail::Tag, fxhost::EntryDetailKey(entries[i].entryNumber, 0));
        // Record and flag have to agree: the record sits under the entry number of the note that
        // opens the group, and the other notes have neither.
        ASSERT_EQ(tuplet != nullptr, starts) << i;
        if (!tuplet) continue;
        EXPECT_EQ(tuplet->size(), fxhost::tuplet_detail::Size);
        // Read in order: 3 notes of 512 in the time of 2 of 512.
        EXPECT_EQ(Word(tuplet, 0), 3);
        EXPECT_EQ(Word(tuplet, 2), 512);
        EXPECT_EQ(Word(tuplet, 4), 2);
        EXPECT_EQ(Word(tuplet, 6), 512);
    }
}

TEST_F(Score, ArticulationsGetOneDefinitionPerKind) {
    Import(OnePart(
        Note("C", 4, 1, "<notations><articulations><staccato/><accent/></articulations></notations>") +
        Note("D", 4, 1, "<notations><articulations><staccato/></articulations></notations>") +
        Note("E", 4, 1, "<notations><fermata type=\"inverted\">angled</fermata></notations>") +
        Note("F", 4, 1)));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 4u);
    // In the order of the definition numbers, which is the order in which the music first uses
    // each kind. The second staccato shares definition 1, so there is no fourth.
    const int kinds[] = {2, 0, int(fxhost::FermataKind)};  // staccato, accent, fermata
    for (std::uint16_t number = 1; number <= 3; ++number) {
        const RecordBytes* definition = Record(fxhost::articulation_definition::Tag, RecordKey::Of(number));
        ASSERT_NE(definition, nullptr) << number;
        EXPECT_EQ(definition->size(), fxhost::articulation_definition::Size);
        // Kinds are stored one higher. Accent, kind 0, thus appears as 1 and can't be mixed up
        // with the 0 that Word gives for a missing value.
        EXPECT_EQ(Word(definition, fxhost::articulation_definition::Kind), kinds[number - 1] + 1);
    }
    EXPECT_EQ(Record(fxhost::articulation_definition::Tag, RecordKey::Of(4)), nullptr);
    const RecordBytes* fermata = Record(fxhost::articulation_definition::Tag, RecordKey::Of(3));
    EXPECT_EQ((*fermata)[fxhost::articulation_definition::FermataInverted], 1);
    EXPECT_EQ((*fermata)[fxhost::articulation_definition::FermataShape], 1);

    const std::vector<std::vector<int>> shown = {{1, 2}, {1}, {3}, {}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ((entries[i].flags & 0x00200000u) != 0, !shown[i].empty()) << i;
        FCArticulation articulation(FrameworkVersion);
        for (std::size_t k = 0; k < shown[i].size(); ++k) {
            ASSERT_TRUE(articulation.Load(entries[i].entryNumber, std::int16_t(k))) << i;
            std::unique_ptr<FCArticulationDef> definition(articulation.CreateArticulationDef());
            EXPECT_EQ(definition->GetItemNo(), shown[i][k]);
        }
        // Loading one past the last mark has to fail, which also covers the note without marks,
        // where incidence 0 is refused.
        EXPECT_FALSE(articulation.Load(entries[i].entryNumber, std::int16_t(shown[i].size())));
    }
}

TEST_F(Score, WordsAndDynamicsBecomeExpressionsOfTheirStaff) {
    Import(OnePart(
        Note("C", 4, 1, "<staff>1</staff>") +
            "<direction><direction-type><words>dolce</words></direction-type><staff>2</staff></direction>" +
            "<direction><direction-type><dynamics><mf/></dynamics></direction-type><offset>1</offset>"
            "</direction>" +
            Note("D", 4, 3, "<staff>1</staff>"),
        "<divisions>1</divisions><staves>2</staves>"));
    struct Expected {
        const char* text;
        const char* font;
        int staff;
        std::int32_t position;
    };
    // In staff order, then by position.
    const Expected expected[] = {{"mf", "^fontMus(Font1)", 1, 2048}, {"dolce", "^fontTxt(Font0)", 2, 1024}};
    // The words stand after one quarter and name staff 2, so they are at 1024. The dynamics start
    // there too, but their offset of 1 moves them to 2048, and without a staff element they go to
    // staff 1. Sorted by staff they come first, ahead of words with an earlier position.
    for (std::int16_t incidence = 0; incidence < 2; ++incidence) {
        FCExpression expression(FrameworkVersion);
        ASSERT_TRUE(expression.Load(1, incidence));
        const RecordBytes* record = Record(fxhost::expression_record::Tag, RecordKey::Of(1, incidence));
        EXPECT_EQ(Word(record, fxhost::expression_record::Staff), expected[incidence].staff);
        EXPECT_EQ(Long(record, fxhost::expression_record::Position), expected[incidence].position);
        EXPECT_TRUE(expression.IsVisibleOnStaff(std::int16_t(expected[incidence].staff),
                                                FCStaffListElement::STAFFLIST_MODES(0)));
        std::unique_ptr<FCTextExpressionDef> definition(expression.CreateTextExpressionDef());
        ASSERT_NE(definition, nullptr);
        std::unique_ptr<FCString> text(definition->CreateTextString());
        EXPECT_TRUE(text->StartsWith(expected[incidence].font)) << text->GetCString();
        text->TrimEnigmaTags();
        EXPECT_STREQ(text->GetCString(), expected[incidence].text);
    }
    EXPECT_EQ(Record(fxhost::expression_record::Tag, RecordKey::Of(1, 2)), nullptr);
}

// Grace notes and lyrics are read into the document and a microtone is kept as written, so
// none of them is left out; a second transposition of a staff is.
TEST_F(Score, WhatTheDocumentLeavesOutIsSummed) {
    Import(OnePart(
        "<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" +
        std::string("<note><pitch><step>C</step><alter>0.5</alter><octave>4</octave></pitch>"
                    "<duration>4</duration><lyric><text>la</text></lyric><lyric><text>di</text></lyric>"
                    "</note><attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic>"
                    "</transpose></attributes><attributes><transpose><diatonic>-5</diatonic>"
                    "<chromatic>-9</chromatic></transpose></attributes>")));
    EXPECT_EQ(skipped, "1 change of transposition");
    ASSERT_EQ(Entries(1).size(), 2u);
    EXPECT_EQ(std::int32_t(Entries(1)[0].position), 0);  // the grace note takes no time
    EXPECT_EQ(std::int32_t(Entries(1)[1].position), 0);
    EXPECT_EQ(Entries(1)[1].notes[0].raiseLower, 1);  // a quarter tone up rounds to a semitone
}

// ---------------------------------------------------------------------------------------------
// Bad input: a message naming the file and the line, and no document.

struct BadInput {
    const char* name;
    std::string xml;
    int line;  // 0: the message names no line
    const char* says;
};

std::string ManyMeasures(int count) {
    std::string measures = "<measure><attributes><divisions>1</divisions></attributes></measure>\n";
    for (int m = 1; m < count; ++m) measures += "<measure/>\n";
    return "<score-partwise><part-list><score-part id=\"P1\"/></part-list>\n<part id=\"P1\">\n" + measures +
           "</part></score-partwise>";
}

std::string Chord(int notes) {
    std::string music = Note("C", 4, 4);
    for (int k = 1; k < notes; ++k) music += "\n" + Note("D", 4, 4, "<chord/>");
    return music;
}

std::string ManyVoices(int count) {
    std::string music;
    for (int voice = 1; voice <= count; ++voice)
        music += Note("C", 4, 4, "<voice>" + std::to_string(voice) + "</voice>") +
                 "<backup><duration>4</duration></backup>\n";
    return music;
}

const BadInput badInputs[] = {
    {"NotWellFormed", "<score-partwise>\n<part-list>\n<score-part id=\"P1\">\n</part-list>", 4,
     "not well-formed XML"},
    {"Truncated", OnePart(Note("C", 4, 4)).substr(0, OnePart("").find("<attributes>") + 5), 5,
     "not well-formed XML"},
    {"Empty", "", 0, "not well-formed XML"},
    {"NotAScore", "<html/>", 1, "<html> is not a MusicXML score-partwise"},
    {"Timewise", "<score-timewise/>", 1, "score-timewise"},
    {"UnknownElementInNote",
     OnePart("<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration>"
             "<colour/></note>"),
     6, "<note> holds an unknown element <colour>"},
    {"UnknownElementInMeasure", OnePart("<harmonica/>"), 6, "<measure> holds an unknown element <harmonica>"},
    {"UnknownDirection", OnePart("<direction><direction-type><applause/></direction-type></direction>"), 6,
     "unknown element <applause>"},
    {"UnknownArticulation",
     OnePart(Note("C", 4, 4, "<notations><articulations><wobble/></articulations></notations>")), 6,
     "unknown element <wobble>"},
    {"ChordOfThirteen", OnePart(Chord(13)), 18, "a chord of more than 12 notes"},
    {"FiveVoices", OnePart(ManyVoices(5)), 10, "5 voices, more than its 4 layers"},
    {"TooManyMeasures", ManyMeasures(32768), 32770, "more than 32767 measures"},
    {"KeyBeyondSevenFlats", OnePart("", "<key><fifths>-8</fifths></key>"), 5, "beyond seven sharps or flats"},
    {"OctaveOutOfRange", OnePart(Note("C", 10, 1)), 6, "<octave> must be from 0 to 9, not 10"},
    {"StepNotALetter", OnePart(Note("H", 4, 1)), 6, "<step> must be a letter from A to G"},
    {"OctaveNotANumber",
     OnePart("<note><pitch><step>C</step><octave>four</octave></pitch><duration>1</duration></note>"), 6,
     "<octave> must be a whole number, not 'four'"},
    {"AlterTooFar",
     OnePart("<note><pitch><step>C</step><alter>5</alter><octave>4</octave></pitch><duration>1</duration>"
             "</note>"),
     6, "<alter> must be from -3.5 to 3.5"},
    {"DivisionsZero", OnePart(Note("C", 4, 1), "<divisions>0</divisions>"), 5, "<divisions> must be"},
    {"DurationZero", OnePart(Note("C", 4, 0)), 6, "<duration> must be above 0"},
    {"DurationTooLong", OnePart(Note("C", 4, 40)), 6, "too long for the host's entries"},
    {"NoteBeforeDivisions", OnePart(Note("C", 4, 1), ""), 6, "a note before any <divisions>"},
    {"NoteWithoutPitch", OnePart("<note><duration>1</duration></note>"), 6,
     "neither <pitch>, <unpitched> nor <rest>"},
    {"BackupBeforeTheStart", OnePart("<backup><duration>1</duration></backup>"), 6,
     "goes back before the measure's start"},
    {"ChordWithoutANote", OnePart(Note("C", 4, 1, "<chord/>")), 6, "<chord/> has no note before it"},
    {"VoiceOutOfRange", OnePart(Note("C", 4, 1, "<voice>100</voice>")), 6, "<voice> must be from 1 to 99"},
    {"WidthOutOfRange",
     "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">\n"
     "<measure number=\"1\" width=\"20000\"/></part></score-partwise>",
     2, "the measure width 20000 is out of the range"},
    {"MeasureNumberOutOfRange",
     "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">\n"
     "<measure number=\"40000\"/></part></score-partwise>",
     2, "out of the range the host numbers"},
    {"PartNotListed",
     "<score-partwise><part-list><score-part id=\"P1\"/></part-list>\n<part id=\"P1\"><measure/></part>\n"
     "<part id=\"P2\"><measure/></part></score-partwise>",
     3, "part P2 is not in the <part-list>"},
    {"PartWithoutMusic", "<score-partwise><part-list>\n<score-part id=\"P1\"/></part-list></score-partwise>",
     2, "part P1 is listed but has no music"},
    {"PartsOfDifferentLengths",
     "<score-partwise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list>\n"
     "<part id=\"P1\"><measure/><measure/></part>\n<part id=\"P2\"><measure/></part>"
     "</score-partwise>",
     3, "part P2 has 1 measures where part P1 has 2"},
};

// GoogleTest prints the parameter of a failed test through this. The name is enough there; the XML
// of TooManyMeasures runs to more than 32000 lines.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

class BadInputs : public Score, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, AreRefusedWithFileAndLine) {
    const BadInput& c = GetParam();
    const std::string error = ImportError(c.xml);
    const std::string place = c.line ? "snippet.xml:" + std::to_string(c.line) + ": " : "snippet.xml: ";
    EXPECT_EQ(error.rfind(place, 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Score, BadInputs, ::testing::ValuesIn(badInputs), CaseName());

TEST(ScoreFiles, MissingFileIsNamed) {
    const fxhost::ScoreImport score = fxhost::ImportScoreFile("/nonexistent/score.musicxml");
    EXPECT_FALSE(score.document);
    EXPECT_EQ(score.error, "/nonexistent/score.musicxml: cannot be opened");
}

// ---------------------------------------------------------------------------------------------
// Compressed scores.

// Writes an archive of the given files and answers its bytes.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string path = ::testing::TempDir() + "musicxml_test_archive.mxl";
    int error = 0;
    // Truncating starts an empty archive even if an earlier run left its file behind.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, bytes] : files) {
        // The last argument, 0, leaves the bytes in the caller's hands. libzip reads them when the
        // archive is closed, so the files vector has to live until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    std::remove(path.c_str());
    return contents.str();
}

const std::string container =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container><rootfiles>\n"
    "<rootfile full-path=\"music/score.xml\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n"
    "</rootfiles></container>";

TEST(CompressedScores, ReadTheScoreTheContainerNames) {
    const fxhost::ScoreImport score = fxhost::ImportScore(
        Archive({{"META-INF/container.xml", container}, {"music/score.xml", OnePart(Note("E", 4, 4))}}),
        "score.mxl");
    ASSERT_TRUE(score.document) << score.error;
    const auto* entries = score.document->FindEntries(1, 1, 0);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->at(0).notes[0].displacement, 2);
}

TEST(CompressedScores, FaultsNameTheFileInTheArchive) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string says;
    };
    // The place in a message grows with what is known: the archive, then the member after a colon,
    // then the line within the member. Just the beginning of the message is compared, so a row may
    // stop short of its end.
    const Case cases[] = {
        {{{"music/score.xml", OnePart("")}}, "score.mxl: the archive has no META-INF/container.xml"},
        {{{"META-INF/container.xml", container}}, "score.mxl: the archive has no music/score.xml"},
        {{{"META-INF/container.xml", "<container>\n<rootfiles>"}},
         "score.mxl:META-INF/container.xml:2: not well-formed"},
        {{{"META-INF/container.xml", "<container/>"}},
         "score.mxl:META-INF/container.xml: the container names no score"},
        {{{"META-INF/container.xml", container}, {"music/score.xml", OnePart("<oops/>")}},
         "score.mxl:music/score.xml:6: <measure> holds an unknown element <oops>"},
    };
    for (const Case& c : cases) {
        const fxhost::ScoreImport score = fxhost::ImportScore(Archive(c.files), "score.mxl");
        EXPECT_FALSE(score.document);
        EXPECT_EQ(score.error.rfind(c.says, 0), 0u) << score.error;
    }
    // The first four bytes are the signature of a zip file, so the text is taken for an archive
    // and must fail as one, not as XML.
    const fxhost::ScoreImport damaged =
        fxhost::ImportScore(std::string("PK\x03\x04 not really an archive"), "x.mxl");
    EXPECT_EQ(damaged.error.rfind("x.mxl: not a readable compressed score", 0), 0u) << damaged.error;
}

// ---------------------------------------------------------------------------------------------
// Export.

pugi::xml_document Parsed(const std::string& text) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str()));
    return document;
}

TEST_F(Score, ExportWritesTransposingStavesAtWrittenPitch) {
    Import(OnePart(Note("D", 4, 4),
                   "<divisions>1</divisions><key><fifths>2</fifths></key>"
                   "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>"));
    const fxhost::ScoreExport score = fxhost::ExportScore(host.Current());
    ASSERT_TRUE(score.error.empty()) << score.error;
    const pugi::xml_document written = Parsed(score.text);
    const pugi::xml_node measure = written.child("score-partwise").child("part").child("measure");
    // The document holds the concert key and pitch, no sharps and a C. The export has to undo that
    // shift: the key goes back to 2 sharps and the note to D, which is natural in that key and
    // gets no alter element.
    EXPECT_STREQ(measure.child("attributes").child("key").child_value("fifths"), "2");
    EXPECT_STREQ(measure.child("attributes").child("transpose").child_value("diatonic"), "-1");
    EXPECT_STREQ(measure.child("attributes").child("transpose").child_value("chromatic"), "-2");
    EXPECT_STREQ(measure.child("note").child("pitch").child_value("step"), "D");
    EXPECT_FALSE(measure.child("note").child("pitch").child("alter"));
}

TEST_F(Score, ExportWritesWidthsAndNotePositionsAsLaidOut) {
    Document& document = Import(OnePart(Note("C", 4, 1) + Note("D", 4, 3)));
    document.SetMeasureWidth(1, 300);
    const pugi::xml_document written = Parsed(fxhost::ExportScore(document).text);
    const pugi::xml_node measure = written.child("score-partwise").child("part").child("measure");
    EXPECT_EQ(measure.attribute("width").as_double(), 125.0);  // 300 EVPU in tenths
    int index = 0;
    for (pugi::xml_node note : measure.children("note")) {
        // 5/12 is 10 tenths to 24 EVPU in lowest terms, the factor that made 300 into 125 above.
        // The second note starts after one quarter, at 1024. Positions go through decimal text,
        // hence the small tolerance.
        const double expected = fxhost::NoteOffset(document, 1, index == 0 ? 0 : 1024) * 5 / 12;
        EXPECT_NEAR(note.attribute("default-x").as_double(), expected, 1e-3) << index;
        ++index;
    }
    // Without this count an export with no notes would pass, as the loop wouldn't run.
    EXPECT_EQ(index, 2);
}

TEST_F(Score, ExportOfAGeneratedDocumentKeepsItsMusic) {
    const Document generated = fxhost::GenerateDocument(8, 2);
    const fxhost::ScoreExport score = fxhost::ExportScore(generated);
    ASSERT_TRUE(score.error.empty()) << score.error;
    Document& again = Import(score.text);
    ASSERT_EQ(again.MeasureCount(), generated.MeasureCount());
    ASSERT_EQ(again.SlotCount(), generated.SlotCount());
    for (int m = 1; m <= generated.MeasureCount(); ++m) {
        EXPECT_EQ(again.MeasureWidth(m), generated.MeasureWidth(m)) << m;
        for (int staff = 1; staff <= 2; ++staff)
            for (int layer = 0; layer < 4; ++layer) {
                const auto* before = generated.FindEntries(staff, m, layer);
                const auto* after = again.FindEntries(staff, m, layer);
                // No entries and an empty list count as the same here. The assertion ends the test
                // on a difference, since the loop below indexes both lists by the first one's
                // size.
                ASSERT_EQ(before ? before->size() : 0u, after ? after->size() : 0u)
                    << m << " " << staff << " " << layer;
                for (std::size_t i = 0; before && i < before->size(); ++i) {
                    const EXENTRY& x = (*before)[i];
                    const EXENTRY& y = (*after)[i];
                    EXPECT_EQ(std::int32_t(x.position), std::int32_t(y.position));
                    EXPECT_EQ(x.duration, y.duration);
                    EXPECT_EQ(x.clefIndex, y.clefIndex);
                    ASSERT_EQ(x.noteCount, y.noteCount);
                    EXPECT_EQ(x.flags & fxhost::EntryFlagTuplet, y.flags & fxhost::EntryFlagTuplet);
                    for (int k = 0; k < x.noteCount; ++k) {
                        EXPECT_EQ(x.notes[k].displacement, y.notes[k].displacement);
                        EXPECT_EQ(x.notes[k].raiseLower, y.notes[k].raiseLower);
                        EXPECT_EQ(x.notes[k].noteFlags & fxhost::NoteFlagTie,
                                  y.notes[k].noteFlags & fxhost::NoteFlagTie);
                    }
                }
            }
    }
}

TEST(ScoreOutput, IsWrittenWholeOrNotAtAll) {
    const Document document = fxhost::GenerateDocument(2);
    const std::string path = ::testing::TempDir() + "musicxml_test_out.musicxml";
    {
        // The braces close the stream before WriteScore runs, so the older text is really in the
        // file that has to be replaced.
        std::ofstream old(path);
        old << "an older file";
    }
    const fxhost::FileResult written = fxhost::WriteScore(path, document);
    ASSERT_TRUE(written) << written.error;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    std::ifstream in(path);
    std::ostringstream contents;
    contents << in.rdbuf();
    EXPECT_EQ(contents.str(), fxhost::ExportScore(document).text);
    std::remove(path.c_str());

    const std::string nowhere = ::testing::TempDir() + "no-such-folder/out.musicxml";
    // A folder that doesn't exist makes the write fail, and the message names the path asked for,
    // not the .partial one.
    EXPECT_EQ(fxhost::WriteScore(nowhere, document).error, "cannot write " + nowhere);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_FALSE(std::filesystem::exists(nowhere + ".partial"));
}

// ---------------------------------------------------------------------------------------------
// The shared test suite, end to end.

const std::string scoresFolder = FX_SCORES_DIR;

struct ScoreFile {
    std::string name;  // the test's name: the file's, letters and digits only
    // Empty in the one row that stands for a missing folder, which SetUp and DamagedScores turn
    // into a skip.
    std::string path;
};

std::vector<ScoreFile> SharedScores() {
    std::vector<ScoreFile> files;
    std::error_code error;
    // With the error argument a missing folder gives an empty walk and no exception.
    for (const auto& item : std::filesystem::directory_iterator(scoresFolder, error)) {
        const std::string extension = item.path().extension().string();
        if (extension != ".xml" && extension != ".musicxml" && extension != ".mxl") continue;
        // GoogleTest takes letters, digits and underscores in a parameter name and wants each name
        // once. A file a-1.xml becomes a1, so two files in the folder mustn't differ in
        // punctuation alone.
        std::string name;
        for (char c : item.path().stem().string())
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        files.push_back({name, item.path().string()});
    }
    // The walk comes in no fixed order; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(files.begin(), files.end(),
              [](const ScoreFile& a, const ScoreFile& b) { return a.path < b.path; });
    // A row that skips when the folder is not there, so that the suite still runs.
    if (files.empty()) files.push_back({"FolderMissing", ""});
    return files;
}

std::string ReadFile(const std::string& path) {
    // A file that can't be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// One non-grace note or rest (step 'R') as the file tells it, found by a walk of our own over
// the XML.
struct FileNote {
    // Staves are numbered through the whole score and measures by their place in the part, not by
    // the number in the file. For rests alter and octave are 0.
    int staff, measure;
    std::int32_t position;
    char step;
    int alter, octave;
    bool operator<(const FileNote& o) const {
        // Orders by staff, measure and position, then by pitch. Sorting both lists this way makes
        // the comparison independent of voices, layers and the order within a chord.
        return std::tie(staff, measure, position, step, alter, octave) <
               std::tie(o.staff, o.measure, o.position, o.step, o.alter, o.octave);
    }
    bool operator==(const FileNote& o) const { return !(*this < o) && !(o < *this); }
};

void PrintTo(const ScoreFile& file, std::ostream* out) { *out << file.path; }

std::ostream& operator<<(std::ostream& out, const FileNote& n) {
    return out << "staff " << n.staff << " measure " << n.measure << " at " << n.position << ": " << n.step
               << n.alter << "/" << n.octave;
}

// Every note at written pitch (`concert` false) or at concert pitch.
std::vector<FileNote> NotesOf(const pugi::xml_document& document, bool concert) {
    // Works straight on the XML and borrows just StepSemitones and FloorDiv from fxhost, so a
    // mistake in the importer's reading isn't simply repeated in what it is compared with.
    std::vector<FileNote> notes;
    const pugi::xml_node score = document.child("score-partwise");
    // The first staff of the current part, counted over the score: after a piano with two staves
    // the next part starts at 3.
    int firstStaff = 1;
    for (pugi::xml_node listed : score.child("part-list").children("score-part")) {
        // Parts are taken in the order of the part list, with the music found by ID, since that
        // list and not the order of the part elements numbers the staves.
        const pugi::xml_node part =
            score.find_child_by_attribute("part", "id", listed.attribute("id").value());
        int staves = 1;
        double divisions = 1;
        std::map<int, std::pair<int, int>> transpositions;  // staff -> (steps, semitones) to concert
        int measureNumber = 0;
        for (pugi::xml_node measure : part.children("measure")) {
            ++measureNumber;
            // Both in quarters from the start of the measure; last is where the latest note that
            // isn't a further note of a chord began.
            double cursor = 0, last = 0;
            for (pugi::xml_node child : measure.children()) {
                const std::string name = child.name();
                if (name == "attributes") {
                    if (child.child("divisions")) divisions = child.child("divisions").text().as_double();
                    if (child.child("staves"))
                        staves = std::max(staves, child.child("staves").text().as_int());
                    for (pugi::xml_node t : child.children("transpose")) {
                        // Octaves are folded in as 12 semitones and 7 steps each, so an octave
                        // change of -1 alone gives the pair (-7, -12).
                        const int octave = t.child("octave-change").text().as_int();
                        const int chromatic = t.child("chromatic").text().as_int() + 12 * octave;
                        const int diatonic = t.child("diatonic").text().as_int() + 7 * octave;
                        // Without a number attribute the transposition goes to each of the staves
                        // 1 to 16, otherwise to the one named.
                        for (int s = 1; s <= 16; ++s)
                            if (!t.attribute("number") || t.attribute("number").as_int() == s)
                                transpositions[s] = {diatonic, chromatic};
                    }
                } else if (name == "backup") {
                    // Divided at once by the divisions in force, so a later change of divisions
                    // leaves the cursor right.
                    cursor -= child.child("duration").text().as_double() / divisions;
                } else if (name == "forward") {
                    cursor += child.child("duration").text().as_double() / divisions;
                } else if (name == "note" && !child.child("grace")) {
                    const bool chord = bool(child.child("chord"));
                    // A chord note takes the start of the note before it, since the cursor has
                    // already moved past that note.
                    const double at = chord ? last : cursor;
                    if (!chord) {
                        last = cursor;
                        cursor += child.child("duration").text().as_double() / divisions;
                    }
                    const pugi::xml_node pitch = child.child("pitch");
                    const int staff = child.child("staff") ? child.child("staff").text().as_int() : 1;
                    if (!pitch) {
                        if (child.child("rest"))
                            notes.push_back({firstStaff + staff - 1, measureNumber,
                                             std::int32_t(std::lround(at * 1024)), 'R', 0, 0});
                        continue;
                    }
                    const std::string letters = "CDEFGAB";
                    int step = int(letters.find(pitch.child_value("step")[0]));
                    int octave = pitch.child("octave").text().as_int();
                    // Rounds a microtone to whole semitones, as the importer does: 0.5 becomes 1.
                    int alter = int(std::lround(pitch.child("alter").text().as_double()));
                    if (concert) {
                        // A staff without a transposition gets the map's fresh pair of zeros, and
                        // the steps below then change nothing.
                        const auto [steps, semitones] = transpositions[staff];
                        // Semitones and steps are shifted apart and the spelling is built again
                        // from both. Written F sharp 4 on a B flat trumpet is 48 + 5 + 1 - 2 = 52
                        // semitones and 28 + 3 - 1 = 30 steps. 30 is step 2 of octave 4, an E, and
                        // 52 - (48 + 4) leaves alter 0.
                        const int semitone = octave * 12 + fxhost::StepSemitones(step) + alter + semitones;
                        const int diatonic = octave * 7 + step + steps;
                        // The remainder is kept from going negative for steps under octave 0, and
                        // FloorDiv rounds down to match: -1 gives step 6 in octave -1.
                        step = ((diatonic % 7) + 7) % 7;
                        octave = fxhost::FloorDiv(diatonic, 7);
                        alter = semitone - (octave * 12 + fxhost::StepSemitones(step));
                    }
                    notes.push_back({firstStaff + staff - 1, measureNumber,
                                     std::int32_t(std::lround(at * 1024)), letters[std::size_t(step)], alter,
                                     octave});
                }
            }
        }
        firstStaff += staves;
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Imports one file of the suite for each test and keeps the file's XML beside the host's document.
// SetUp ends in a skip when there is no folder or the importer refuses the file, and the test body
// then doesn't run.
class SharedScoreFiles : public Score, public ::testing::WithParamInterface<ScoreFile> {
protected:
    void SetUp() override {
        if (GetParam().path.empty()) GTEST_SKIP() << "no test scores at " << scoresFolder;
        contents = ReadFile(GetParam().path);
        const fxhost::ScoreImport score = fxhost::ImportScore(contents, GetParam().path);
        if (!score.document) {
            // A file the host cannot take must say which and why.
            EXPECT_EQ(score.error.rfind(GetParam().path + ":", 0), 0u) << score.error;
            // Longer than the path with a colon and a space, so there is an actual reason after
            // the place.
            EXPECT_GT(score.error.size(), GetParam().path.size() + 2);
            GTEST_SKIP() << score.error;
        }
        host.SetCurrent(host.Open(*score.document));
        ASSERT_TRUE(file.load_buffer(contents.data(), contents.size()));
    }
    std::string contents;
    pugi::xml_document file;
};

TEST_P(SharedScoreFiles, EntriesGiveBackEveryNoteOfTheFile) {
    const Document& document = host.Current();
    std::vector<FileNote> heard;
    for (int slot = 1; slot <= document.SlotCount(); ++slot)
        for (int measure = 1; measure <= document.MeasureCount(); ++measure)
            for (int layer = 0; layer < 4; ++layer)
                for (const EXENTRY& entry : Entries(document.StaffAt(slot), measure, layer)) {
                    // Rests have no pitch to ask the framework for, so they go in as the same 'R'
                    // row that NotesOf writes.
                    if (!(entry.flags & fxhost::EntryFlagNotes)) {
                        heard.push_back({document.StaffAt(slot), measure, entry.position, 'R', 0, 0});
                        continue;
                    }
                    const std::int16_t key = Word(
                        document.Find(fxhost::measure_record::Tag, RecordKey::Of(std::uint16_t(measure))), 2);
                    for (int k = 0; k < entry.noteCount; ++k) {
                        const Heard note = Hear(entry, document.StaffAt(slot), measure, k);
                        // Octave 4 starts at step 4 * 7 = 28. F sharp 4 in D major has root step 1
                        // and displacement 2, which makes 31, and FloorDiv puts that in octave 4.
                        // The letter and alter come from the framework.
                        const int diatonic = 28 + fxhost::KeyRootStep(key) + entry.notes[k].displacement;
                        heard.push_back({document.StaffAt(slot), measure, entry.position, note.letter,
                                         note.alter, fxhost::FloorDiv(diatonic, 7)});
                    }
                }
    std::sort(heard.begin(), heard.end());
    const std::vector<FileNote> expected = NotesOf(file, true);
    EXPECT_FALSE(expected.empty());
    // Ends the test on a difference in size, since the loop reads both lists at the same index.
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], expected[i]) << i;
}

TEST_P(SharedScoreFiles, ExportGivesBackTheWrittenNotes) {
    const fxhost::ScoreExport score = fxhost::ExportScore(host.Current());
    ASSERT_TRUE(score.error.empty()) << score.error;
    const pugi::xml_document written = Parsed(score.text);
    EXPECT_EQ(NotesOf(written, false), NotesOf(file, false));
}

TEST_P(SharedScoreFiles, RoundTripGivesTheSameDocument) {
    const Document& first = host.Current();
    const fxhost::ScoreExport score = fxhost::ExportScore(first);
    ASSERT_TRUE(score.error.empty()) << score.error;
    const fxhost::ScoreImport again = fxhost::ImportScore(score.text, "exported.musicxml");
    ASSERT_TRUE(again.document) << again.error;
    const Document& second = *again.document;
    EXPECT_TRUE(again.skipped.empty()) << again.skipped;
    ASSERT_EQ(second.MeasureCount(), first.MeasureCount());
    ASSERT_EQ(second.SlotCount(), first.SlotCount());
    for (const auto& [tag, records] : first.AllRecords()) {
        const auto other = second.AllRecords().find(tag);
        ASSERT_NE(other, second.AllRecords().end()) << QuotedTag(tag);
        // Equal sizes here and an equal number of tags below close the other direction: with each
        // record of the first document found in the second, the second can't hold extra ones.
        EXPECT_EQ(records.size(), other->second.size()) << QuotedTag(tag);
        for (const auto& [key, bytes] : records) {
            const RecordBytes* copy = second.Find(tag, key);
            ASSERT_NE(copy, nullptr) << QuotedTag(tag) << " " << key.Item() << " " << key.Incidence();
            EXPECT_EQ(*copy, bytes) << QuotedTag(tag) << " " << key.Item() << " " << key.Incidence();
        }
    }
    EXPECT_EQ(second.AllRecords().size(), first.AllRecords().size());
    for (int measure = 1; measure <= first.MeasureCount(); ++measure) {
        EXPECT_EQ(second.MeasureDuration(measure), first.MeasureDuration(measure)) << measure;
        for (int slot = 1; slot <= first.SlotCount(); ++slot)
            for (int layer = 0; layer < 4; ++layer) {
                const auto* a = first.FindEntries(first.StaffAt(slot), measure, layer);
                const auto* b = second.FindEntries(first.StaffAt(slot), measure, layer);
                ASSERT_EQ(a ? a->size() : 0u, b ? b->size() : 0u) << measure << " " << slot << " " << layer;
                // Compares the entries as raw bytes, so entry numbers and note IDs must match too,
                // not just the music.
                for (std::size_t i = 0; a && i < a->size(); ++i)
                    EXPECT_EQ(std::memcmp(&(*a)[i], &(*b)[i], sizeof(EXENTRY)), 0)
                        << measure << " " << slot << " " << i;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Score, SharedScoreFiles, ::testing::ValuesIn(SharedScores()), CaseName());

// Damaged copies of the suite's files: cut short anywhere, or with bytes changed, removed or
// repeated. Each ends in a document or in a message that names the file; never in a crash.
TEST(DamagedScores, EndInAMessageOrADocument) {
    const std::vector<ScoreFile> files = SharedScores();
    if (files.front().path.empty()) GTEST_SKIP() << "no test scores at " << scoresFolder;
    // A fixed seed gives the same damaged copies on each run over the same files, so a failure can
    // be repeated.
    std::uint32_t state = 12345;
    const auto random = [&](std::size_t below) {
        // A linear congruential step, wrapping at 32 bits. The low 8 bits are dropped because they
        // repeat after few steps, and a range of 0 is treated as 1, so it gives 0 and not a
        // division by zero.
        state = state * 1664525u + 1013904223u;
        return std::size_t(state >> 8) % std::max<std::size_t>(below, 1);
    };
    // Characters that mean something to XML or to numbers, and \xFF, a byte that valid UTF-8
    // doesn't contain. The string's closing zero isn't among the choices, as the index stays below
    // the size minus 1.
    const char replacements[] = "<>&\"/=x9-0 \n\xFF";
    for (const ScoreFile& file : files) {
        const std::string original = ReadFile(file.path);
        std::vector<std::string> copies;
        // Cuts at 1/24 to 23/24 of the length, so the whole file isn't among them.
        for (int cut = 1; cut < 24; ++cut)
            copies.push_back(original.substr(0, original.size() * std::size_t(cut) / 24));
        for (int change = 0; change < 24; ++change) {
            std::string copy = original;
            const std::size_t at = random(copy.size());
            switch (change % 4) {
                case 0:
                    copy[at] = replacements[random(sizeof replacements - 1)];
                    break;
                case 1:
                    copy.erase(at, random(64));
                    break;
                case 2:
                    copy.insert(at, copy.substr(random(copy.size()), random(200)));
                    break;
                // The change number is 3 or 7 modulo 8 here, so the huge number and the minus sign
                // take turns. A copy without a digit from the chosen place on stays whole.
                default:
                    // A number made large or negative where a digit stood.
                    if (const std::size_t digit = copy.find_first_of("0123456789", at);
                        digit != std::string::npos)
                        copy.replace(digit, 1, change % 8 == 3 ? "99999999" : "-");
            }
            copies.push_back(copy);
        }
        for (std::size_t index = 0; index < copies.size(); ++index) {
            const fxhost::ScoreImport score = fxhost::ImportScore(copies[index], file.path);
            if (score.document) {
                EXPECT_TRUE(score.error.empty());
                // A damaged text that the importer accepts has to give a document that can also be
                // exported.
                EXPECT_TRUE(fxhost::ExportScore(*score.document).error.empty())
                    << file.path << " copy " << index;
            } else {
                EXPECT_EQ(score.error.rfind(file.path + ":", 0), 0u) << score.error;
                EXPECT_GT(score.error.size(), file.path.size() + 2) << file.path << " copy " << index;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The fxhost command line.

struct Finished {
    int status;
    std::string errors;
};

Finished Fxhost(const std::string& arguments) {
    const std::string errors = ::testing::TempDir() + "musicxml_test_stderr.txt";
    // Standard output is dropped and standard error goes to the file. The path and the arguments
    // reach the shell as they are, so they mustn't hold spaces or signs that the shell reads,
    // beyond those meant to part the arguments.
    const int raw =
        std::system((std::string(FX_HOST_PATH) + " " + arguments + " >/dev/null 2>" + errors).c_str());
    // ReadFile takes the text here, before the file is removed. A status without an exit code
    // becomes -1.
    const Finished run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(errors)};
    std::remove(errors.c_str());
    return run;
}

TEST(FxhostScores, SpaceReadsAScoreAndWritesItBack) {
    const std::string in = ::testing::TempDir() + "musicxml_test_in.musicxml";
    const std::string out = ::testing::TempDir() + "musicxml_test_spaced.musicxml";
    // The unnamed stream is closed at the end of the statement, so the file is complete when the
    // program opens it.
    std::ofstream(in) << OnePart("<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" +
                                     Note("C", 4, 1) +
                                     "<attributes><transpose><diatonic>-5</diatonic><chromatic>-9</chromatic>"
                                     "</transpose></attributes>" +
                                     Note("E", 4, 3),
                                 "<divisions>1</divisions><transpose><diatonic>-1</diatonic>"
                                 "<chromatic>-2</chromatic></transpose>");
    const Finished run = Fxhost("space --score " + in + " --out " + out);
    EXPECT_EQ(run.status, 0) << run.errors;
    // What was left out is reported on standard error, but it doesn't make the run fail: the
    // status stays 0.
    EXPECT_EQ(run.errors, "fxhost: " + in + ": skipped 1 change of transposition\n");
    const fxhost::ScoreImport spaced = fxhost::ImportScoreFile(out);
    ASSERT_TRUE(spaced.document) << spaced.error;
    EXPECT_EQ(spaced.document->FindEntries(1, 1, 0)->size(), 3u);  // the grace note is an entry
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(FxhostScores, ScoreThatCannotBeReadStopsBeforeAnyOutput) {
    const std::string in = ::testing::TempDir() + "musicxml_test_bad.musicxml";
    const std::string out = ::testing::TempDir() + "musicxml_test_never.musicxml";
    const std::string picture = ::testing::TempDir() + "musicxml_test_never.svg";
    std::ofstream(in) << OnePart(Chord(13));
    const Finished run = Fxhost("space --score " + in + " --out " + out + " --picture " + picture);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "fxhost: " + in + ":18: a chord of more than 12 notes\n");
    // A refused input has to leave neither the score nor the picture behind.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(picture));
    std::remove(in.c_str());
}

}  // namespace
