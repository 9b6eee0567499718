// Reading MusicXML into host records: pitches through the key, durations and positions, voices
// and layers, measures, clefs and transpositions, each shown by a short inline score.
#include <algorithm>
#include <array>
#include <memory>

#include "document/notespacing.h"
#include "document/scorerecords.h"
#include "tests/scoretest.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Pitches: displacement from the key's root in octave 4, raiseLower against the key signature.

struct PitchCase {
    // The file's side of a case: the key as fifths and mode, then the written pitch. The last
    // three fields are what the records must hold.
    const char* name;
    int fifths;
    const char* mode;
    const char* step;
    int alter;
    int octave;
    // The low byte holds the fifths as a signed byte, the high byte is 1 for minor: -3 in major
    // gives 0x00FD, 3 in minor 0x0103.
    std::int16_t keyValue;
    // Diatonic steps from the key's root in octave 4. F4 in D major is 2 above D; D8 in C major is
    // 4 * 7 + 1 = 29.
    std::int16_t displacement;
    // The written alter less what the key signature already gives the step: F natural in D major
    // is 0 - 1 = -1, B double flat in F major -2 + 1 = -1.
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

// Goes both ways: the import must store the expected words, and Hear must get the written letter
// and alter back from them.
TEST_P(Pitches, GiveBackStepAndAlterThroughTheKey) {
    const PitchCase& c = GetParam();
    const std::string pitch = "<note><pitch><step>" + std::string(c.step) + "</step><alter>" +
                              std::to_string(c.alter) + "</alter><octave>" + std::to_string(c.octave) +
                              "</octave></pitch><duration>4</duration></note>";
    Import(OnePart(pitch, "<divisions>1</divisions><key><fifths>" + std::to_string(c.fifths) +
                              "</fifths><mode>" + c.mode + "</mode></key>"));
    EXPECT_EQ(Word(Record(measure_record::Tag, RecordKey::Of(1)), measure_record::KeySignature), c.keyValue);
    // Stops before the index below if the note was not imported.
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
    // With C as the root, E of octave 4 stands two steps up, just as a pitched E4 would.
    EXPECT_EQ(Entries(1)[0].notes[0].displacement, 2);
}

// ---------------------------------------------------------------------------------------------
// Time: durations, positions, chords, voices.

TEST_F(Score, DurationsAndPositionsComeFromTheDivisions) {
    // With 2 divisions to the quarter a duration d becomes d / 2 * 1024: 4 gives 2048, 3 gives
    // 1536 and 1 gives 512. The dot is already part of the duration and must not lengthen the note
    // again.
    Import(
        OnePart(Note("C", 4, 4) + Note("D", 4, 3, "<dot/>") + Note("E", 4, 1), "<divisions>2</divisions>"));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 3u);
    const std::int16_t durations[] = {2048, 1536, 512};
    const std::int32_t positions[] = {0, 2048, 3584};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].duration, durations[i]) << i;
        EXPECT_EQ(std::int32_t(entries[i].position), positions[i]) << i;
    }
    // 2048 + 1536 + 512, which is four quarters.
    EXPECT_EQ(host.Current().MeasureDuration(1), 4096);
}

TEST_F(Score, RestsAreEntriesWithoutNotes) {
    Import(OnePart("<note><rest/><duration>2</duration></note>" + Note("G", 4, 2)));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].noteCount, 0);
    EXPECT_EQ(entries[0].flags & EntryFlagNotes, 0u);
    EXPECT_EQ(entries[1].noteCount, 1);
    EXPECT_NE(entries[1].flags & EntryFlagNotes, 0u);
    // The rest takes up its two quarters, so the G starts at 2 * 1024.
    EXPECT_EQ(std::int32_t(entries[1].position), 2048);
}

TEST_F(Score, BackupAndForwardMoveTheSecondVoice) {
    // After two notes of 2 the time is 4; the backup returns it to 0 and the forward moves it to
    // 1. The second voice therefore starts at 1024, and its quarter puts the next note at 2048.
    Import(OnePart(Note("C", 5, 2, "<voice>1</voice>") + Note("D", 5, 2, "<voice>1</voice>") +
                   "<backup><duration>4</duration></backup><forward><duration>1</duration></forward>" +
                   Note("C", 4, 1, "<voice>2</voice>") + Note("D", 4, 2, "<voice>2</voice>")));
    ASSERT_EQ(Entries(1, 1, 0).size(), 2u);
    const auto& second = Entries(1, 1, 1);
    // Two entries, not three: the time passed by the forward stays a gap and does not become a
    // rest.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(std::int32_t(second[0].position), 1024);
    EXPECT_EQ(std::int32_t(second[1].position), 2048);
}

TEST_F(Score, ChordNotesShareTheirEntry) {
    Import(OnePart(Note("C", 4, 2) + Note("E", 4, 2, "<chord/>") + Note("G", 4, 2, "<chord/>") +
                   Note("A", 4, 2)));
    // The chord moves time on once, by two quarters, so three notes and the A make two entries and
    // the A starts at 2048.
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(entries[0].noteCount, 3);
    EXPECT_EQ(entries[0].notes[1].displacement, 2);
    EXPECT_EQ(entries[0].notes[2].displacement, 4);
    // Notes of one entry still need IDs of their own to be told apart.
    EXPECT_NE(entries[0].notes[0].noteID, entries[0].notes[2].noteID);
    EXPECT_EQ(std::int32_t(entries[1].position), 2048);
}

// Voices keep the layers their numbers give within the four of their staff; otherwise they take
// the layers in the order of their numbers.
struct VoiceCase {
    const char* name;
    std::vector<int> upper, lower;  // voices on the part's two staves
    // The layers that must be filled on each staff; the others must stay empty.
    std::vector<int> upperLayers, lowerLayers;
};

// Staff 1 has voices 1 to 4 and staff 2 voices 5 to 8 for layers 0 to 3, so voice 8 on the lower
// staff keeps layer 3. Once a voice falls outside its staff's four, the whole staff goes by order:
// 3 and 9 take layers 0 and 1, and 3 does not keep layer 2.
const VoiceCase voiceCases[] = {
    {"FourPerStaff", {1, 2}, {5, 6}, {0, 1}, {0, 1}},
    {"LowerStaffNumberedFromOne", {1}, {2}, {0}, {0}},
    {"GapsKeptWithinTheStaff", {1, 3}, {8}, {0, 2}, {3}},
    {"OthersTakeLayersInOrder", {3, 9}, {5}, {0, 1}, {0}},
};

class Voices : public Score, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(Voices, TakeTheLayersOfTheirStaff) {
    const VoiceCase& c = GetParam();
    // Each voice gets one note of four quarters and a backup to the start, so the voices of a
    // staff all sound together and cannot share a layer.
    std::string music;
    for (int voice : c.upper)
        music += Note("C", 5, 4, "<voice>" + std::to_string(voice) + "</voice><staff>1</staff>") +
                 "<backup><duration>4</duration></backup>";
    for (int voice : c.lower)
        music += Note("C", 3, 4, "<voice>" + std::to_string(voice) + "</voice><staff>2</staff>") +
                 "<backup><duration>4</duration></backup>";
    Import(OnePart(music, "<divisions>1</divisions><staves>2</staves>", "Piano"));
    for (int staff = 1; staff <= 2; ++staff) {
        const auto& layers = staff == 1 ? c.upperLayers : c.lowerLayers;
        // Looks at all four layers, so a voice that lands in the wrong one fails twice, where it
        // is and where it should be.
        for (int layer = 0; layer < 4; ++layer) {
            const bool expected = std::find(layers.begin(), layers.end(), layer) != layers.end();
            EXPECT_EQ(Entries(staff, 1, layer).size(), expected ? 1u : 0u)
                << "staff " << staff << " layer " << layer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Score, Voices, ::testing::ValuesIn(voiceCases), CaseName());

// A voice belongs to the staff its first note stands on: the notes it writes on another staff
// are entries of its layer there. Where a staff has more voices than layers, those that never
// sound at the same time share a layer; where five sound at once, the fifth is kept beside the
// records, and the summary says so at its line.
struct VoicePlaceCase {
    const char* name;
    std::string music;  // one measure of two staves, a quarter a division
    std::string attributes;
    std::vector<std::array<int, 3>> entries;  // staff, layer and how many entries it holds
    // The exact notices with their lines; an empty list means that none may be given.
    std::vector<std::string> notices;
};

// A quarter of the voice on the staff, each on a line of its own.
std::string OnStaff(int voice, int staff, int quarters = 1, const std::string& more = "") {
    return Note(staff == 1 ? "C" : "E", staff == 1 ? 5 : 3, quarters,
                "<voice>" + std::to_string(voice) + "</voice><staff>" + std::to_string(staff) + "</staff>" +
                    more) +
           "\n";
}
// Returns to the start of a measure of four quarters at one division each. This and the next
// string must stay above the table, which copies them while the file's globals are set up in
// order.
const std::string Back4 = "<backup><duration>4</duration></backup>\n";
const std::string TwoStaves = "<divisions>1</divisions><staves>2</staves>";

// In the first case voice 5 starts on staff 2 and visits staff 1 for two quarters, yet all four
// entries stay in layer 0 of staff 2. When the fifth voice starts as the fourth ends, at two
// quarters, layer 3 holds an entry of each. When it sounds against four held notes, its two notes
// get no entry, and the notice names the line of the first.
const VoicePlaceCase voicePlaceCases[] = {
    {"CrossStaffNotesStayInTheLayerOfTheirVoice",
     OnStaff(1, 1, 4) + Back4 + OnStaff(5, 2) + OnStaff(5, 1) + OnStaff(5, 1) + OnStaff(5, 2),
     TwoStaves,
     {{1, 0, 1}, {1, 1, 0}, {2, 0, 4}},
     {}},
    {"VoiceStartingOnTheLowerStaffBelongsThere",
     OnStaff(1, 1, 4) + Back4 + OnStaff(2, 2, 2) + OnStaff(2, 1, 2),
     TwoStaves,
     {{1, 0, 1}, {1, 1, 0}, {2, 0, 2}},
     {}},
    {"VoiceOnBothStavesAtOnceIsAVoiceOfEach",
     OnStaff(1, 1, 4) + Back4 + OnStaff(1, 2, 4),
     TwoStaves,
     {{1, 0, 1}, {2, 0, 1}},
     {}},
    {"FiveVoicesTakingTurnsShareALayer",
     OnStaff(1, 1) + OnStaff(2, 1) + OnStaff(3, 1) + OnStaff(4, 1) + OnStaff(5, 1),
     TwoStaves,
     {{1, 0, 5}, {1, 1, 0}},
     {}},
    {"FifthOfFiveSoundingAtOnceIsKept",
     OnStaff(1, 1, 4) + Back4 + OnStaff(2, 1, 4) + Back4 + OnStaff(3, 1, 4) + Back4 + OnStaff(4, 1, 4) +
         Back4 + OnStaff(5, 1, 2) + OnStaff(5, 1, 2),
     TwoStaves,
     {{1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 0, 0}},
     {"snippet.xml:14: 2 notes of voice 5 kept beside the layers of staff 1 of part P1, where five voices "
      "sound at once"}},
    {"FifthSharesTheLayerOfAVoiceItNeverSoundsWith",
     OnStaff(1, 1, 4) + Back4 + OnStaff(2, 1, 4) + Back4 + OnStaff(3, 1, 4) + Back4 + OnStaff(4, 1, 2) +
         OnStaff(5, 1, 2),
     TwoStaves,
     {{1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {1, 3, 2}},
     {}},
    {"StaffBeyondThoseDeclaredIsAStaffOfThePart",
     OnStaff(1, 1, 4) + Back4 + OnStaff(2, 2, 4),
     "<divisions>1</divisions>",
     {{1, 0, 1}, {2, 0, 1}},
     {"snippet.xml:8: staff 2 named where part P1 declares 1 staff: read as a part of 2 staves"}},
};

class VoicePlaces : public Score, public ::testing::WithParamInterface<VoicePlaceCase> {};

TEST_P(VoicePlaces, FollowTheStaffEachVoiceStartsOn) {
    Import(OnePart(GetParam().music, GetParam().attributes, "Piano"));
    // Checks the layers the case lists; a count of 0 asks for an empty layer.
    for (const auto& [staff, layer, count] : GetParam().entries)
        EXPECT_EQ(Entries(staff, 1, layer).size(), std::size_t(count))
            << "staff " << staff << " layer " << layer;
    EXPECT_EQ(notices, GetParam().notices);
    // Notes kept beside the records are reported as a notice and do not count as skipped.
    EXPECT_EQ(skipped, "");
}

INSTANTIATE_TEST_SUITE_P(Score, VoicePlaces, ::testing::ValuesIn(voicePlaceCases), CaseName());

TEST_F(Score, PartWithTwoStavesNamesItsFirstStaff) {
    // The caret in the name matters: it opens a tag in the host's text, so the import has to
    // double it.
    Import(OnePart(Note("C", 5, 4, "<staff>1</staff>") + "<backup><duration>4</duration></backup>" +
                       Note("C", 3, 4, "<staff>2</staff>"),
                   "<divisions>1</divisions><staves>2</staves>", "Piano ^ Forte"));
    ASSERT_EQ(host.Current().SlotCount(), 2);
    FCStaff first(FrameworkVersion);
    ASSERT_TRUE(first.Load(1));
    // The caller owns the string that is created, so the pointer frees it.
    std::unique_ptr<FCString> name(first.CreateFullNameString());
    EXPECT_STREQ(name->GetCString(), "^fontTxt(Font0)^size(12)^nfx(0)Piano ^^ Forte");
    // Trimming takes the font, size and style tags away and turns the doubled caret back into one.
    EXPECT_TRUE(name->TrimEnigmaTags());
    EXPECT_STREQ(name->GetCString(), "Piano ^ Forte");
    const RecordBytes* second = Record(staff_record::Tag, RecordKey::Of(2));
    ASSERT_NE(second, nullptr);
    // The name is stored once, with the first staff. The second has no text block and is tied to
    // the part by its place, 1 counted from 0, and by the count of 2 staves.
    EXPECT_EQ(Word(second, staff_record::FullNameTextBlock), 0);
    EXPECT_EQ(Word(second, fxhost::score_staff::PartStaff), 1);
    EXPECT_EQ(Word(second, fxhost::score_staff::PartStaves), 2);
    EXPECT_EQ(Entries(2).size(), 1u);
}

TEST_F(Score, TiesAndShownAccidentalsMarkTheirNotes) {
    // The first note has just a tie element, the third just a tied notation, and either marks a
    // start. The second note ends a tie and must stay unmarked.
    Import(
        OnePart(Note("C", 4, 2, "<tie type=\"start\"/>") + Note("C", 4, 1, "<tie type=\"stop\"/>") +
                "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration>"
                "<accidental>sharp</accidental><notations><tied type=\"start\"/></notations></note>"));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].notes[0].noteFlags & NoteFlagTie, NoteFlagTie);
    EXPECT_EQ(entries[1].notes[0].noteFlags & (NoteFlagTie | 0x01000000u), 0u);
    // The bit 0x01000000 goes with the accidental written in the file. The note before has none,
    // so both bits are clear there.
    EXPECT_EQ(entries[2].notes[0].noteFlags & (NoteFlagTie | 0x01000000u), NoteFlagTie | 0x01000000u);
}

// ---------------------------------------------------------------------------------------------
// Measures: time signatures, lengths, widths and numbers.

TEST_F(Score, TimeSignaturesAndMeasureLengths) {
    // Four measures: a short pickup, a full one, a short one under a new signature that is not
    // marked implicit, and an empty one.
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
    // At 2 divisions to the quarter the notes of 2, 6 and 3 last 1, 3 and 1.5 quarters, and the
    // measure is as long as its music. The last one has no music and takes its length from 6/8: 3
    // quarters, or 3072.
    const std::int32_t durations[] = {1024, 3072, 1536, 3072};
    // A signature holds until the next, so measures 2 and 4 repeat the one before them.
    const std::int16_t beats[] = {3, 3, 6, 6};
    const std::int16_t beatTypes[] = {4, 4, 8, 8};
    for (int m = 1; m <= 4; ++m) {
        const RecordBytes* record = Record(measure_record::Tag, RecordKey::Of(std::uint16_t(m)));
        EXPECT_EQ(document.MeasureDuration(m), durations[m - 1]) << m;
        EXPECT_EQ(Word(record, fxhost::score_measure::TimeBeats), beats[m - 1]) << m;
        EXPECT_EQ(Word(record, fxhost::score_measure::TimeBeatType), beatTypes[m - 1]) << m;
        EXPECT_EQ((*record)[fxhost::score_measure::Flags], m == 1 ? fxhost::score_measure::Implicit : 0) << m;
    }
}

TEST_F(Score, MeasureNumbersPrintAsTheFileNumbersThem) {
    // Mixes a start at 0, numbers with letters before or after the digits, and a jump from 3a to
    // 7, so plain counting cannot give them all.
    const char* numbers[] = {"0", "1", "X1", "2", "3a", "7", "8"};
    std::string measures;
    // The attributes go into the first measure alone, while the string is still empty.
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
    // Here m is the measure's place from 1, so place 1 must print "0".
    for (int m = 1; m <= int(std::size(numbers)); ++m) {
        char printed[80] = "";
        EXPECT_GE(regions.CalcMeasureNumber(m, printed), 0) << m;
        EXPECT_STREQ(printed, numbers[m - 1]) << m;
    }
}

// The host numbers a measure by its offset from its place, a signed 16-bit value: the first
// measure may print from -32767 to 32767.
TEST_F(Score, MeasureNumbersReachTheEndsOfTheHostsRange) {
    // At place 1 the number -32767 needs the offset -32768, the lowest a signed 16-bit value
    // holds; 32767 needs 32766.
    for (const char* number : {"-32767", "32767"}) {
        Import(
            "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure "
            "number=\"" +
            std::string(number) + "\"><attributes><divisions>1</divisions></attributes>" + Note("C", 4, 4) +
            "</measure></part></score-partwise>");
        // Loaded anew in each pass, after the import, so that the regions belong to the score just
        // read.
        FCMeasureNumberRegions regions;
        regions.LoadAll(FrameworkVersion);
        char printed[80] = "";
        EXPECT_GE(regions.CalcMeasureNumber(1, printed), 0) << number;
        EXPECT_STREQ(printed, number);
    }
}

TEST_F(Score, WidthsComeFromTheFileOrFromNoteSpacing) {
    // Only the first measure gives a width, so one score covers both sources.
    const std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"><part-name/></score-part></part-list><part "
        "id=\"P1\">"
        "<measure number=\"1\" width=\"100\"><attributes><divisions>1</divisions></attributes>" +
        Note("C", 4, 4) + "</measure><measure number=\"2\">" + Note("C", 4, 1) + Note("C", 4, 3) +
        "</measure></part></score-partwise>";
    Document& document = Import(xml);
    EXPECT_EQ(document.MeasureWidth(1), 240);  // 10 tenths to a staff space of 24 EVPU
    // Compared with the function itself rather than a number, so the test holds when the spacing
    // rules change.
    EXPECT_EQ(document.MeasureWidth(2), fxhost::NaturalWidth(document, 2));
}

// ---------------------------------------------------------------------------------------------
// Clefs and transposition.

// The four usual clefs keep the indexes 0 to 3; any other clef takes the next one.
struct ClefCase {
    const char* name;
    const char* clef;
    std::int16_t offset;
    // Every case imports a score of its own, so the first unusual clef gets 4 each time.
    std::int16_t index;  // of the entry's clef, and the staff's initial clef
};

const ClefCase clefCases[] = {
    {"Treble", "<sign>G</sign><line>2</line>", 0, 0},
    {"Alto", "<sign>C</sign><line>3</line>", -6, 1},
    {"Tenor", "<sign>C</sign><line>4</line>", -8, 2},
    {"Bass", "<sign>F</sign><line>4</line>", -12, 3},
    {"TrebleOctaveDown", "<sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change>", -7, 4},
    {"Soprano", "<sign>C</sign><line>1</line>", -2, 4},
    {"Baritone", "<sign>F</sign><line>3</line>", -10, 4},
    {"LineDefaultsBySign", "<sign>F</sign>", -12, 3},
    {"Percussion", "<sign>percussion</sign>", 0, 4},
};

class Clefs : public Score, public ::testing::WithParamInterface<ClefCase> {};

TEST_P(Clefs, GiveEntriesTheirOffset) {
    Import(OnePart(Note("C", 4, 4),
                   "<divisions>1</divisions><clef>" + std::string(GetParam().clef) + "</clef>"));
    ASSERT_EQ(Entries(1).size(), 1u);
    // The offset is read from the clef definition that the entry's index leads to, so a right
    // index with a wrong definition fails too.
    FCClefDef clef(FrameworkVersion);
    ASSERT_TRUE(clef.Load(Entries(1)[0].clefIndex));
    EXPECT_EQ(clef.GetClefOffset(), GetParam().offset);
    // Middle C in C major has displacement 0, so what Hear returns here is the clef's offset
    // alone.
    EXPECT_EQ(Hear(Entries(1)[0], 1, 1, 0).actualDisplacement, GetParam().offset);
    EXPECT_EQ(Entries(1)[0].clefIndex, GetParam().index);
    EXPECT_EQ(Word(Record(staff_record::Tag, RecordKey::Of(1)), fxhost::score_staff::InitialClef),
              GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Score, Clefs, ::testing::ValuesIn(clefCases), CaseName());

TEST_F(Score, ClefChangeAppliesFromItsPositionOnEveryLayer) {
    // The change stands among the notes of voice 1, at two quarters. Voice 2 is written after the
    // backup and has no clef element of its own, but its second note starts at three quarters and
    // must take the bass clef. Its first starts at 0 and keeps the treble, although it sounds past
    // the change.
    Import(OnePart(Note("C", 4, 2, "<voice>1</voice>") +
                       "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" +
                       Note("C", 4, 2, "<voice>1</voice>") + "<backup><duration>4</duration></backup>" +
                       Note("E", 4, 3, "<voice>2</voice>") + Note("E", 4, 1, "<voice>2</voice>"),
                   "<divisions>1</divisions><clef><sign>G</sign><line>2</line></clef>"));
    ASSERT_EQ(Entries(1, 1, 0).size(), 2u);
    ASSERT_EQ(Entries(1, 1, 1).size(), 2u);
    EXPECT_EQ(Entries(1, 1, 0)[0].clefIndex, 0);
    EXPECT_EQ(Entries(1, 1, 0)[1].clefIndex, 3);
    EXPECT_EQ(Entries(1, 1, 1)[0].clefIndex, 0);
    EXPECT_EQ(Entries(1, 1, 1)[1].clefIndex, 3);
}

TEST_F(Score, ClefChangesInTwoMeasuresApplyInTimeOrder) {
    // A change late in measure 1, then one early in measure 2.
    Import(OnePart(Note("C", 4, 1) + Note("C", 4, 2) +
                       "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" +
                       Note("C", 4, 1) + "</measure><measure number=\"2\">" + Note("C", 4, 1) +
                       "<attributes><clef><sign>C</sign><line>3</line></clef></attributes>" + Note("C", 4, 3),
                   "<divisions>1</divisions><clef><sign>G</sign><line>2</line></clef>"));
    // The first change falls at three quarters of measure 1, the second at one quarter of measure
    // 2. Ordered by position alone the second would come first, so the measure has to count before
    // the position. The first note of measure 2 still has the bass clef, index 3.
    const std::vector<std::vector<std::int16_t>> clefs = {{0, 0, 3}, {3, 1}};
    for (int measure = 1; measure <= 2; ++measure) {
        std::vector<std::int16_t> indexes;
        for (const EXENTRY& entry : Entries(1, measure)) indexes.push_back(entry.clefIndex);
        EXPECT_EQ(indexes, clefs[std::size_t(measure - 1)]) << measure;
    }
}

TEST_F(Score, ImportedScoresNameTheirTextAndMusicFonts) {
    // The fermata is there so that the score has an articulation definition, whose symbol font is
    // checked below.
    Import(OnePart(Note("C", 4, 4, "<notations><fermata/></notations>")));
    char name[256] = "";
    // Font 0 is the one for text, which the part name's tags refer to, and font 1 the one for
    // music.
    EXPECT_EQ(FX_FontNumToName(0, name, FrameworkVersion), 1);
    EXPECT_STREQ(name, "Times New Roman");
    EXPECT_EQ(FX_FontNumToName(1, name, FrameworkVersion), 1);
    EXPECT_STREQ(name, "Bravura");
    FCArticulationDef fermata(FrameworkVersion);
    ASSERT_TRUE(fermata.Load(1));
    char symbolFont[256] = "";
    fermata.GetMainSymbolFont(&symbolFont);
    EXPECT_STREQ(symbolFont, "Bravura");
}

struct TranspositionCase {
    const char* name;
    const char* transpose;
    // The low byte is the interval as a signed byte and the next hex digit the alteration as a
    // signed 4-bit value: 0x20F9 holds -7 and 0, 0x2D02 holds 2 and -3.
    std::uint16_t word;
    // The interval leads from concert to written pitch, so it is the file's diatonic value with
    // the sign turned, octaves included: an octave down gives 7. The alteration is how many fifths
    // the written key lies above the concert key, 2 for the B flat trumpet.
    int interval, alteration;
};

// The clarinet gives no diatonic value, so the importer has to find the 2 steps from the 3
// semitones.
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
    // The record's word is signed; the cast lets it compare with the unsigned value in the table.
    EXPECT_EQ(std::uint16_t(Word(Record(staff_record::Tag, RecordKey::Of(1)), staff_record::Transposition)),
              GetParam().word);
    FCStaff staff(FrameworkVersion);
    ASSERT_TRUE(staff.Load(1));
    // The framework's own staff class must unpack the same two values from the word.
    EXPECT_EQ(staff.GetTransposeInterval(), GetParam().interval);
    EXPECT_EQ(staff.GetTransposeAlteration(), GetParam().alteration);
    // The written C4 is stored at concert pitch; the interval brings it back.
    ASSERT_EQ(Entries(1).size(), 1u);
    // For the trumpet the written C4 sounds a step lower, so -1 is stored.
    EXPECT_EQ(Entries(1)[0].notes[0].displacement, -GetParam().interval);
    // Hear adds the staff's interval again: -1 + 1 = 0, the place of the written note.
    EXPECT_EQ(Hear(Entries(1)[0], 1, 1, 0).actualDisplacement, 0);
}

INSTANTIATE_TEST_SUITE_P(Score, Transpositions, ::testing::ValuesIn(transpositionCases), CaseName());

TEST_F(Score, TransposingPartKeepsTheConcertKeyAndPitch) {
    // The key in the file is the written one, like the notes, so both have to be brought to
    // concert pitch.
    Import(OnePart(
        "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>4</duration></note>",
        "<divisions>1</divisions><key><fifths>2</fifths></key>"
        "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>"));
    // Two written sharps less the trumpet's alteration of 2 leave a concert key of 0.
    EXPECT_EQ(Word(Record(measure_record::Tag, RecordKey::Of(1)), measure_record::KeySignature), 0);
    const Heard heard = Hear(Entries(1)[0], 1, 1, 0);
    // F is step 3 and one step down gives E; the 6 semitones of F sharp less 2 are the 4 of E
    // natural, hence no alter.
    EXPECT_EQ(heard.letter, 'E');  // written F sharp sounds E
    EXPECT_EQ(heard.alter, 0);
}

}  // namespace
