// What the host makes of a score beyond pitches and time: grace and cue entries, stems, beam
// groups and lyric syllables as the framework sees them, and the elements it keeps beside the
// records, written back as they stood until a change to the records says otherwise.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "document/notespacing.h"
#include "framework/finaleframework.h"
#include "musicxml/musicxmlexport.h"
#include "musicxml/musicxmlimport.h"
#include "tests/hostprocess.h"

#include "document/scorerecords.h"
#include "tests/testhost.h"

namespace {

using fxhost::Document;
using fxhost::RecordBytes;
using fxhost::RecordKey;

// A score of one part with one measure of 4/4 in C; `attributes` go with its divisions.
std::string Score(const std::string& music, const std::string& attributes = "") {
    // Two divisions to the quarter make a duration of 1 an eighth and of 8 the full measure.
    // `attributes` land after the time signature. Later rows cut into this text with Replaced,
    // matching pieces such as the divisions, the part list tag, the abbreviation's end tag and the
    // end of measure and part, so those pieces must stay spelled as they are here.
    return "<score-partwise version=\"4.0\">"
           "<identification><creator type=\"composer\">Ann</creator><encoding><software>other</software>"
           "</encoding></identification>"
           "<part-list><part-group type=\"start\" number=\"1\"/><score-part "
           "id=\"Fl\"><part-name>Flute</part-name>"
           "<part-abbreviation>Fl.</part-abbreviation></score-part><part-group type=\"stop\" number=\"1\"/>"
           "</part-list><part id=\"Fl\"><measure number=\"1\"><attributes><divisions>2</divisions><time>"
           "<beats>4</beats><beat-type>4</beat-type></time>" +
           attributes + "</attributes>" + music + "</measure></part></score-partwise>";
}

// A note of the treble staff: its step and octave, duration in eighths, and what follows them.
// A microtone is C5 a quarter tone up.
std::string Note(const std::string& pitch, int eighths, const std::string& more = "") {
    // The first character of `pitch` is the step and the rest the octave, so "C5" gives step C,
    // octave 5. There is no way to pass an alteration; altered notes are written out as literals
    // of their own. `more` follows the duration, which is where MusicXML wants voice, type, stem,
    // staff, beams, notations and lyrics, in that order.
    return "<note><pitch><step>" + pitch.substr(0, 1) + "</step><octave>" + pitch.substr(1) +
           "</octave></pitch><duration>" + std::to_string(eighths) + "</duration>" + more + "</note>";
}
// It fills the measure. The records take it as C sharp: the row that raises its displacement by
// one expects step D with an alteration of 1, while the row that leaves the record alone expects
// the 0.5 back.
const std::string Microtone =
    "<note><pitch><step>C</step><alter>0.5</alter><octave>5</octave></pitch><duration>8</duration></note>";

// The base of the suites that work on a current document. Import has to come first, since Entries
// and Exported read whatever document the host has as current.
class ScoreKeeping : public HostTest {
protected:
    // The checks are EXPECTs because googletest's ASSERTs return nothing and so can't stand in a
    // function that returns a reference. A second call makes the newly imported score the current
    // document, which is how the round trip reads its own export.
    Document& Import(const std::string& xml) {
        fxhost::ScoreImport score = fxhost::ImportScore(xml, "snippet.xml");
        EXPECT_TRUE(score.message.empty()) << score.message;
        EXPECT_TRUE(score.skipped.empty()) << score.skipped;
        // An import that failed has already been reported above. The empty document keeps the
        // dereference on the next line valid, so the test goes on to fail by its own checks and
        // does not crash.
        if (!score.document) score.document = Document{};
        host.SetCurrent(host.Open(std::move(*score.document)));
        return host.Current();
    }
    // Staff 1, measure 1, layer 0, where the first voice of the snippets lands. Measure 2 and
    // other staves have to be asked of the document itself.
    std::vector<EXENTRY>& Entries() { return host.Current().Entries(1, 1, 0); }
    // Writes the current document as it is at the moment of the call, so a change to the records
    // shows only in texts exported after it. An export that reports a message fails the test but
    // still returns its text.
    std::string Exported() {
        const fxhost::ScoreExport score = fxhost::ExportScore(host.Current());
        EXPECT_TRUE(score.message.empty()) << score.message;
        return score.text;
    }
};

// ---------------------------------------------------------------------------------------------
// Entry flags, from the entries' records.

struct EntryCase {
    const char* name;
    std::string music;
    std::string attributes;
    // Counts rests and grace notes too: in a beamed C5, a rest and D5, the rest is entry 1.
    std::size_t index;  // of the entry in layer 0
    // Only the bits in `mask` are compared, so `flags` must hold no bit outside it. Grace and
    // Slash in the mask with Grace alone in the flags says that the entry is a grace note and has
    // no slash.
    std::uint32_t mask, flags;
    // Counted from the start of the measure in EDU, 1024 to a quarter, so an entry after four
    // eighths stands at 2048.
    std::int32_t position;
    // In EDU as well: 512 for an eighth, 4096 for the whole measure. A grace entry has the length
    // of its written type here although it takes no time.
    std::int16_t duration;
};

// Short names for the framework's own flag bits, to keep the rows below readable. These and the
// strings after them are set up in the order they are defined, so they have to stand above the
// tables built from them.
const std::uint32_t Grace = EntryFlagGrace, Cue = EntryFlagCueSize;
const std::uint32_t Slash = EntryFlagGraceSlash;
const std::uint32_t StemGiven = EntryFlagStemGiven, StemUp = EntryFlagStemUp;
const std::uint32_t GroupStart = EntryFlagGroupStart;
// Left open on purpose: the rows append begin, continue or end together with the closing tag.
const std::string Beam1 = "<beam number=\"1\">";
// The bass clef, passed as extra attributes, not the pitch "F4" that Note takes. Its middle line
// is D3, so E3 lies above it and gets its stem down, where the treble clef would turn the same
// note's stem up.
const std::string F4 = "<clef><sign>F</sign><line>4</line></clef>";
// Its stem is down while the beams it is put into have theirs up. If it began a group of its own,
// the main notes after it would take the wrong stem, and the tests would see it.
const std::string GraceA5 =
    "<note><grace/><pitch><step>A</step><octave>5</octave></pitch><stem>down</stem></note>";

// Durations follow the written type: a dotted 16th grace note is 256 + 128 = 384, and one without
// a type counts as an eighth, 512. Positions add up the notes before: after two beamed eighths the
// third entry stands at 1024. For stems the middle line itself counts as above, so B4 is down and
// A4 up. A note outside a beam begins a group of its own, while a rest or grace note inside an
// open beam begins none.
const EntryCase entryCases[] = {
    {"GraceNoteIsAGraceEntry",
     "<note><grace slash=\"yes\"/><pitch><step>D</step><octave>5</octave></pitch>"
     "<type>16th</type><dot/></note>" +
         Note("C5", 8),
     "", 0, Grace, Grace, 0, 384},
    {"GraceNoteWithASlash",
     "<note><grace slash=\"yes\"/><pitch><step>D</step><octave>5</octave></pitch></note>" + Note("C5", 8), "",
     0, Grace | Slash, Grace | Slash, 0, 512},
    {"GraceNoteWithoutASlash",
     "<note><grace slash=\"no\"/><pitch><step>D</step><octave>5</octave></pitch></note>" + Note("C5", 8), "",
     0, Grace | Slash, Grace, 0, 512},
    {"GraceNoteTakesNoTime",
     "<note><grace/><pitch><step>D</step><octave>5</octave></pitch></note>" + Note("C5", 8), "", 1, Grace, 0,
     0, 4096},
    {"GraceNoteWithoutTypeIsAnEighth",
     Note("C5", 4) +
         "<note><grace/><pitch><step>D</step><octave>5</octave>"
         "</pitch></note>" +
         Note("C5", 4),
     "", 1, Grace, Grace, 2048, 512},
    {"CueNoteIsCueSize",
     "<note><cue/><pitch><step>C</step><octave>5</octave></pitch><duration>8</duration></note>", "", 0,
     Cue | Grace, Cue, 0, 4096},
    {"StemAsTheScoreGivesIt", Note("C4", 8, "<stem>down</stem>"), "", 0, StemGiven | StemUp, StemGiven, 0,
     4096},
    {"StemUpAsGiven", Note("A5", 8, "<stem>up</stem>"), "", 0, StemGiven | StemUp, StemGiven | StemUp, 0,
     4096},
    {"StemUpBelowTheMiddleLine", Note("A4", 8), "", 0, StemGiven | StemUp, StemUp, 0, 4096},
    {"StemDownFromTheMiddleLine", Note("B4", 8), "", 0, StemGiven | StemUp, 0, 0, 4096},
    {"StemDownAboveTheBassClefsMiddleLine", Note("E3", 8), F4, 0, StemUp, 0, 0, 4096},
    {"BeamBeginsAGroup", Note("C5", 1, Beam1 + "begin</beam>") + Note("D5", 1, Beam1 + "end</beam>"), "", 0,
     GroupStart, GroupStart, 0, 512},
    {"BeamedNoteContinuesTheGroup",
     Note("C5", 1, Beam1 + "begin</beam>") + Note("D5", 1, Beam1 + "end</beam>"), "", 1, GroupStart, 0, 512,
     512},
    {"ContinuedBeamContinuesTheGroup",
     Note("C5", 1, Beam1 + "begin</beam>") + Note("D5", 1, Beam1 + "continue</beam>") +
         Note("E5", 1, Beam1 + "end</beam>"),
     "", 1, GroupStart, 0, 512, 512},
    {"UnbeamedNoteBeginsAGroupOfItsOwn", Note("C5", 1) + Note("D5", 1), "", 1, GroupStart, GroupStart, 512,
     512},
    {"RestInsideABeamContinuesIt",
     Note("C5", 1, Beam1 + "begin</beam>") + "<note><rest/><duration>1</duration></note>" +
         Note("D5", 1, Beam1 + "end</beam>"),
     "", 1, GroupStart, 0, 512, 512},
    {"GraceNoteInsideAnOpenBeamBeginsNoGroup",
     Note("C4", 1, "<stem>up</stem>" + Beam1 + "begin</beam>") + GraceA5 +
         Note("D4", 1, "<stem>up</stem>" + Beam1 + "continue</beam>"),
     "", 1, GroupStart, 0, 512, 512},
    {"BeamAfterItsEndBeginsAGroup",
     Note("C5", 1, Beam1 + "begin</beam>") + Note("D5", 1, Beam1 + "end</beam>") + Note("E5", 1), "", 2,
     GroupStart, GroupStart, 1024, 512},
};

// googletest finds this by the row's type, so it has to stay in the same namespace as the struct.
// Failures then show the row's name and not a dump of its fields.
void PrintTo(const EntryCase& row, std::ostream* out) { *out << row.name; }

// ScoreKeeping is a test fixture already, so only the parameter interface is added. TestWithParam
// would bring in a second testing::Test base.
class EntryFlags : public ScoreKeeping, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryFlags, HoldWhatTheScoreSays) {
    Import(Score(GetParam().music, GetParam().attributes));
    // An ASSERT, because the next line indexes the entries and must not run past the end when the
    // import gave fewer.
    ASSERT_GT(Entries().size(), GetParam().index);
    const EXENTRY& entry = Entries()[GetParam().index];
    // The mask leaves out bits that the row says nothing about, so a row on grace notes does not
    // depend on how the stem was chosen.
    EXPECT_EQ(entry.flags & GetParam().mask, GetParam().flags);
    EXPECT_EQ(std::int32_t(entry.position), GetParam().position);
    EXPECT_EQ(entry.duration, GetParam().duration);
}

INSTANTIATE_TEST_SUITE_P(Notes, EntryFlags, ::testing::ValuesIn(entryCases), CaseName());

// The framework's stem rule over a layer: a beamed note takes its group's stem.
TEST_F(ScoreKeeping, FrameworkSeesTheStemOfTheBeamGroup) {
    // C5 lies above the middle line, so an upward stem can come only from what the score gives.
    // The durations 1 + 1 + 6 fill the eight eighths of the measure.
    Import(Score(Note("C5", 1, "<stem>up</stem>" + Beam1 + "begin</beam>") +
                 Note("D5", 1, "<stem>down</stem>" + Beam1 + "end</beam>") + Note("C6", 6)));
    // Layer 0 of staff 1 in measure 1, the same entries that Entries() gives, but read through the
    // framework as a plug-in would read them.
    FCNoteEntryLayer layer(0, 1, 1, 1);
    ASSERT_TRUE(layer.Load());
    // Guards the GetItemAt calls below, whose results are used without a check for null.
    ASSERT_EQ(layer.count, 3);
    const auto stemUp = [&](int index) {
        // GetItemAt hands out the collection's general item type; the items of an entry layer are
        // note entries, so the cast down holds.
        return static_cast<FCNoteEntry*>(layer.GetItemAt(index))->CalcStemUp();
    };
    EXPECT_TRUE(stemUp(0));
    EXPECT_TRUE(stemUp(1));   // its own says down, its group's up
    EXPECT_FALSE(stemUp(2));  // chosen by the host: above the middle line
}

// A grace note inside a beam of main notes starts no group: the main notes after it keep the
// stem of the group they belong to.
TEST_F(ScoreKeeping, FrameworkSeesTheMainBeamsStemPastAGraceNote) {
    // Six entries result: C4, the grace note, D4, E4, F4 and C5. The grace note adds no time, so 1
    // + 1 + 1 + 1 + 4 still fills the measure. The beam has to run on past D4 to show that the
    // group holds for more than the note right after the grace note.
    Import(Score(Note("C4", 1, "<stem>up</stem>" + Beam1 + "begin</beam>") + GraceA5 +
                 Note("D4", 1, "<stem>up</stem>" + Beam1 + "continue</beam>") +
                 Note("E4", 1, "<stem>up</stem>" + Beam1 + "continue</beam>") +
                 Note("F4", 1, "<stem>up</stem>" + Beam1 + "end</beam>") + Note("C5", 4)));
    FCNoteEntryLayer layer(0, 1, 1, 1);
    ASSERT_TRUE(layer.Load());
    ASSERT_EQ(layer.count, 6);
    // Entry 1 is the grace note, whose own stem is down, and entry 5 is the unbeamed C5. Only the
    // four notes of the main beam are asked about.
    for (int index : {0, 2, 3, 4})
        EXPECT_TRUE(static_cast<FCNoteEntry*>(layer.GetItemAt(index))->CalcStemUp()) << "entry " << index;
}

// ---------------------------------------------------------------------------------------------
// Lyrics.

using fxhost::Syllable;

// The first note carries two verses and the second one, so the test covers both several syllables
// on an entry and the order they come in. The second verse gives no syllabic, which has to be read
// as a single syllable.
TEST_F(ScoreKeeping, LyricsAreSyllablesOnTheirEntries) {
    Document& document =
        Import(Score(Note("C5", 4,
                          "<lyric number=\"1\"><syllabic>begin</syllabic><text>Ma</text></lyric>"
                          "<lyric number=\"2\"><text>Oh</text><extend/></lyric>") +
                     Note("D5", 4, "<lyric number=\"1\"><syllabic>end</syllabic><text>ry</text></lyric>")));
    // Both entries are indexed below, so a shorter list must end the test here.
    ASSERT_EQ(Entries().size(), 2u);
    // The flag tells a reader of the entry that lyric details exist for it; the syllables
    // themselves are fetched by SyllablesOf.
    EXPECT_TRUE(Entries()[0].flags & EntryFlagLyrics);
    const std::vector<Syllable> first = SyllablesOf(document, Entries()[0]);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].verse, 1);
    EXPECT_EQ(first[0].syllabic, 1);  // begin
    EXPECT_EQ(first[0].text, "Ma");
    EXPECT_EQ(first[1].verse, 2);
    EXPECT_EQ(first[1].syllabic, 0);  // single
    // Compared whole, not masked: the extender line is the only flag this syllable may have.
    EXPECT_EQ(first[1].flags, lyric_detail::Extend);
    EXPECT_EQ(first[1].text, "Oh");
    const std::vector<Syllable> second = SyllablesOf(document, Entries()[1]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].syllabic, 3);  // end
    EXPECT_EQ(second[0].text, "ry");
}

// ---------------------------------------------------------------------------------------------
// Kept material: written back as it stood; what a change to the records touches is written
// from the records.

std::int16_t& Displacement(Document& document) { return document.Entries(1, 1, 0)[0].notes[0].displacement; }

// A row reads `score`, applies `change` to the records and looks at the exported text. Many scores
// appear twice, once unchanged to show that the kept element comes back, and once with a change
// that must make it go.
struct KeptCase {
    const char* name;
    std::string score;
    // Given as nullptr where nothing changes, which makes an empty function; the test has to ask
    // before calling it.
    std::function<void(Document&)> change;  // none: the document as read
    // The strings in `present` must be found one after another in this order, while those in
    // `absent` may occur nowhere in the text. Both are compared byte for byte, so they depend on
    // how the export orders attributes and breaks lines.
    std::vector<std::string> present, absent;
};

// The words become an expression record, but the tempo has no part in it. When a row erases that
// record, the words and the placement must go and the sound element must remain.
const std::string Words =
    "<direction placement=\"above\"><direction-type><words>Calmo</words></direction-type>"
    "<sound tempo=\"60\"/></direction>";

// The score with `from` replaced by `to`, once.
std::string Replaced(std::string score, const std::string& from, const std::string& to) {
    // `from` must occur in the score. Otherwise find gives npos and replace throws
    // std::out_of_range, and since the tables are built before main, the program would end before
    // a test runs. Only the first occurrence is replaced.
    return score.replace(score.find(from), from.size(), to);
}

// Goes back over the full measure at two divisions to the quarter, so the next voice starts at the
// beginning again. It does not fit scores made by WithDivisions.
const std::string Back8 = "<backup><duration>8</duration></backup>";

// Starts with a space because it is appended directly to the version attribute of the root
// element.
const std::string Xlink = " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
// Its href uses the xlink prefix, so it is well formed only in a score whose root declares that
// prefix. The row that uses it checks that the export writes the declaration along with the
// credit.
const std::string CreditImage =
    "<credit page=\"1\"><credit-image xlink:href=\"logo.png\" type=\"image/png\" height=\"10\" "
    "width=\"10\"/></credit>";
// A part in B flat with a doubling an octave away. The rows expect the element back whole, the
// doubling included.
const std::string DoubledTransposition =
    "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic><double/></transpose>";

// Tuplets the records hold one level of, or none: a triplet inside a quintuplet (60 divisions),
// seven eighths in the time of three rounded to the divisions (480), a triplet of two notes and
// a note of a third (3).
std::string Modified(int actual, int normal, const std::string& more = "") {
    // `more` comes after the normal notes, which is the place for a normal type. The written
    // duration is the type's length times normal over actual: with 3 divisions to the quarter an
    // eighth is 1.5, and at 3:2 it becomes 1.
    return "<time-modification><actual-notes>" + std::to_string(actual) + "</actual-notes><normal-notes>" +
           std::to_string(normal) + "</normal-notes>" + more + "</time-modification>";
}
std::string Notations(const std::string& inside) { return "<notations>" + inside + "</notations>"; }
std::string WithDivisions(int divisions, const std::string& music, const std::string& attributes = "") {
    // The measure stays 4/4, so the durations in `music` have to add up to four times `divisions`.
    return Replaced(Score(music, attributes), "<divisions>2</divisions>",
                    "<divisions>" + std::to_string(divisions) + "</divisions>");
}
const std::string Eighth = "<type>eighth</type>";
// With 60 divisions to the quarter an eighth is 30, and five in the time of four make it 24.
const std::string Quintuplet = Eighth + Modified(5, 4);
// The ratios of both levels multiplied: 5:4 times 3:2 is 15:8, so an eighth of 30 divisions lasts
// 16.
const std::string InQuintuplet = Eighth + Modified(15, 8, "<normal-type>eighth</normal-type>");
// Names the inner ratio 3:2 outright, because the notes' time modification gives only the product
// 15:8 and does not tell the two levels apart.
const std::string InnerStart =
    "<tuplet number=\"2\" type=\"start\"><tuplet-actual><tuplet-number>3</tuplet-number></tuplet-actual>"
    "<tuplet-normal><tuplet-number>2</tuplet-number></tuplet-normal></tuplet>";
// The quintuplet holds one eighth, the inner triplet in the place of two, and two more eighths: 24
// + 3 × 16 + 24 + 24 = 120, a half note. The B4 adds the other 120 of the measure's 240.
const std::string Nested = WithDivisions(
    60, Note("C5", 24, Quintuplet + Notations("<tuplet number=\"1\" type=\"start\"/>")) +
            Note("D5", 16, InQuintuplet + Notations(InnerStart)) + Note("E5", 16, InQuintuplet) +
            Note("F5", 16, InQuintuplet + Notations("<tuplet number=\"2\" type=\"stop\"/>")) +
            Note("G5", 24, Quintuplet) +
            Note("A5", 24, Quintuplet + Notations("<tuplet number=\"1\" type=\"stop\"/>")) +
            Note("B4", 120, "<type>half</type>"));
// An eighth is 240 divisions, and 3/7 of that is 102.86. Six notes of 103 and a last one of 102
// give exactly 720, three eighths; the half note of 960 and the eighth of 240 fill the measure's
// 1920. The uneven last note is what the export has to bring back.
std::string Septuplet() {
    std::string music;
    // The tuplet start goes on the first note and the stop on the last; the five between carry the
    // time modification alone.
    for (int i = 0; i < 7; ++i)
        music += Note(std::string(1, "CDEFGAB"[i]) + "5", i < 6 ? 103 : 102,
                      Eighth + Modified(7, 3) +
                          (i == 0   ? Notations("<tuplet type=\"start\"/>")
                           : i == 6 ? Notations("<tuplet type=\"stop\"/>")
                                    : ""));
    return WithDivisions(480, music + Note("C5", 960, "<type>half</type>") + Note("D5", 240, Eighth));
}
// Seven notes of 103 divisions of 960 in a 7:3 tuplet, the first in voice 2 and the others in
// voice 1: written one by one, the notes add up to less than the rounded time they end at.
std::string SeptupletAcrossVoices() {
    // With 960 divisions to the quarter, 103 of them are 109.87 EDU, no whole number, so positions
    // in the records have to be rounded. The change of voice after the first note makes the export
    // deal with a tuplet that does not stay in one voice.
    std::string music;
    for (int i = 0; i < 7; ++i)
        music +=
            Note(std::string(1, "CDEFGAE"[i]) + "5", 103,
                 std::string(i == 0 ? "<voice>2</voice>" : "<voice>1</voice>") + Eighth + Modified(7, 3) +
                     (i == 0   ? Notations("<tuplet type=\"start\"/>")
                      : i == 6 ? Notations("<tuplet type=\"stop\"/>")
                               : ""));
    return WithDivisions(960, music + Note("C5", 960, "<voice>3</voice><type>half</type>") +
                                  Note("D5", 240, "<voice>1</voice>" + Eighth));
}
const std::string Triplet = Eighth + Modified(3, 2);
// The tuplet's bracket stops at the second note while the third still has the 3:2 modification.
// The export must keep the third note's modification and give it no tuplet mark. Three notes of 1
// and three quarters of 3 fill the 12 divisions.
const std::string Incomplete =
    WithDivisions(3, Note("C5", 1, Triplet + Notations("<tuplet type=\"start\"/>")) +
                         Note("D5", 1, Triplet + Notations("<tuplet type=\"stop\"/>")) +
                         Note("E5", 1, Triplet) + Note("F5", 3, "<type>quarter</type>") +
                         Note("G5", 3, "<type>quarter</type>") + Note("A5", 3, "<type>quarter</type>"));

// The score with a second measure of `music` after its first.
std::string WithSecondMeasure(const std::string& score, const std::string& music) {
    // Works by the end tags of measure and part standing next to each other, which happens once in
    // these scores because they have a single part.
    return Replaced(score, "</measure></part>",
                    "</measure><measure number=\"2\">" + music + "</measure></part>");
}

// Sets the key record of the measure.
void SetKey(Document& document, int measure, std::int16_t key) {
    // Takes a copy of the stored bytes and changes only the key, so the measure's other fields
    // survive. The measure must exist, since the result of Find is dereferenced unchecked.
    RecordBytes record = *document.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
    // The field is reached by its byte offset, and memcpy writes it there without asking for
    // alignment. A value of 3 is exported as 3 fifths, and -3 as -3 fifths in major.
    std::memcpy(record.data() + measure_record::KeySignature, &key, sizeof key);
    document.Store(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)), std::move(record));
}

// Goes with a key of eight sharps. The same sounds can be spelled in four flats, 8 - 12 = -4,
// where this note would be A flat; the rows check that neither that key nor a step A is written
// while the score's own key stands.
const std::string GSharp =
    "<note><pitch><step>G</step><alter>1</alter><octave>5</octave></pitch><duration>8</duration></note>";
// Placed between two notes, so the key changes halfway through the measure. It must be written
// there and not moved to the barline, and it goes when the next measure's key record is changed.
const std::string KeyWithin = "<attributes><key><fifths>2</fifths><mode>major</mode></key></attributes>";
// Different keys for the two staves. The number of staves has to be declared for the second key to
// have a staff to apply to.
const std::string StaffKeys =
    "<staves>2</staves><key number=\"1\"><fifths>0</fifths></key>"
    "<key number=\"2\"><fifths>-1</fifths></key>";
// Leaving octaves aside, E for a part in A sounds C sharp, which a part in B flat reads as D
// sharp. That is why the row that raises the note by one step expects E sharp: once the pitch
// changes, it is spelled under the transposition of the staff.
const std::string ClarinetInA = "<transpose><diatonic>-2</diatonic><chromatic>-3</chromatic></transpose>";
const std::string ToClarinetInA = "<attributes>" + ClarinetInA + "</attributes>";
// Two instruments with a device and MIDI settings each. The row wants the whole run back unbroken
// directly after the abbreviation, so the order of the elements counts too.
const std::string Instruments =
    "<score-instrument id=\"I1\"><instrument-name>Snare</instrument-name></score-instrument>"
    "<score-instrument id=\"I2\"><instrument-name>Kick</instrument-name></score-instrument>"
    "<midi-device id=\"I1\" port=\"1\"/><midi-instrument id=\"I1\"><midi-channel>10</midi-channel>"
    "<midi-unpitched>39</midi-unpitched></midi-instrument>"
    "<midi-device id=\"I2\" port=\"1\"/><midi-instrument id=\"I2\"><midi-channel>10</midi-channel>"
    "<midi-unpitched>37</midi-unpitched></midi-instrument>";
// A staff whose first note starts a third of a quarter in, after the other staff's first note.
const std::string AfterAThirdOfAQuarter = WithDivisions(
    3,
    Note("C5", 1, "<type>eighth</type><staff>1</staff>") + "<backup><duration>0</duration></backup>" +
        Note("C3", 11, "<voice>5</voice><staff>2</staff>"),
    "<staves>2</staves>");

// Rows that repeat a score differ only in the change, and what the unchanged row finds is often
// what the changed one forbids. Raising a displacement by one moves a note a step, C to D, and
// leaves its slur and lyric. An absent backup or forward shows that rounded durations still add
// up: with 3 divisions, 2 of them are 682.67 EDU, yet the next note must follow without a
// correction.
const KeptCase keptCases[] = {
    {"KeyChangeWithinAMeasureWhereItStood",
     WithSecondMeasure(Score(Note("C5", 4) + KeyWithin + Note("D5", 4)), Note("E5", 8)),
     nullptr,
     {"<step>C</step>", "<key><fifths>2</fifths><mode>major</mode></key>", "<step>D</step>",
      "<measure number=\"2\">\n      <note>"},
     {"<fifths>2</fifths><mode>major</mode></key></attributes>\n      </measure>"}},
    {"KeyChangeWithinAMeasureGoneWhenTheNextKeyChanges",
     WithSecondMeasure(Score(Note("C5", 4) + KeyWithin + Note("D5", 4)), Note("E5", 8)),
     [](Document& d) { SetKey(d, 2, 3); },
     {"<step>D</step>", "<measure number=\"2\">", "<fifths>3</fifths>"},
     {"<fifths>2</fifths>"}},
    {"KeysOfTheirOwnStaves",
     Score(Note("C5", 8) + "<backup><duration>8</duration></backup>" +
               Note("C3", 8, "<voice>5</voice><staff>2</staff>"),
           StaffKeys),
     nullptr,
     {"<key number=\"1\"><fifths>0</fifths></key>", "<key number=\"2\"><fifths>-1</fifths></key>"},
     {}},
    {"ChangeOfTranspositionWhereItStood",
     WithSecondMeasure(Score(Note("C5", 8), DoubledTransposition),
                       ToClarinetInA + Note("E5", 4) +
                           "<note><pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>4"
                           "</duration></note>"),
     nullptr,
     {DoubledTransposition, "<step>C</step>", ClarinetInA, "<step>E</step><octave>5</octave>",
      "<step>F</step><alter>1</alter><octave>5</octave>"},
     {}},
    {"ChangedPitchAfterAChangeOfTranspositionWrittenUnderTheStaffs",
     WithSecondMeasure(Score(Note("C5", 8), DoubledTransposition), ToClarinetInA + Note("E5", 8)),
     [](Document& d) { ++d.Entries(1, 2, 0)[0].notes[0].displacement; },
     {ClarinetInA, "<step>E</step><alter>1</alter><octave>5</octave>"},
     {"<step>E</step><octave>5</octave>"}},
    {"KeyBeyondSevenWithTheScoresSpelling",
     Score(GSharp, "<key><fifths>8</fifths></key>"),
     nullptr,
     {"<key><fifths>8</fifths></key>", "<step>G</step><alter>1</alter><octave>5</octave>"},
     {"<step>A</step>", "<fifths>-4</fifths>"}},
    {"KeyBeyondSevenGoneWhenTheKeyChanges",
     Score(GSharp, "<key><fifths>8</fifths></key>"),
     [](Document& d) { SetKey(d, 1, -3); },
     {"<key><fifths>-3</fifths><mode>major</mode></key>"},
     {"<fifths>8</fifths>"}},
    {"DurationsInTheScoresDivisionsWithTheirTypes",
     Replaced(Score(Note("C5", 1, "<type>eighth</type>") + Note("D5", 2, "<type>eighth</type>") +
                    Note("E5", 3, "<type>quarter</type>")),
              "<divisions>2</divisions>", "<divisions>3</divisions>"),
     nullptr,
     {"<divisions>3</divisions>", "<duration>1</duration><type>eighth</type>",
      "<duration>2</duration><type>eighth</type>", "<duration>3</duration><type>quarter</type>"},
     {"<forward>"}},
    {"InstrumentsWithTheirMidiDetails",
     Replaced(Score(Note("C5", 8)), "</part-abbreviation>", "</part-abbreviation>" + Instruments),
     nullptr,
     {"<part-abbreviation>Fl.</part-abbreviation>" + Instruments},
     {}},

    {"NestedTupletAsTheScoreWroteIt",
     Nested,
     nullptr,
     {"<duration>24</duration>" + Quintuplet, "<tuplet number=\"1\" type=\"start\"/>",
      "<duration>16</duration>" + InQuintuplet, InnerStart, "<duration>16</duration>" + InQuintuplet,
      "<duration>16</duration>" + InQuintuplet, "<tuplet number=\"2\" type=\"stop\"/>",
      "<duration>24</duration>" + Quintuplet, "<duration>24</duration>" + Quintuplet,
      "<tuplet number=\"1\" type=\"stop\"/>", "<duration>120</duration><type>half</type>"},
     {"<backup"}},
    {"NestedTupletGoneWithTheRecordsTuplet",
     Nested,
     [](Document& d) {
         // Entry 0 begins the outer tuplet, and the tuplet's detail is stored under that entry's
         // number.
         EXENTRY& first = d.Entries(1, 1, 0)[0];
         d.Erase(tuplet_detail::Tag, fxhost::EntryDetailKey(first.entryNumber, 0));
         // The flag says that the detail just erased exists, so the two have to change together.
         // With the outer tuplet gone from the records, the inner one must not be written from the
         // kept elements either.
         first.flags &= ~EntryFlagTuplet;
     },
     {"<step>C</step>"},
     {"<time-modification", "<tuplet"}},
    {"SeptupletAsTheScoreRoundedIt",
     Septuplet(),
     nullptr,
     {"<duration>103</duration>" + Eighth + Modified(7, 3) + Notations("<tuplet type=\"start\"/>"),
      "<duration>103</duration>" + Eighth + Modified(7, 3),
      "<duration>102</duration>" + Eighth + Modified(7, 3), "<tuplet type=\"stop\"/>",
      "<duration>960</duration><type>half</type>", "<duration>240</duration>"},
     {"<backup"}},
    {"IncompleteTupletAsTheScoreWroteIt",
     Incomplete,
     nullptr,
     {"<duration>1</duration>" + Triplet + Notations("<tuplet type=\"start\"/>"),
      "<duration>1</duration>" + Triplet + Notations("<tuplet type=\"stop\"/>"),
      "<duration>1</duration>" + Triplet + "</note>", "<duration>3</duration><type>quarter</type></note>"},
     {"<backup", "<dot"}},
    {"TupletNoteKeepsItsTypeWithoutDots",
     Score(Note("C5", 2, Eighth + Modified(6, 2)) + Note("D5", 6, "<type>half</type><dot/>")),
     nullptr,
     {"<duration>2</duration>" + Eighth + Modified(6, 2)},
     {"<backup"}},
    {"DurationNoWholeNumberOfEduMakes",
     WithDivisions(3, Note("C5", 2, "<type>quarter</type>") + Note("D5", 10, "<type>half</type>")),
     nullptr,
     {"<duration>2</duration><type>quarter</type>", "<duration>10</duration><type>half</type>"},
     {"<backup", "<forward"}},
    {"StaffStartingWhereANoteOfNoWholeNumberOfEduEnds",
     AfterAThirdOfAQuarter,
     nullptr,
     {"<duration>1</duration><type>eighth</type><staff>1</staff>",
      "<duration>11</duration><voice>5</voice><staff>2</staff>"},
     {"<backup", "<forward"}},
    {"GraceNoteInATupletKeepsItsTimeModification",
     WithDivisions(3, Note("C5", 1, Triplet + Notations("<tuplet type=\"start\"/>")) +
                          "<note><grace/><pitch><step>D</step><octave>5</octave></pitch>" + Triplet +
                          "</note>" + Note("E5", 1, Triplet) +
                          Note("F5", 1, Triplet + Notations("<tuplet type=\"stop\"/>")) +
                          Note("G5", 9, "<type>half</type><dot/>")),
     nullptr,
     {"<tuplet type=\"start\"/>",
      "<grace/><pitch><step>D</step><octave>5</octave></pitch>" + Triplet + "</note>",
      "<tuplet type=\"stop\"/>"},
     {"<backup"}},
    {"NamespacesTheKeptElementsUse",
     Replaced(Replaced(Score(Note("C5", 8)), "version=\"4.0\"", "version=\"4.0\"" + Xlink), "<part-list>",
              CreditImage + "<part-list>"),
     nullptr,
     {"<score-partwise version=\"4.0\"" + Xlink + ">", CreditImage},
     {}},
    {"TranspositionAsTheScoreWritesIt",
     Score(Note("C5", 8), DoubledTransposition),
     nullptr,
     {DoubledTransposition},
     {}},
    {"TextsInUtf8AsTheyCame",
     Replaced(Score(Note("C5", 8)), "<part-name>Flute</part-name>",
              "<part-name>Fl\xC3\xBBte \xE2\x99\xAA</part-name>"),
     nullptr,
     {"<part-name>Fl\xC3\xBBte \xE2\x99\xAA</part-name>"},
     {}},
    {"HeaderAndListingAsWritten",
     Score(Note("C5", 8)),
     nullptr,
     {"<creator type=\"composer\">Ann</creator><encoding><software>fxhost</software></encoding>",
      "<part-group type=\"start\" number=\"1\"/>",
      "<score-part id=\"Fl\"><part-name>Flute</part-name>"
      "<part-abbreviation>Fl.</part-abbreviation></score-part>",
      "<part id=\"Fl\">"},
     {"<software>other</software>", "<defaults>", "<print"}},
    {"MeasureWithoutAWidthStaysWithoutOne",
     Score(Note("C5", 8)),
     nullptr,
     {"<measure number=\"1\">", "<note>"},
     {"width=", "default-x="}},
    {"MeasureSpacedAgainShowsItsLayout",
     Score(Note("C5", 8)),
     [](Document& d) {
         // ApplyNoteSpacing is given no region, so the measure is selected before the call. The
         // same score without this step is exported with neither a width nor note positions, as
         // the row before shows.
         d.Select(1, 1);
         fxhost::ApplyNoteSpacing(d);
     },
     {"<measure number=\"1\" width=\"", "<note default-x=\""},
     {}},
    {"PartRenamed",
     Score(Note("C5", 8)),
     [](Document& d) { d.SetStaffFullName(1, "Oboe"); },
     {"<part-name>Oboe</part-name><part-abbreviation>Fl.</part-abbreviation>"},
     {"Flute"}},
    {"SlurAndLyricStayWithTheirNoteWhenItsPitchChanges",
     Score(Note("C5", 8,
                "<notations><slur type=\"start\" placement=\"above\"/></notations>"
                "<lyric><text>la</text></lyric>")),
     [](Document& d) { ++Displacement(d); },
     {"<step>D</step>", "<notations><slur type=\"start\" placement=\"above\"/></notations>",
      "<text>la</text>"},
     {"<step>C</step>"}},
    {"MicrotoneWhileThePitchStays", Score(Microtone), nullptr, {"<alter>0.5</alter>"}, {}},
    {"MicrotoneGoneWithANewPitch",
     Score(Microtone),
     [](Document& d) { ++Displacement(d); },
     {"<step>D</step><alter>1</alter>"},
     {"0.5"}},
    {"StemAsWrittenUntilItIsTurned",
     Score(Note("C5", 8, "<stem default-y=\"-40\">down</stem>")),
     nullptr,
     {"<stem default-y=\"-40\">down</stem>"},
     {}},
    {"StemTurned",
     Score(Note("C5", 8, "<stem default-y=\"-40\">down</stem>")),
     [](Document& d) { d.Entries(1, 1, 0)[0].flags |= EntryFlagStemUp; },
     {"<stem>up</stem>"},
     {"default-y"}},
    {"BeamsAsWritten",
     Score(Note("C5", 1, Beam1 + "begin</beam>") + Note("D5", 1, Beam1 + "end</beam>") + Note("E5", 6)),
     nullptr,
     {Beam1 + "begin</beam>", Beam1 + "end</beam>"},
     {}},
    {"BeamBrokenByAGroupStart",
     Score(Note("C5", 1, Beam1 + "begin</beam>") + Note("D5", 1, Beam1 + "end</beam>") + Note("E5", 6)),
     [](Document& d) { d.Entries(1, 1, 0)[1].flags |= GroupStart; },
     {},
     {"<beam"}},
    {"BeamMadeByGroupFlags",
     Score(Note("C5", 1) + Note("D5", 1) + Note("E5", 6)),
     [](Document& d) { d.Entries(1, 1, 0)[1].flags &= ~GroupStart; },
     {Beam1 + "begin</beam>", Beam1 + "end</beam>"},
     {}},
    {"GraceNoteMadeANote",
     Score("<note><grace slash=\"yes\"/><pitch><step>D</step><octave>5</octave></pitch>"
           "<type>eighth</type></note>" +
           Note("C5", 7)),
     [](Document& d) { d.Entries(1, 1, 0)[0].flags &= ~Grace; },
     {"<duration>1</duration>"},
     {"<grace"}},
    {"GraceNoteLosesItsSlash",
     Score("<note><grace slash=\"yes\" "
           "steal-time-following=\"20\"/><pitch><step>D</step><octave>5</octave></pitch></note>" +
           Note("C5", 8)),
     [](Document& d) { d.Entries(1, 1, 0)[0].flags &= ~Slash; },
     {"<grace/>"},
     {"slash", "steal-time"}},
    {"GraceNoteGainsASlash",
     Score(
         "<note><grace steal-time-following=\"20\"/><pitch><step>D</step><octave>5</octave></pitch></note>" +
         Note("C5", 8)),
     [](Document& d) { d.Entries(1, 1, 0)[0].flags |= Slash; },
     {"<grace slash=\"yes\"/>"},
     {"steal-time"}},
    {"GraceNoteKeepsWhatItsSlashCameWith",
     Score("<note><grace slash=\"yes\" "
           "steal-time-following=\"20\"/><pitch><step>D</step><octave>5</octave></pitch></note>" +
           Note("C5", 8)),
     nullptr,
     {"<grace slash=\"yes\" steal-time-following=\"20\"/>"},
     {}},
    {"DirectionAsWrittenWithItsExpression", Score(Words + Note("C5", 8)), nullptr, {Words}, {}},
    {"DirectionLeavesItsSoundWhenItsExpressionGoes",
     Score(Words + Note("C5", 8)),
     [](Document& d) { d.Erase(expression_record::Tag, RecordKey::Of(1, 0)); },
     {"<sound tempo=\"60\"/>"},
     {"Calmo", "placement"}},
    {"HarmonyStandsBeforeItsNote",
     Score(Note("C5", 4) + "<harmony><root><root-step>G</root-step></root><kind>major</kind></harmony>" +
           Note("D5", 4)),
     nullptr,
     {"<step>C</step>", "<harmony><root><root-step>G</root-step>", "<step>D</step>"},
     {}},
    {"CrossStaffNoteWithTheStaffItNames",
     Score(Note("C5", 8, "<voice>1</voice><staff>1</staff>") + Back8 +
               Note("C3", 4, "<voice>5</voice><staff>2</staff>") +
               Note("G4", 4, "<voice>5</voice><staff>1</staff>"),
           "<staves>2</staves>"),
     nullptr,
     {"<octave>3</octave></pitch><duration>4</duration><voice>5</voice><staff>2</staff>",
      "<octave>4</octave></pitch><duration>4</duration><voice>5</voice><staff>1</staff>"},
     {}},
    {"VoicesTakingTurnsInALayerKeepTheirNumbers",
     Score(Note("C5", 2, "<voice>1</voice>") + Note("D5", 2, "<voice>2</voice>") +
           Note("E5", 2, "<voice>3</voice>") + Note("F5", 1, "<voice>4</voice>") +
           Note("G5", 1, "<voice>5</voice>")),
     nullptr,
     {"<voice>1</voice>", "<voice>2</voice>", "<voice>3</voice>", "<voice>4</voice>", "<voice>5</voice>"},
     {}},
    {"FifthVoiceSoundingWithFourKeptAtItsPlace",
     Score(Note("C5", 8, "<voice>1</voice>") + Back8 + Note("D5", 8, "<voice>2</voice>") + Back8 +
           Note("E5", 8, "<voice>3</voice>") + Back8 + Note("F5", 8, "<voice>4</voice>") + Back8 +
           Note("G5", 4, "<voice>5</voice>") + Note("A5", 4, "<voice>5</voice><chord/>") +
           Note("B5", 4, "<voice>5</voice>")),
     nullptr,
     {Note("G5", 4, "<voice>5</voice>") + Note("A5", 4, "<voice>5</voice><chord/>") +
          "<backup><duration>4</duration></backup>",
      "<step>C</step>", Note("B5", 4, "<voice>5</voice>") + "<backup><duration>4</duration></backup>"},
     {}},
    {"NoteGoneWithWhatItHeld",
     Score(Note("C5", 4, "<notations><slur type=\"start\"/></notations>") + Note("D5", 4)),
     [](Document& d) { d.Entries(1, 1, 0).erase(d.Entries(1, 1, 0).begin()); },
     {"<step>D</step>"},
     {"<slur", "<step>C</step>"}},
};

void PrintTo(const KeptCase& row, std::ostream* out) { *out << row.name; }

class KeptMaterial : public ScoreKeeping, public ::testing::WithParamInterface<KeptCase> {};

// The change runs between import and export, so the export has to find out by comparing with the
// records which kept elements still hold.
TEST_P(KeptMaterial, IsWrittenWhereItStoodWhileTheRecordsShowIt) {
    Document& document = Import(GetParam().score);
    if (GetParam().change) GetParam().change(document);
    const std::string text = Exported();
    std::size_t after = 0;  // what is present comes in the order given
    for (const std::string& present : GetParam().present) {
        const std::size_t at = text.find(present, after);
        EXPECT_NE(at, std::string::npos) << present << "\nin\n" << text;
        // Moving past the match makes a string that is listed twice need two occurrences, as the
        // nested tuplet's inner notes do. After a miss the search position stays, so one missing
        // string does not make the ones after it fail as well.
        if (at != std::string::npos) after = at + present.size();
    }
    // Searched from the start of the text, regardless of where the strings above were found.
    for (const std::string& absent : GetParam().absent)
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\nin\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Scores, KeptMaterial, ::testing::ValuesIn(keptCases), CaseName());

// What the host writes of a score, it reads back and writes again as the same bytes.
struct RoundTripCase {
    const char* name;
    std::string score;
};

// The rows are scores where rounding or reading order could shift something on the second pass. A
// note of one division in three is 341.33 EDU, so the second staff's first note does not start on
// a whole EDU. A measure of 12 divisions may be filled as 2 + 10 or 1 + 1 + 1 + 9, with lengths
// that have to come out alike each time.
const RoundTripCase roundTripCases[] = {
    {"StaffStartingWhereANoteOfNoWholeNumberOfEduEnds", AfterAThirdOfAQuarter},
    {"NestedTuplet", Nested},
    {"SeptupletRoundedToTheDivisions", Septuplet()},
    {"IncompleteTuplet", Incomplete},
    {"TupletAcrossVoicesOfNotesTheDivisionsRound", SeptupletAcrossVoices()},
    // A triplet of time modifications alone, whose last note stops a tuplet of another number.
    {"TripletEndingOnAStopOfAnotherNumber",
     WithDivisions(3, Note("C5", 1, Triplet) + Note("D5", 1, Triplet) +
                          Note("E5", 1, Triplet + Notations("<tuplet number=\"5\" type=\"stop\"/>")) +
                          Note("F5", 9, "<type>half</type>"))},
    {"DurationNoWholeNumberOfEduMakes",
     WithDivisions(3, Note("C5", 2, "<type>quarter</type>") + "<note><rest/><duration>10</duration></note>")},
    // The staff's second clef takes effect where its first note stands, half a measure in.
    {"ClefChangeWithinTheMeasure",
     Score(Note("C5", 4, "<staff>1</staff>") + "<backup><duration>0</duration></backup>" +
               Note("C3", 4, "<voice>5</voice><staff>2</staff>"),
           "<staves>2</staves><clef number=\"2\"><sign>G</sign><line>2</line></clef><clef "
           "number=\"2\"><sign>F</sign><line>4</line></clef>")},
    // The note's second voice, a name, is not its voice.
    {"NoteWithASecondVoice", Score(Note("C5", 4, "<voice>1</voice><voice>x</voice>") + Note("D5", 4))},
    // A clef that names no staff sets both, after the second staff's own.
    {"ClefForEveryStaffAfterOneForTheSecond",
     Score(Note("C5", 8, "<staff>1</staff>"),
           "<staves>2</staves><clef number=\"2\"><sign>G</sign><line>2</line>"
           "</clef><clef><sign>F</sign><line>4</line></clef>")},
    // And on the second staff it takes effect at its first note.
    {"ClefForEveryStaffAfterOneForTheSecondOfANote",
     Score(Note("C5", 8, "<staff>2</staff>"),
           "<staves>2</staves><clef number=\"2\"><sign>G</sign><line>2</line>"
           "</clef><clef><sign>F</sign><line>4</line></clef>")},
};

void PrintTo(const RoundTripCase& row, std::ostream* out) { *out << row.name; }

class ExportOfTheExport : public ScoreKeeping, public ::testing::WithParamInterface<RoundTripCase> {};

// The first export is compared with the second and not with the score as given, because the import
// may settle details its own way, such as the software name. What it settled must then stay put.
TEST_P(ExportOfTheExport, IsTheSameBytes) {
    Import(GetParam().score);
    const std::string first = Exported();
    // Replaces the current document, so the Exported call after it writes what was read from
    // `first`.
    Import(first);
    EXPECT_EQ(Exported(), first);
}

INSTANTIATE_TEST_SUITE_P(Scores, ExportOfTheExport, ::testing::ValuesIn(roundTripCases), CaseName());

// A plug-in that loads and saves every layer through the framework, as the host cleans its
// frames, changes nothing that is written.
TEST_F(ScoreKeeping, FramesSavedUnchangedWriteTheSameScore) {
    // Puts a rest inside a beam, a lyric and a grace note into one measure, each held by flags or
    // details that loading and saving could disturb. The time is 1 + 1 + 2 + 4 eighths.
    Import(Score(Note("C5", 1, "<stem>up</stem>" + Beam1 + "begin</beam>") +
                 "<note><rest/><duration>1</duration><voice>1</voice></note>" +
                 Note("D5", 2, Beam1 + "end</beam><lyric><text>la</text></lyric>") +
                 "<note><grace/><pitch><step>E</step><octave>5</octave></pitch></note>" + Note("F5", 4)));
    const std::string before = Exported();
    FCNoteEntryLayer layer(0, 1, 1, 1);
    ASSERT_TRUE(layer.Load());
    // Save writes the entries back although none was changed; the comparison after it covers the
    // whole text and not just the entries.
    ASSERT_TRUE(layer.Save());
    EXPECT_EQ(Exported(), before);
}

// The bundled pieces, with grace notes, stems, beams and lyrics, read back from their export as
// the same entries and syllables.
struct Piece {
    // Test names may hold only letters, digits and underscores, so the name is kept apart from the
    // file's, which has hyphens and a dot.
    const char* name;
    const char* file;
};
const Piece pieces[] = {{"EveningSong", "evening-song.musicxml"},
                        {"LittleQuartet", "little-quartet.musicxml"},
                        {"NightPiece", "night-piece.musicxml"}};

void PrintTo(const Piece& row, std::ostream* out) { *out << row.file; }

// Needs no host: the documents are imported, exported and compared directly and never made
// current.
class BundledPieces : public ::testing::TestWithParam<Piece> {};

TEST_P(BundledPieces, ReadBackFromTheirExportAsTheSameEntries) {
    const fxhost::ScoreImport first =
        fxhost::ImportScoreFile(std::string(FX_BUNDLED_SCORES_DIR) + "/" + GetParam().file);
    // Both documents are dereferenced later, so a failed import has to end the test and show its
    // message.
    ASSERT_TRUE(first.document) << first.message;
    const fxhost::ScoreExport exported = fxhost::ExportScore(*first.document);
    ASSERT_TRUE(exported.message.empty()) << exported.message;
    const fxhost::ScoreImport second = fxhost::ImportScore(exported.text, "exported.musicxml");
    ASSERT_TRUE(second.document) << second.message;
    const Document& a = *first.document;
    const Document& b = *second.document;
    // Counted for the line printed at the end; no check depends on them.
    int graces = 0, lyrics = 0;
    for (int measure = 1; measure <= a.MeasureCount(); ++measure)
        for (int slot = 1; slot <= a.SlotCount(); ++slot)
            for (int layer = 0; layer < 4; ++layer) {
                // The result is a pointer and null where the layer has no entries. Staff numbers
                // are taken from the first document for both, so the second has to number its
                // staves the same way.
                const auto* x = a.FindEntries(a.StaffAt(slot), measure, layer);
                const auto* y = b.FindEntries(a.StaffAt(slot), measure, layer);
                // Treats a missing layer like an empty one. As an ASSERT it also protects the loop
                // below: once the sizes agree, an entry in `x` means that `y` exists and has one
                // at the same index.
                ASSERT_EQ(x ? x->size() : 0u, y ? y->size() : 0u) << measure << " " << slot << " " << layer;
                for (std::size_t i = 0; x && i < x->size(); ++i) {
                    // Compares the whole records, position, duration and flags as well as the
                    // entry number, so the second import has to number the entries in the same
                    // order.
                    EXPECT_EQ(std::memcmp(&(*x)[i], &(*y)[i], sizeof(EXENTRY)), 0)
                        << measure << " " << slot << " " << i;
                    const auto syllables = SyllablesOf(a, (*x)[i]), again = SyllablesOf(b, (*y)[i]);
                    ASSERT_EQ(syllables.size(), again.size()) << measure << " " << slot << " " << i;
                    // Text and syllabic are joined into one string, so a failure shows both at
                    // once, as "la1" for a syllable "la" that begins a word.
                    for (std::size_t s = 0; s < syllables.size(); ++s)
                        EXPECT_EQ(syllables[s].text + std::to_string(syllables[s].syllabic),
                                  again[s].text + std::to_string(again[s].syllabic));
                    graces += ((*x)[i].flags & Grace) ? 1 : 0;
                    lyrics += int(syllables.size());
                }
            }
    std::printf("%s: %d grace notes, %d syllables\n", GetParam().file, graces, lyrics);
}

INSTANTIATE_TEST_SUITE_P(Scores, BundledPieces, ::testing::ValuesIn(pieces), CaseName());

// ---------------------------------------------------------------------------------------------
// The dump shows what the entries hold.

TEST(ScoreDump, ShowsGraceNotesWithTheirSlashCueNotesStemsAndLyrics) {
    const std::string path = ::testing::TempDir() + "scorekeeping_dump.musicxml";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the program opens it.
    std::ofstream(path) << Score(
        std::string("<note><grace/><pitch><step>D</step><octave>5</octave></pitch></note>") +
        "<note><grace "
        "slash=\"yes\"/><pitch><step>E</step><octave>5</octave></pitch><type>16th</type></note>" +
        Note("C5", 4,
             "<stem>up</stem><lyric><syllabic>begin</syllabic><text>la</text>"
             "</lyric>") +
        "<note><cue/><pitch><step>E</step><octave>5</octave></pitch><duration>4</duration>"
        "</note>");
    const ProgramRun run = RunProgram(FX_HOST_PATH, "dump --score \"" + NativePath(path) + "\"");
    // Removed before the status is checked, since a failing ASSERT leaves the test at once and the
    // file would stay behind.
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.output;
    // The type decides the shown duration, 512 without one and 256 for a 16th. C5 would get its
    // stem down by its pitch, so "up" with stemGiven true shows the score's own. The cue E5 gives
    // no stem and gets down from its place above the middle line.
    for (const char* shown :
         {"\"duration\": 512, \"rest\": false, \"grace\": true, \"cue\": false, \"slash\": false",
          "\"duration\": 256, \"rest\": false, \"grace\": true, \"cue\": false, \"slash\": true",
          "\"grace\": false, \"cue\": false, \"stem\": \"up\", \"stemGiven\": true, \"beamStart\": true",
          "\"lyrics\": [{\"verse\": 1, \"syllabic\": \"begin\", \"text\": \"la\"}]",
          "\"grace\": false, \"cue\": true, \"stem\": \"down\", \"stemGiven\": false"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\nin\n" << run.output;
}

// The dump's texts are JSON strings of UTF-8 whatever the host's 8-bit text holds: quotes,
// backslashes and control characters escaped, letters beyond ASCII kept.
struct DumpTextCase {
    const char* name;
    const char* lyric;  // as the score writes it
    const char* shown;  // as the dump shows it
};

void PrintTo(const DumpTextCase& row, std::ostream* out) { *out << row.name; }

// Each value passes through two notations: the score's XML, where quotes, the tab and the letters
// beyond ASCII are given as references, and the dump's JSON in UTF-8. Character E9 comes out as
// the bytes C3 A9, and 2669 as E2 99 A9. A single backslash in the score is shown as two.
const DumpTextCase dumpTextCases[] = {
    {"Plain", "la", "\"la\""},
    {"Quotes", "say &quot;hi&quot;", "\"say \\\"hi\\\"\""},
    {"Backslash", "a\\b", "\"a\\\\b\""},
    {"Tab", "a&#9;b", "\"a\\tb\""},
    {"Latin1Letter", "caf&#xE9;", "\"caf\xC3\xA9\""},
    {"BeyondLatin1", "&#x2669;", "\"\xE2\x99\xA9\""},
};

class DumpTexts : public ::testing::TestWithParam<DumpTextCase> {};

TEST_P(DumpTexts, AreJsonStringsOfUtf8) {
    const std::string path = ::testing::TempDir() + "scorekeeping_dumptext.musicxml";
    // A lyric on one note that fills the measure, so the dump has just one syllable to show.
    std::ofstream(path) << Score(
        Note("C5", 8,
             std::string("<lyric><syllabic>single</syllabic><text>") + GetParam().lyric + "</text></lyric>"));
    const ProgramRun run = RunProgram(FX_HOST_PATH, "dump --score \"" + NativePath(path) + "\"");
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.output;
    // The key before and the closing brace after pin down the whole string: text left over at its
    // end would stand between the quote and the brace and break the match.
    const std::string shown = std::string("\"text\": ") + GetParam().shown + "}";
    EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\nin\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Lyrics, DumpTexts, ::testing::ValuesIn(dumpTextCases), CaseName());

}  // namespace
