// Reading score files as they come: bad input refused with its file and line, and compressed
// scores (text encodings have a suite of their own).
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/scoretest.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Bad input: a message naming the file and the line, and no document.

struct BadInput {
    // Labels the row when gtest prints the parameter. Test names must be unique within a suite and
    // hold only letters, digits and underscores, so the rows use single CamelCase words.
    const char* name;
    // A std::string rather than a char pointer, so that a row can hold bytes a C string cannot,
    // such as the NUL inside NulByte.
    std::string xml;
    int line;  // 0: the message names no line
    // A part of the message, looked for at any position in it, so a row can quote just the words
    // that tell its fault from others.
    const char* says;
};

std::string ManyMeasures(int count) {
    std::string measures = "<measure><attributes><divisions>1</divisions></attributes></measure>\n";
    // Starts at 1 because the measure with the attributes already counts as the first.
    for (int m = 1; m < count; ++m) measures += "<measure/>\n";
    return "<score-partwise><part-list><score-part id=\"P1\"/></part-list>\n<part id=\"P1\">\n" + measures +
           "</part></score-partwise>";
}

// A score of `count` parts of `staves` staves each, one part-list line apiece: part N's music
// starts on line count + 2 + N.
std::string ManyParts(int count, int staves = 1) {
    // Both texts grow in the same loop, so that the list and the music name the same ids in the
    // same order.
    std::string list, parts;
    for (int p = 1; p <= count; ++p) {
        // The quotes are part of the string, as it is pasted in as a whole attribute value in both
        // places.
        const std::string id = "\"P" + std::to_string(p) + "\"";
        list += "<score-part id=" + id + "/>\n";
        parts += "<part id=" + id + "><measure><attributes><divisions>1</divisions><staves>" +
                 std::to_string(staves) + "</staves></attributes></measure></part>\n";
    }
    return "<score-partwise><part-list>\n" + list + "</part-list>\n" + parts + "</score-partwise>";
}

// One part of one measure, the measure numbered `number` on line 2.
std::string NumberedMeasure(const std::string& number) {
    return "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">\n<measure "
           "number=\"" +
           number + "\"/></part></score-partwise>";
}

// A quarter note singing `text`.
std::string Lyric(const std::string& text) {
    // The text goes in without any escaping. The rows rely on this to place raw control bytes,
    // character references and entities in the score exactly as they spell them.
    return Note("C", 4, 1, "<lyric><syllabic>single</syllabic><text>" + text + "</text></lyric>");
}

const BadInput badInputs[] = {
    {"NotWellFormed", "<score-partwise>\n<part-list>\n<score-part id=\"P1\">\n</part-list>", 4,
     "not well-formed XML"},
    {"Truncated", OnePart(Note("C", 4, 4)).substr(0, OnePart("").find("<attributes>") + 5), 5,
     "not well-formed XML"},
    {"Empty", "", 0, "not well-formed XML"},
    {"NulByte", std::string("<score-partwise>\n<part-list>\0</part-list></score-partwise>", 58), 2,
     "not well-formed XML: a NUL byte, which XML does not allow"},
    {"CarriageReturnLineEnds", "<score-partwise>\r<part-list>\r<score-part id=\"P1\">\r</part-list>", 4,
     "not well-formed XML"},
    {"CarriageReturnAndLineFeedEnds",
     "<score-partwise>\r\n<part-list>\r\n<score-part id=\"P1\">\r\n</part-list>", 4, "not well-formed XML"},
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
    {"TooManyMeasures", ManyMeasures(32768), 32770, "more than 32767 measures"},
    {"KeyBeyondFifteenFlats", OnePart("", "<key><fifths>-16</fifths></key>"), 5,
     "<fifths> must be from -15 to 15, not -16"},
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
    {"ChangeOfTranspositionBeyondTheWrittenOctaves",
     OnePart(
         "<attributes><transpose><diatonic>0</diatonic><chromatic>0</chromatic></transpose></attributes>\n" +
             Note("C", 9, 1),
         "<divisions>1</divisions><transpose><diatonic>0</diatonic><chromatic>0</chromatic>"
         "<octave-change>-4</octave-change></transpose>"),
     7, "this note would be written in octave 13"},
    {"NoteBeforeTheFirstTransposition",
     OnePart(Note("C", 0, 1) +
             "\n<attributes><transpose><diatonic>0</diatonic><chromatic>0</chromatic><octave-change>4"
             "</octave-change></transpose></attributes>"),
     6, "this note would be written in octave -4"},
    {"ChangeOfTranspositionBeyondATripleSharp",
     OnePart(
         "<attributes><transpose><diatonic>0</diatonic><chromatic>1</chromatic></transpose></attributes>\n"
         "<note><pitch><step>C</step><alter>3</alter><octave>4</octave></pitch><duration>1</duration>"
         "</note>",
         "<divisions>1</divisions><transpose><diatonic>0</diatonic><chromatic>0</chromatic></transpose>"),
     7, "this note would be written altered by 4 semitones"},
    // More parts than staves are refused at the list, before any part is read; more staves
    // at the part that has the 1000th.
    {"MoreThan999Parts", ManyParts(1000), 1001, "the score has more than 999 staves"},
    {"MoreThan999Staves", ManyParts(500, 2), 1002, "the score has more than 999 staves"},
    {"PitchWithoutOctave", OnePart("<note><pitch><step>C</step></pitch><duration>1</duration></note>"), 6,
     "<pitch> has no <octave>"},
    {"MeasureNumberBelowTheHostsRange", NumberedMeasure("-32768"), 2,
     "the measure number -32768 is out of the range the host numbers"},
    {"MeasureNumberAboveTheHostsRange", NumberedMeasure("32768"), 2,
     "the measure number 32768 is out of the range the host numbers"},
    {"RawControlCharacter", OnePart(Lyric("la\x01")), 6, "the character U+0001 is not allowed in XML"},
    {"RawEscape", OnePart(Lyric("\x1B[0m")), 6, "the character U+001B is not allowed in XML"},
    {"RawNoncharacter", OnePart(Lyric("\xEF\xBF\xBF")), 6, "the character U+FFFF is not allowed in XML"},
    {"ReferenceToNul", OnePart(Lyric("&#0;")), 6, "&#0; refers to a character XML does not allow"},
    {"ReferenceToControl", OnePart(Lyric("&#1;")), 6, "&#1; refers to a character XML does not allow"},
    {"ReferenceToSurrogate", OnePart(Lyric("&#xD800;")), 6,
     "&#xD800; refers to a character XML does not allow"},
    {"ReferenceBeyondUnicode", OnePart(Lyric("&#x110000;")), 6,
     "&#x110000; refers to a character XML does not allow"},
    {"ReferenceInAnAttribute", OnePart("<direction placement=\"&#2;\"/>"), 6,
     "&#2; refers to a character XML does not allow"},
    {"UndefinedEntity", OnePart(Lyric("&nbsp;")), 6, "the entity &nbsp; is not one XML defines"},
    {"EntityOfTheDocumentType",
     "<!DOCTYPE score-partwise [<!ENTITY e \"Flute\">]>\n" +
         OnePart(Note("C", 4, 1), "<divisions>1</divisions>", "&e;"),
     3, "the entity &e; is not one XML defines, and the reader expands no others"},
    {"SecondRootElement", OnePart(Note("C", 4, 1)) + "<score-partwise/>", 10, "a second root element"},
    {"TextAfterTheRoot", OnePart(Note("C", 4, 1)) + "garbage", 10, "text outside the score's root element"},
    {"PartsOfDifferentLengths",
     "<score-partwise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list>\n"
     "<part id=\"P1\"><measure/><measure/></part>\n<part id=\"P2\"><measure/></part>"
     "</score-partwise>",
     3, "part P2 has 1 measures where part P1 has 2"},
};

// gtest finds this overload through the argument's type and prints the row's name in a failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds just the parameter; the gtest base class that TEST_P needs comes in
// through Score, so TestWithParam would bring it in a second time.
class BadInputs : public Score, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, AreRefusedWithFileAndLine) {
    const BadInput& c = GetParam();
    const std::string error = ImportError(c.xml);
    const std::string place = c.line ? "snippet.xml:" + std::to_string(c.line) + ": " : "snippet.xml: ";
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. An empty message fails here too.
    EXPECT_EQ(error.rfind(place, 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Score, BadInputs, ::testing::ValuesIn(badInputs), CaseName());

// ---------------------------------------------------------------------------------------------
// Repairs: a malformed score reads as a notation program reads it, each repair told on a line of
// its own with the file and line, and the entries as the repair makes them.

struct RepairCase {
    const char* name;
    std::string xml;
    // The complete messages in the order they are told. They are compared as a whole list, so a
    // repair too many fails as surely as a missing one.
    std::vector<std::string> repairs;
    // In the host's units, 1024 to the quarter, whatever divisions the score counts in.
    std::vector<std::int16_t> durations;  // of the entries of staff 1, measure 1, layer 0
    // The same for layer 1. Rows that leave it out get an empty list, which asserts that nothing
    // was put in the second layer.
    std::vector<std::int16_t> secondLayer;
};

// Has to stand before repairCases: objects with dynamic initialization in one source file are set
// up in the order of their definitions, and the table copies this text.
const std::string TimeInWords = "<time><beats>two</beats><beat-type>4</beat-type></time>";

// Durations convert as duration * 1024 / divisions. With 3 divisions, 1, 2 and 3 become 341.33,
// 682.67 and 1024, held as 341, 683 and 1024, which still add up to two quarters. There an eighth
// would last 1.5 divisions, so the first two notes contradict their type and the third, a quarter
// of 3, does not: hence one message counting 2 notes. A named voice takes a number that no
// numbered voice uses: Upper is 1 when all voices are names, but 2 beside a voice 1.
const RepairCase repairCases[] = {
    {"NoteBeforeTheFirstDivisions",
     OnePart(Note("C", 4, 2) + "\n<attributes><divisions>2</divisions></attributes>\n" + Note("D", 4, 2), ""),
     {"snippet.xml:6: <note> before any <divisions>: read with the part's first, 2 to the quarter"},
     {1024, 1024}},
    {"NoteWithoutAnyDivisions",
     OnePart(Note("C", 4, 1) + "\n" + Note("D", 4, 2), ""),
     {"snippet.xml:6: <note> before any <divisions>: read with 1 division to the quarter, as the part gives "
      "none"},
     {1024, 2048}},
    {"ForwardBeforeAnyDivisions",
     OnePart("<forward><duration>2</duration></forward>\n" + Note("C", 4, 2), ""),
     {"snippet.xml:6: <forward> before any <divisions>: read with 1 division to the quarter, as the part "
      "gives none"},
     {2048}},
    {"TimeInWords",
     OnePart(Note("C", 4, 4), "<divisions>1</divisions>" + TimeInWords),
     {"snippet.xml:5: <time> whose <beats> or <beat-type> is not a whole number: read as the time in force"},
     {4096}},
    {"TypesThatDoNotGiveTheDurations",
     OnePart(Note("C", 4, 1, "<type>eighth</type>") + "\n" + Note("D", 4, 2, "<type>eighth</type>") + "\n" +
                 Note("E", 4, 3, "<type>quarter</type>"),
             "<divisions>3</divisions>"),
     {"snippet.xml:6: <type> that does not give the note's <duration>: read as the duration, the type kept "
      "as written (2 notes of the part)"},
     {341, 683, 1024}},
    {"VoicesNamedByWords",
     OnePart(Note("C", 5, 4, "<voice>Upper</voice>") + "\n<backup><duration>4</duration></backup>\n" +
             Note("E", 4, 2, "<voice>Lower</voice>") + "\n" + Note("F", 4, 2, "<voice>Lower</voice>")),
     {"snippet.xml:6: <voice> 'Upper' is a name: read as voice 1",
      "snippet.xml:8: <voice> 'Lower' is a name: read as voice 2"},
     {4096},
     {2048, 2048}},
    {"VoiceNamedBesideANumberedOne",
     OnePart(Note("C", 5, 4, "<voice>Upper</voice>") + "\n<backup><duration>4</duration></backup>\n" +
             Note("E", 4, 4, "<voice>1</voice>")),
     {"snippet.xml:6: <voice> 'Upper' is a name: read as voice 2"},
     {4096},
     {4096}},
};

void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.name; }

class Repairs : public Score, public ::testing::WithParamInterface<RepairCase> {};

// Reads each score twice: once directly, to see the list of repairs, and once through the fixture,
// so that the entries can be looked up.
TEST_P(Repairs, ReadTheScoreAndSayWhatWasAssumed) {
    const RepairCase& c = GetParam();
    const fxhost::ScoreImport score = fxhost::ImportScore(c.xml, "snippet.xml");
    // Stops the test when there is no document, as the comparisons below would then only add noise
    // to the message shown here.
    ASSERT_TRUE(score.document) << score.message;
    EXPECT_EQ(score.repairs, c.repairs);
    // Entries looks in the score the fixture imported, not in the local result above, so the text
    // has to be imported again.
    Import(c.xml);
    // Collects the durations of one layer in order, so that a difference in number, order or value
    // shows in a single comparison. A layer without entries gives an empty list.
    const auto durations = [&](int layer) {
        std::vector<std::int16_t> found;
        for (const EXENTRY& entry : Entries(1, 1, layer)) found.push_back(entry.duration);
        return found;
    };
    EXPECT_EQ(durations(0), c.durations);
    EXPECT_EQ(durations(1), c.secondLayer);
}

INSTANTIATE_TEST_SUITE_P(Score, Repairs, ::testing::ValuesIn(repairCases), CaseName());

// The directory does not exist either, so opening must fail. The whole message is compared: the
// path as given, and no line number.
TEST(ScoreFiles, MissingFileIsNamed) {
    const fxhost::ScoreImport score = fxhost::ImportScoreFile("/nonexistent/score.musicxml");
    EXPECT_FALSE(score.document);
    EXPECT_EQ(score.message, "/nonexistent/score.musicxml: cannot be opened");
}

// A file larger than the most a score may be is refused before it is read (the file has no
// blocks on disk: reading it would make 512 MB of zeros).
TEST(ScoreFiles, LargerThanTheMostIsRefusedUnread) {
    // TempDir ends in a path separator, so the name can be appended directly.
    const std::string path = ::testing::TempDir() + "musicxml_test_huge.musicxml";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the file is resized.
    std::ofstream(path, std::ios::binary) << "<score-partwise>";
    // 512 << 20 is 536870912 bytes, the most allowed; the one byte more makes this the smallest
    // size that is refused.
    std::filesystem::resize_file(path, (std::uintmax_t(512) << 20) + 1);
    const fxhost::ScoreImport score = fxhost::ImportScoreFile(path);
    // Removed before the checks, so a failing expectation does not leave the file behind.
    std::remove(path.c_str());
    EXPECT_FALSE(score.document);
    // The exact text matters: had the file been read, the unclosed tag and the zeros would have
    // been refused as well, but with another message.
    EXPECT_EQ(score.message, path + ": larger than 512 MB, the most a score may be");
}

// ---------------------------------------------------------------------------------------------
// Compressed scores.

// Writes an archive of the given files and answers its bytes.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& files) {
    // Every call uses the same path; the file lives only until its bytes have been read back.
    const std::string path = ::testing::TempDir() + "musicxml_test_archive.mxl";
    int error = 0;
    // ZIP_TRUNCATE drops whatever an archive already at this path holds, so that it contains just
    // the given files.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    // Bound by reference, not copied: libzip reads the bytes later, so they must be those of
    // `files`, which outlives the archive handle.
    for (const auto& [name, bytes] : files) {
        // The last argument, 0, leaves the buffer with the caller. libzip neither copies nor frees
        // it, and it has to stay unchanged until zip_close.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        // Once added, the source belongs to the archive and must not be freed here.
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // The archive is compressed and written only at this point, and the handle is gone afterwards,
    // so the file cannot be read back any earlier.
    EXPECT_EQ(zip_close(archive), 0);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    std::remove(path.c_str());
    return contents.str();
}

// Names music/score.xml as the score. The tests below store their score under this very path, and
// the one that leaves it out expects the path in the message.
const std::string container =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container><rootfiles>\n"
    "<rootfile full-path=\"music/score.xml\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n"
    "</rootfiles></container>";

TEST(CompressedScores, ReadTheScoreTheContainerNames) {
    const fxhost::ScoreImport score = fxhost::ImportScore(
        Archive({{"META-INF/container.xml", container}, {"music/score.xml", OnePart(Note("E", 4, 4))}}),
        "score.mxl");
    ASSERT_TRUE(score.document) << score.message;
    // Asks the imported document itself for staff 1, measure 1, layer 0, without going through the
    // fixture.
    const auto* entries = score.document->FindEntries(1, 1, 0);
    ASSERT_NE(entries, nullptr);
    // The displacement counts steps from the C of octave 4 when there is no key signature: C is 0,
    // D is 1, E is 2.
    EXPECT_EQ(entries->at(0).notes[0].displacement, 2);
}

// What the host writes it reads: a packed score of 100 MB, such as the export of 8,000 measures on
// 8 staves (87 MB), reads as its plain text does.
TEST(CompressedScores, ReadAScoreOfAHundredMegabytes) {
    // 100 << 20 spaces inside an XML comment, 104857600 bytes ahead of the score. A run of one
    // character packs very small, so the archive stays little while its unpacked score is far
    // larger than it.
    const std::string padding = "<!--" + std::string(100 << 20, ' ') + "-->\n";
    const fxhost::ScoreImport score =
        fxhost::ImportScore(Archive({{"META-INF/container.xml", container},
                                     {"music/score.xml", padding + OnePart(Note("E", 4, 4))}}),
                            "score.mxl");
    ASSERT_TRUE(score.document) << score.message;
    // The measure comes after all the padding, so finding it shows that the unpacked text was read
    // to its end.
    EXPECT_EQ(score.document->MeasureCount(), 1);
}

TEST(CompressedScores, FaultsNameTheFileInTheArchive) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        // The start of the message: the archive's name, then the file within it and the line where
        // these are known.
        std::string says;
    };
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
        // Compares the beginning only, so the not well-formed row need not quote the parser's own
        // words after it.
        EXPECT_EQ(score.message.rfind(c.says, 0), 0u) << score.message;
    }
    // Begins with the signature of a zip entry but has no directory of files after it, so it looks
    // like an archive and cannot be opened as one.
    const fxhost::ScoreImport damaged =
        fxhost::ImportScore(std::string("PK\x03\x04 not really an archive"), "x.mxl");
    EXPECT_EQ(damaged.message.rfind("x.mxl: not a readable compressed score", 0), 0u) << damaged.message;
}

}  // namespace
