// Writing MusicXML: what the export writes, escaped and locale-free, and small scores that
// round-trip to the same document.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>

#include "document/notespacing.h"
#include "document/scorerecords.h"
#include "musicxml/musicxmlexport.h"
#include "tests/scoretest.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Export.

// Small scores whose export reads back as the same document, with nothing left out.
struct RoundTripCase {
    const char* name;
    std::string xml;
};

const RoundTripCase roundTripCases[] = {
    // Written an octave above concert, then a B-flat part: the document keeps the first
    // transposition, and the notes read under the second are written back under the first.
    {"OctaveChangeThenAnotherTransposition",
     OnePart(Note("E", 4, 2) +
                 "<attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>"
                 "</attributes>" +
                 Note("D", 4, 2),
             "<divisions>1</divisions><transpose><diatonic>0</diatonic><chromatic>0</chromatic>"
             "<octave-change>-1</octave-change></transpose>")},
};

class RoundTrips : public Score, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrips, GiveTheSameDocument) {
    const Document& first = Import(GetParam().xml);
    const fxhost::ScoreExport score = fxhost::ExportScore(first);
    ASSERT_TRUE(score.message.empty()) << score.message;
    const fxhost::ScoreImport again = fxhost::ImportScore(score.text, "exported.musicxml");
    ASSERT_TRUE(again.document) << again.message << "\n" << score.text;
    EXPECT_TRUE(again.skipped.empty()) << again.skipped;
    ExpectSameDocument(first, *again.document);
}

INSTANTIATE_TEST_SUITE_P(Score, RoundTrips, ::testing::ValuesIn(roundTripCases), CaseName());

TEST_F(Score, ExportWritesTransposingStavesAtWrittenPitch) {
    Import(OnePart(Note("D", 4, 4),
                   "<divisions>1</divisions><key><fifths>2</fifths></key>"
                   "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>"));
    const fxhost::ScoreExport score = fxhost::ExportScore(host.Current());
    ASSERT_TRUE(score.message.empty()) << score.message;
    const pugi::xml_document written = Parsed(score.text);
    const pugi::xml_node measure = written.child("score-partwise").child("part").child("measure");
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
        const double expected = fxhost::NoteOffset(document, 1, index == 0 ? 0 : 1024) * 5 / 12;
        EXPECT_NEAR(note.attribute("default-x").as_double(), expected, 1e-3) << index;
        ++index;
    }
    EXPECT_EQ(index, 2);
}

// What the export writes that reading it back would not show: elements the reader does without
// (<tied>, <staves>), and records written other ways than the reader writes them.
struct ExportDetailCase {
    const char* name;
    std::string xml;
    void (*change)(Document&);  // what is changed in the imported document, if anything
    std::vector<std::string> written, notWritten;
};

// Stores one 16-bit word into a record of the document.
void PutRecordWord(Document& document, std::uint32_t tag, const RecordKey& key, std::size_t offset,
                   std::uint16_t value) {
    RecordBytes record = *document.Find(tag, key);
    record[offset] = std::uint8_t(value);
    record[offset + 1] = std::uint8_t(value >> 8);
    document.Store(tag, key, std::move(record));
}

// Gives the first expression text of the document the raw text `text`.
void StoreExpressionText(Document& document, const std::string& text) {
    document.Store(raw_text::ExpressionTag, RecordKey::Of(1),
                   RecordBytes(text.c_str(), text.c_str() + text.size() + 1));
}

std::string WithClef(const std::string& clef) {
    return OnePart(Note("C", 4, 4), "<divisions>1</divisions><clef>" + clef + "</clef>");
}

const std::string dynamicF = OnePart(
    "<direction><direction-type><dynamics><f/></dynamics></direction-type></direction>" + Note("C", 4, 4));

const ExportDetailCase exportDetailCases[] = {
    {"TiesAsTieAndTied",
     OnePart(Note("C", 4, 2, "<tie type=\"start\"/><notations><tied type=\"start\"/></notations>") +
             Note("C", 4, 2, "<tie type=\"stop\"/><notations><tied type=\"stop\"/></notations>")),
     nullptr,
     {"<tie type=\"start\"/>", "<tie type=\"stop\"/>", "<notations><tied type=\"start\"/></notations>",
      "<notations><tied type=\"stop\"/></notations>"},
     {}},
    {"StavesOfATwoStaffPart",
     OnePart(Note("C", 5, 4, "<staff>1</staff>") + "<backup><duration>4</duration></backup>" +
                 Note("C", 3, 4, "<staff>2</staff>"),
             "<divisions>1</divisions><staves>2</staves>", "Piano"),
     nullptr,
     {"<staves>2</staves>", "<clef number=\"1\">", "<clef number=\"2\">", "<staff>2</staff>"},
     {}},
    // The 6-bit packing of the transposition word: the interval in bits 6-11, the key's
    // alteration in bits 0-5. 0x0042 is a B-flat part; 0x0001 alters the key alone.
    {"TranspositionWordOfSixBits",
     OnePart(Note("C", 4, 4)),
     [](Document& document) {
         PutRecordWord(document, staff_record::Tag, RecordKey::Of(1), staff_record::Transposition, 0x0042);
     },
     {"<fifths>2</fifths>", "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>",
      "<step>D</step>"},
     {}},
    {"TranspositionWordOfTheKeyAlone",
     OnePart(Note("C", 4, 4)),
     [](Document& document) {
         PutRecordWord(document, staff_record::Tag, RecordKey::Of(1), staff_record::Transposition, 0x0001);
     },
     {"<fifths>1</fifths>", "<step>C</step>"},
     {"<transpose>"}},
    // A clef definition that says only its offset is written as the usual clef of that offset.
    {"AltoClefByItsOffset",
     WithClef("<sign>C</sign><line>3</line>"),
     [](Document& document) { document.SetClefOffset(1, -6); },
     {"<clef><sign>C</sign><line>3</line></clef>"},
     {}},
    {"TenorClefByItsOffset",
     WithClef("<sign>C</sign><line>4</line>"),
     [](Document& document) { document.SetClefOffset(2, -8); },
     {"<clef><sign>C</sign><line>4</line></clef>"},
     {}},
    {"BassClefByItsOffset",
     WithClef("<sign>F</sign><line>4</line>"),
     [](Document& document) { document.SetClefOffset(3, -12); },
     {"<clef><sign>F</sign><line>4</line></clef>"},
     {}},
    {"TrebleClefForAnyOtherOffset",
     WithClef("<sign>C</sign><line>1</line>"),
     [](Document& document) { document.SetClefOffset(4, -2); },
     {"<clef><sign>G</sign><line>2</line></clef>"},
     {}},
    {"FermataOfAnUnknownShape",
     OnePart(Note("C", 4, 4, "<notations><fermata>angled</fermata></notations>")),
     [](Document& document) {
         RecordBytes definition = *document.Find(articulation_definition::Tag, RecordKey::Of(1));
         definition[articulation_definition::FermataShape] = 99;
         document.Store(articulation_definition::Tag, RecordKey::Of(1), std::move(definition));
     },
     {"<fermata></fermata>"},
     {"angled"}},
    // Whether a text is dynamics goes by its first font command, wherever that stands.
    // A plug-in that makes a part of two staves one of a staff: the second staff is a part of its
    // own, and the first part's kept clefs and staves count only the staff it has.
    {"PartWhoseStavesWereLowered",
     OnePart(
         Note("C", 5, 4, "<staff>1</staff>") + "<backup><duration>4</duration></backup>" +
             Note("C", 3, 4, "<staff>2</staff>"),
         "<divisions>1</divisions><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
         "<clef number=\"2\"><sign>F</sign><line>4</line></clef>",
         "Piano"),
     [](Document& document) {
         PutRecordWord(document, staff_record::Tag, RecordKey::Of(1), fxhost::score_staff::PartStaves, 1);
     },
     {"<score-part id=\"P2\">"},
     {}},
    {"DynamicsWhoseFontIsNotFirst",
     dynamicF,
     [](Document& document) { StoreExpressionText(document, "^size(24)^fontMus(Font1)f"); },
     {"<dynamics><f/></dynamics>"},
     {"<words>"}},
    {"WordsWhoseFirstFontIsText",
     dynamicF,
     [](Document& document) { StoreExpressionText(document, "^size(24)^fontTxt(Font0)^fontMus(Font1)f"); },
     {"<words>f</words>"},
     {"<dynamics>"}},
};

class ExportDetails : public Score, public ::testing::WithParamInterface<ExportDetailCase> {};

TEST_P(ExportDetails, AreWritten) {
    const ExportDetailCase& c = GetParam();
    Document& document = Import(c.xml);
    if (c.change) c.change(document);
    const fxhost::ScoreExport score = fxhost::ExportScore(document);
    ASSERT_TRUE(score.message.empty()) << score.message;
    for (const std::string& element : c.written)
        EXPECT_NE(score.text.find(element), std::string::npos) << element;
    for (const std::string& element : c.notWritten)
        EXPECT_EQ(score.text.find(element), std::string::npos) << element;
    if (::testing::Test::HasFailure()) std::cerr << score.text;
}

INSTANTIATE_TEST_SUITE_P(Score, ExportDetails, ::testing::ValuesIn(exportDetailCases), CaseName());

// Texts of the score that hold markup characters come out escaped wherever the export writes
// them, and read back as they were.
struct EscapeCase {
    const char* name;
    std::string xml;
    const char* written;  // as the export must write it
    const char* element;  // the exported element (or attribute's element) that holds the text
    const char* text;     // the text it holds once read
};

const EscapeCase escapeCases[] = {
    {"PartName", OnePart(Note("C", 4, 4), "<divisions>1</divisions>", "Oboe &lt;1&gt; &amp; &quot;2&quot;"),
     "<part-name>Oboe &lt;1&gt; &amp; &quot;2&quot;</part-name>", "part-name", "Oboe <1> & \"2\""},
    {"Words",
     OnePart("<direction><direction-type><words>a &lt; b &amp; &quot;c&quot;</words></direction-type>"
             "</direction>" +
             Note("C", 4, 4)),
     "<words>a &lt; b &amp; &quot;c&quot;</words>", "words", "a < b & \"c\""},
    {"OtherDynamics",
     OnePart("<direction><direction-type><dynamics><other-dynamics>p&lt;&amp;&quot;</other-dynamics>"
             "</dynamics></direction-type></direction>" +
             Note("C", 4, 4)),
     "<other-dynamics>p&lt;&amp;&quot;</other-dynamics>", "other-dynamics", "p<&\""},
    {"MeasureNumber",
     "<score-partwise><part-list><score-part id=\"P1\"><part-name/></score-part></part-list><part "
     "id=\"P1\"><measure number=\"1&quot;&lt;&amp;\"><attributes><divisions>1</divisions></attributes>" +
         Note("C", 4, 4) + "</measure></part></score-partwise>",
     "<measure number=\"1&quot;&lt;&amp;\"", "measure", "1\"<&"},
};

class EscapedTexts : public Score, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapedTexts, AreWrittenEscapedAndReadBackAsTheyWere) {
    const EscapeCase& c = GetParam();
    const fxhost::ScoreExport score = fxhost::ExportScore(Import(c.xml));
    ASSERT_TRUE(score.message.empty()) << score.message;
    EXPECT_NE(score.text.find(c.written), std::string::npos) << score.text;
    const pugi::xml_document written = Parsed(score.text);
    const pugi::xml_node holder = written.find_node(
        [&](const pugi::xml_node& node) { return std::strcmp(node.name(), c.element) == 0; });
    ASSERT_TRUE(holder) << c.element;
    EXPECT_STREQ(
        std::strcmp(c.element, "measure") == 0 ? holder.attribute("number").value() : holder.child_value(),
        c.text);
}

INSTANTIATE_TEST_SUITE_P(Score, EscapedTexts, ::testing::ValuesIn(escapeCases), CaseName());

// A plug-in may store characters in a text that XML cannot hold; the export leaves them out, so
// that it still reads back.
TEST_F(Score, TextsWithCharactersXmlCannotHoldAreWrittenWithoutThem) {
    constexpr std::uint32_t RawTextTag = 0x7478626C;  // 'txbl'
    Document& document = Import(OnePart(Note("C", 4, 4), "<divisions>1</divisions>", "Oboe"));
    const std::string stored =
        "Ob\x01o\x1B\xEF\xBF\xBF\xEF\xBF\xBE"
        "e";
    bool replaced = false;
    for (std::uint16_t item = 1; item < 100 && !replaced; ++item) {
        const RecordBytes* text = document.Find(RawTextTag, RecordKey::Of(item));
        if (!text || std::string(text->begin(), text->end()).find("Oboe") == std::string::npos) continue;
        document.Store(RawTextTag, RecordKey::Of(item), RecordBytes(stored.begin(), stored.end()));
        replaced = true;
    }
    ASSERT_TRUE(replaced);
    const fxhost::ScoreExport score = fxhost::ExportScore(document);
    ASSERT_TRUE(score.Succeeded()) << score.message;
    EXPECT_NE(score.text.find("<part-name>Oboe</part-name>"), std::string::npos) << score.text;
    const fxhost::ScoreImport back = fxhost::ImportScore(score.text, "export.musicxml");
    EXPECT_TRUE(back.Succeeded()) << back.message;
}

// The program's locale, C and C++ alike, set to one that writes decimals with a comma for the
// length of a test, and the classic one put back after it.
class CommaLocale : public Score {
protected:
    void SetUp() override {
        Score::SetUp();
        // A glibc name, then the names Windows' C library knows.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE"}) {
            try {
                std::locale::global(std::locale(name));
            } catch (const std::runtime_error&) {
                // The C++ library knows no such name (MinGW's knows none): the C locale alone.
                std::setlocale(LC_ALL, name);
            }
            if (*std::localeconv()->decimal_point == ',') return;
        }
        FAIL() << "no locale with a decimal comma is installed (scripts/install-deps generates de_DE.UTF-8)";
    }
    void TearDown() override {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        Score::TearDown();
    }
};

TEST_F(CommaLocale, ExportWritesNumbersWithAPointAndNoGrouping) {
    // 1024 divisions, a width of 301 EVPU (125.41666 tenths) and a note off a whole tenth.
    Document& document = Import(OnePart(Note("C", 4, 1) + Note("D", 4, 1023), "<divisions>1024</divisions>"));
    document.SetMeasureWidth(1, 301);
    const fxhost::ScoreExport score = fxhost::ExportScore(document);
    ASSERT_TRUE(score.message.empty()) << score.message;
    EXPECT_NE(score.text.find("width=\"125.4167\""), std::string::npos) << score.text;
    EXPECT_NE(score.text.find("<divisions>1024</divisions>"), std::string::npos) << score.text;
    const pugi::xml_document written = Parsed(score.text);
    int notes = 0;
    for (pugi::xml_node note :
         written.child("score-partwise").child("part").child("measure").children("note")) {
        const std::string x = note.attribute("default-x").value();
        EXPECT_EQ(x.find(','), std::string::npos) << x;
        const double expected = fxhost::NoteOffset(document, 1, notes == 0 ? 0 : 1) * 5 / 12;
        std::istringstream number(x);
        number.imbue(std::locale::classic());
        double read = 0;
        number >> read;
        EXPECT_NEAR(read, expected, 1e-3) << x;
        ++notes;
    }
    EXPECT_EQ(notes, 2);
}

TEST_F(Score, ExportOfAGeneratedDocumentKeepsItsMusic) {
    const Document generated = fxhost::GenerateDocument(8, 2);
    const fxhost::ScoreExport score = fxhost::ExportScore(generated);
    ASSERT_TRUE(score.message.empty()) << score.message;
    Document& again = Import(score.text);
    ASSERT_EQ(again.MeasureCount(), generated.MeasureCount());
    ASSERT_EQ(again.SlotCount(), generated.SlotCount());
    for (int m = 1; m <= generated.MeasureCount(); ++m) {
        EXPECT_EQ(again.MeasureWidth(m), generated.MeasureWidth(m)) << m;
        for (int staff = 1; staff <= 2; ++staff)
            for (int layer = 0; layer < 4; ++layer) {
                const auto* before = generated.FindEntries(staff, m, layer);
                const auto* after = again.FindEntries(staff, m, layer);
                ASSERT_EQ(before ? before->size() : 0u, after ? after->size() : 0u)
                    << m << " " << staff << " " << layer;
                for (std::size_t i = 0; before && i < before->size(); ++i) {
                    const EXENTRY& x = (*before)[i];
                    const EXENTRY& y = (*after)[i];
                    EXPECT_EQ(std::int32_t(x.position), std::int32_t(y.position));
                    EXPECT_EQ(x.duration, y.duration);
                    EXPECT_EQ(x.clefIndex, y.clefIndex);
                    ASSERT_EQ(x.noteCount, y.noteCount);
                    EXPECT_EQ(x.flags & EntryFlagTuplet, y.flags & EntryFlagTuplet);
                    for (int k = 0; k < x.noteCount; ++k) {
                        EXPECT_EQ(x.notes[k].displacement, y.notes[k].displacement);
                        EXPECT_EQ(x.notes[k].raiseLower, y.notes[k].raiseLower);
                        EXPECT_EQ(x.notes[k].noteFlags & NoteFlagTie, y.notes[k].noteFlags & NoteFlagTie);
                    }
                }
            }
    }
}

TEST(ScoreOutput, IsWrittenWholeOrNotAtAll) {
    const Document document = fxhost::GenerateDocument(2);
    const std::string path = ::testing::TempDir() + "musicxml_test_out.musicxml";
    {
        std::ofstream old(path);
        old << "an older file";
    }
    const fxhost::Result written = fxhost::WriteScore(path, document);
    ASSERT_TRUE(written) << written.message;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    std::ifstream in(path);
    std::ostringstream contents;
    contents << in.rdbuf();
    EXPECT_EQ(contents.str(), fxhost::ExportScore(document).text);
    std::remove(path.c_str());

    const std::string nowhere = ::testing::TempDir() + "no-such-folder/out.musicxml";
    EXPECT_EQ(fxhost::WriteScore(nowhere, document).message,
              "cannot write " + nowhere + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_FALSE(std::filesystem::exists(nowhere + ".partial"));
}

}  // namespace
