// Reading what notes and measures carry besides their pitches: tuplets, articulations,
// expressions and fonts, and what the document leaves out, counted on the summary line.
#include <memory>

#include "document/scorerecords.h"
#include "tests/scoretest.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tuplets, articulations, expressions.

TEST_F(Score, TupletsKeepWrittenDurationsAndTheirDefinition) {
    // In this test the string is written out in each note and carries no `<type>`, so the written
    // length has to come from the duration and the ratio. Triplet() further down gives the type as
    // well.
    const std::string triplet =
        "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
        "</time-modification>";
    // With 3 divisions to the quarter, a duration of 1 sounds for a third of a quarter. The first
    // three notes mark their group with start and stop. The next three carry only the time
    // modification, so the reader has to find that group by itself. The B lasts 6 divisions, two
    // quarters, outside any tuplet.
    Import(OnePart(Note("C", 4, 1, triplet + "<notations><tuplet type=\"start\"/></notations>") +
                       Note("D", 4, 1, triplet) +
                       Note("E", 4, 1, triplet + "<notations><tuplet type=\"stop\"/></notations>") +
                       Note("F", 4, 1, triplet) + Note("G", 4, 1, triplet) + Note("A", 4, 1, triplet) +
                       Note("B", 4, 6),
                   "<divisions>3</divisions>"));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 7u);
    // A quarter is 1024 units here, and positions follow sounding time, each rounded from the
    // exact value: 1/3 of 1024 is 341.33, giving 341, and 2/3 is 682.67, giving 683. Adding up a
    // rounded 341 instead would reach 682 and then 1023, and the second group would start off the
    // beat.
    const std::int32_t positions[] = {0, 341, 683, 1024, 1365, 1707, 2048};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(std::int32_t(entries[i].position), positions[i]) << i;
        // Durations are the written ones: a triplet eighth keeps 512 although it sounds for about
        // 341, because 341.33 * 3 / 2 is 512. Position differences and durations therefore
        // disagree inside a tuplet.
        EXPECT_EQ(entries[i].duration, i < 6 ? 512 : 2048) << i;
        // Both groups, the second without tuplet notations, have their definition.
        const bool starts = i == 0 || i == 3;
        // The flag and the detail record must agree: both belong to the first entry of a group,
        // and the other entries have neither.
        EXPECT_EQ((entries[i].flags & EntryFlagTuplet) != 0, starts) << i;
        // The definition hangs on the entry number of the group's first note, with 0 as the last
        // part of the key.
        const RecordBytes* tuplet =
            Record(tuplet_detail::Tag, fxhost::EntryDetailKey(entries[i].entryNumber, 0));
        // This has to be an ASSERT that compares both ways. It stops on a missing record before
        // the words are read, and on a record at an entry that starts no group.
        ASSERT_EQ(tuplet != nullptr, starts) << i;
        if (!tuplet) continue;
        EXPECT_EQ(tuplet->size(), tuplet_detail::Size);
        // The offsets are in bytes, one 16-bit word every 2. Together the four words say 3 units
        // of 512 in the time of 2 units of 512, so the group fills 1024, one quarter.
        EXPECT_EQ(Word(tuplet, 0), 3);
        EXPECT_EQ(Word(tuplet, 2), 512);
        EXPECT_EQ(Word(tuplet, 4), 2);
        EXPECT_EQ(Word(tuplet, 6), 512);
    }
}

// What the summary line counts for material the document does not hold, most often first; what
// the document keeps as the score writes it is not counted.
struct SkippedCase {
    const char* name;
    // Goes inside the measure that OnePart() builds. A case may close that measure and open the
    // next one itself, as TwoIncompleteTuplets does.
    std::string music;
    std::string attributes;
    // Compared with the whole of `skipped`, not searched for in it, so a count that is not
    // expected fails the case too.
    const char* summary;
    // Cases with a single note leave this at the default. TwoIncompleteTuplets writes four notes
    // but expects 2, since its other two stand in measure 2.
    std::size_t entries = 1;  // in the first measure
};

// Declared ahead of its definition because the table below calls it while it is being initialized.
// The default argument stands here alone, as C++ does not let the definition repeat it.
std::string Triplet(const std::string& step, const std::string& notations = "");

// Must stay above the table that uses it: objects at namespace scope in one file are constructed
// in the order of their definitions, so a string defined further down would still be unconstructed
// when read.
const std::string bFlat = "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>";

// The durations fit their attributes. In CompositeTimeSignature, 5 units at 2 to the quarter are
// five eighths, which fill 3+2 over 8. In the two transposition cases `bFlat` is given once in the
// opening attributes, then the music either repeats it or changes it to -5 and -9. The tuplet
// cases spell out their start element because `tupletStart` is constructed only after this table.
const SkippedCase skippedCases[] = {
    {"CompositeTimeSignature", Note("C", 4, 5),
     "<divisions>2</divisions><time><beats>3+2</beats><beat-type>8</beat-type></time>", ""},
    {"SenzaMisura", Note("C", 4, 4), "<divisions>1</divisions><time><senza-misura/></time>", ""},
    {"ModeOtherThanMajorAndMinor", Note("C", 4, 4),
     "<divisions>1</divisions><key><fifths>0</fifths><mode>dorian</mode></key>", ""},
    {"RepeatedIdenticalTransposeIsNoChange", "<attributes>" + bFlat + "</attributes>" + Note("C", 4, 4),
     "<divisions>1</divisions>" + bFlat, ""},
    {"ChangeOfTranspositionIsKept",
     "<attributes><transpose><diatonic>-5</diatonic><chromatic>-9</chromatic></transpose></attributes>" +
         Note("C", 4, 4),
     "<divisions>1</divisions>" + bFlat, ""},
    {"TwoIncompleteTuplets",
     Triplet("C", "<tuplet type=\"start\"/>") + Triplet("D") + "</measure><measure number=\"2\">" +
         Triplet("E", "<tuplet type=\"start\"/>") + Triplet("F"),
     "<divisions>3</divisions>", "", 2},
    {"NestedTuplet",
     Triplet("C", "<tuplet type=\"start\"/>") + Triplet("D", "<tuplet type=\"start\" number=\"2\"/>") +
         Triplet("E", "<tuplet type=\"stop\" number=\"2\"/><tuplet type=\"stop\"/>"),
     "<divisions>3</divisions>", "", 3},
    {"UnreadDirectionType",
     "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>" + Note("C", 4, 4),
     "<divisions>1</divisions>", ""},
    {"Barline", Note("C", 4, 4) + "<barline><bar-style>light-heavy</bar-style></barline>",
     "<divisions>1</divisions>", ""},
    {"LyricsAndWedges",
     "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>" +
         Note("C", 4, 4, "<lyric><text>a</text></lyric><lyric><text>b</text></lyric>"),
     "<divisions>1</divisions>", ""},
};

// Score is already a test fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second testing::Test base.
class SkippedMaterial : public Score, public ::testing::WithParamInterface<SkippedCase> {};

TEST_P(SkippedMaterial, IsCountedOnTheSummaryLine) {
    Import(OnePart(GetParam().music, GetParam().attributes));
    EXPECT_EQ(skipped, GetParam().summary);
    // Checks that the notes around the material still arrive, so that an import which dropped them
    // could not pass on the summary alone.
    EXPECT_EQ(Entries(1).size(), GetParam().entries);
}

// The last argument makes the test names. Googletest requires them to be unique within the suite
// and made of letters, digits and underscores, which a new case has to respect.
INSTANTIATE_TEST_SUITE_P(Score, SkippedMaterial, ::testing::ValuesIn(skippedCases), CaseName());

// Tuplets whose stop never comes: one ends where the next of its number starts, or else with
// its measure; each gets its definition, and notes after its measure are not part of it.
struct UnstoppedTupletCase {
    const char* name;
    std::string music;  // in measures of one quarter triplet (3 divisions) and more
    // Entries are counted from 0 within their measure: {1, 3} is the fourth entry of measure 1.
    std::vector<std::pair<int, std::size_t>> definitions;  // (measure, entry) of each, in order
    // Tells whether the last note was taken into a tuplet: a triplet eighth keeps the written 512,
    // while a plain quarter after the tuplet's measure must stay at 1024.
    std::int16_t lastDuration;                             // of the last entry of the score
};

std::string Triplet(const std::string& step, const std::string& notations) {
    // One division under `<divisions>3</divisions>`, written as an eighth, three in the time of
    // two. The notations element is added only when there is something to put in it.
    return Note(step, 4, 1,
                "<type>eighth</type><time-modification><actual-notes>3</actual-notes><normal-notes>2"
                "</normal-notes></time-modification>" +
                    (notations.empty() ? "" : "<notations>" + notations + "</notations>"));
}

const std::string tupletStart = "<tuplet type=\"start\"/>";

// In the first case the start on the F closes the group begun on the C, giving definitions at
// entries 0 and 3. In the second the start on the D has number 2, so it does not close number 1,
// and the only definition expected is the outer one at entry 0. In the third the C of measure 2
// lasts 3 divisions, a full quarter, and must not be drawn into the open tuplet.
const UnstoppedTupletCase unstoppedTupletCases[] = {
    {"EndWhereTheNextOfTheirNumberStarts",
     Triplet("C", tupletStart) + Triplet("D") + Triplet("E") + Triplet("F", tupletStart) + Triplet("G") +
         Triplet("A"),
     {{1, 0}, {1, 3}},
     512},
    {"OfAnotherNumberNestInside",
     Triplet("C", tupletStart) + Triplet("D", "<tuplet type=\"start\" number=\"2\"/>") + Triplet("E"),
     {{1, 0}},
     512},
    {"EndWithTheirMeasure",
     Triplet("C", tupletStart) + Triplet("D") + Triplet("E") + "</measure><measure number=\"2\">" +
         Note("C", 4, 3),
     {{1, 0}},
     1024},
};

class UnstoppedTuplets : public Score, public ::testing::WithParamInterface<UnstoppedTupletCase> {};

TEST_P(UnstoppedTuplets, EndAtTheNextOfTheirNumberOrTheirMeasure) {
    const UnstoppedTupletCase& c = GetParam();
    Document& document = Import(OnePart(c.music, "<divisions>3</divisions>"));
    std::vector<std::pair<int, std::size_t>> definitions;
    // Measures count from 1 up to and including MeasureCount(). Every entry is looked at, so
    // definitions in unexpected places are collected too.
    for (int measure = 1; measure <= document.MeasureCount(); ++measure) {
        const auto& entries = Entries(1, measure);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const RecordBytes* tuplet =
                Record(tuplet_detail::Tag, fxhost::EntryDetailKey(entries[i].entryNumber, 0));
            if (!tuplet) continue;
            definitions.emplace_back(measure, i);
            EXPECT_EQ(Word(tuplet, tuplet_fields::Actual), 3);
            EXPECT_EQ(Word(tuplet, tuplet_fields::Unit), 512);
            EXPECT_EQ(Word(tuplet, tuplet_fields::Normal), 2);
        }
    }
    // Comparing the complete list catches a missing definition, an extra one and one attached to
    // the wrong entry.
    EXPECT_EQ(definitions, c.definitions);
    // back() on an empty vector is undefined, so an empty last measure has to end the test here.
    ASSERT_FALSE(Entries(1, document.MeasureCount()).empty());
    EXPECT_EQ(Entries(1, document.MeasureCount()).back().duration, c.lastDuration);
}

INSTANTIATE_TEST_SUITE_P(Score, UnstoppedTuplets, ::testing::ValuesIn(unstoppedTupletCases), CaseName());

TEST_F(Score, ArticulationsGetOneDefinitionPerKind) {
    // The staccato occurs on two notes but must yield one shared definition. The fermata carries
    // both an inverted type and an angled shape, and the F has no articulation.
    Import(OnePart(
        Note("C", 4, 1, "<notations><articulations><staccato/><accent/></articulations></notations>") +
        Note("D", 4, 1, "<notations><articulations><staccato/></articulations></notations>") +
        Note("E", 4, 1, "<notations><fermata type=\"inverted\">angled</fermata></notations>") +
        Note("F", 4, 1)));
    const auto& entries = Entries(1);
    ASSERT_EQ(entries.size(), 4u);
    // In the order in which the kinds first appear in the score, which is the order their
    // definitions are numbered in, from 1.
    const int kinds[] = {2, 0, int(fxhost::FermataKind)};  // staccato, accent, fermata
    for (std::uint16_t number = 1; number <= 3; ++number) {
        const RecordBytes* definition = Record(articulation_definition::Tag, RecordKey::Of(number));
        ASSERT_NE(definition, nullptr) << number;
        EXPECT_EQ(definition->size(), articulation_definition::Size);
        // The record stores the kind plus one: 3 for the staccato and 1 for the accent.
        EXPECT_EQ(Word(definition, articulation_definition::Kind), kinds[number - 1] + 1);
    }
    // A fourth definition would mean that the staccato of the D was not shared with that of the C.
    EXPECT_EQ(Record(articulation_definition::Tag, RecordKey::Of(4)), nullptr);
    const RecordBytes* fermata = Record(articulation_definition::Tag, RecordKey::Of(3));
    EXPECT_EQ((*fermata)[articulation_definition::FermataInverted], 1);
    EXPECT_EQ((*fermata)[articulation_definition::FermataShape], 1);

    // The definition numbers each note shows, in order: the C has staccato and accent, the D
    // reuses number 1, the E has the fermata and the F nothing.
    const std::vector<std::vector<int>> shown = {{1, 2}, {1}, {3}, {}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The entry flag must be set exactly on the notes that have articulations.
        EXPECT_EQ((entries[i].flags & 0x00200000u) != 0, !shown[i].empty()) << i;
        FCArticulation articulation(FrameworkVersion);
        for (std::size_t k = 0; k < shown[i].size(); ++k) {
            // The second argument counts the articulations of one entry from 0.
            ASSERT_TRUE(articulation.Load(entries[i].entryNumber, std::int16_t(k))) << i;
            std::unique_ptr<FCArticulationDef> definition(articulation.CreateArticulationDef());
            EXPECT_EQ(definition->GetItemNo(), shown[i][k]);
        }
        // Loading one past the last must fail; for the F, whose list is empty, that is already
        // index 0.
        EXPECT_FALSE(articulation.Load(entries[i].entryNumber, std::int16_t(shown[i].size())));
    }
}

TEST_F(Score, WordsAndDynamicsBecomeExpressionsOfTheirStaff) {
    // Both directions stand after the C, at 1024. The words stay there and name staff 2. The
    // dynamics name no staff and are expected on staff 1, and their offset of 1 division moves
    // them to 2048.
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
    for (std::int16_t incidence = 0; incidence < 2; ++incidence) {
        FCExpression expression(FrameworkVersion);
        ASSERT_TRUE(expression.Load(1, incidence));
        // The key is the measure and the incidence within it.
        const RecordBytes* record = Record(expression_record::Tag, RecordKey::Of(1, incidence));
        EXPECT_EQ(Word(record, expression_record::Staff), expected[incidence].staff);
        EXPECT_EQ(Long(record, expression_record::Position), expected[incidence].position);
        EXPECT_TRUE(expression.IsVisibleOnStaff(std::int16_t(expected[incidence].staff),
                                                FCStaffListElement::STAFFLIST_MODES(0)));
        std::unique_ptr<FCTextExpressionDef> definition(expression.CreateTextExpressionDef());
        ASSERT_NE(definition, nullptr);
        std::unique_ptr<FCString> text(definition->CreateTextString());
        // The font tag has to be checked before TrimEnigmaTags(), which strips it and leaves the
        // bare text for the comparison below.
        EXPECT_TRUE(text->StartsWith(expected[incidence].font)) << text->GetCString();
        text->TrimEnigmaTags();
        EXPECT_STREQ(text->GetCString(), expected[incidence].text);
    }
    EXPECT_EQ(Record(expression_record::Tag, RecordKey::Of(1, 2)), nullptr);
}

// Grace notes and lyrics are read into the document, and a microtone and a second transposition
// of a staff are kept as written, so none of them is left out.
TEST_F(Score, WhatTheDocumentLeavesOutIsSummed) {
    // One of the two literals has to be a std::string, since C++ cannot add two character arrays.
    Import(OnePart(
        "<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" +
        std::string("<note><pitch><step>C</step><alter>0.5</alter><octave>4</octave></pitch>"
                    "<duration>4</duration><lyric><text>la</text></lyric><lyric><text>di</text></lyric>"
                    "</note><attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic>"
                    "</transpose></attributes><attributes><transpose><diatonic>-5</diatonic>"
                    "<chromatic>-9</chromatic></transpose></attributes>")));
    EXPECT_EQ(skipped, "");
    // Must hold before the entries are indexed; the grace note counts as an entry of its own.
    ASSERT_EQ(Entries(1).size(), 2u);
    EXPECT_EQ(std::int32_t(Entries(1)[0].position), 0);  // the grace note takes no time
    EXPECT_EQ(std::int32_t(Entries(1)[1].position), 0);
    EXPECT_EQ(Entries(1)[1].notes[0].raiseLower, 1);  // a quarter tone up rounds to a semitone
}

// Expressions past the host's numbering: raw texts and a measure's incidences are signed 16-bit,
// so at most 32767 distinct texts and 32767 expressions in a measure. What is beyond is left out
// and counted; what is kept keeps its own text.
struct ExpressionLimitCase {
    const char* name;
    int measures, perMeasure;
    // Chooses the limit under test: equal texts need only one definition, so only incidences run
    // out, while distinct texts use up the text numbers.
    bool distinct;  // every expression its own text "tN", else all "t0"
    struct Kept {
        int measure;
        std::int16_t incidence;
        const char* text;
    } first, last;
};

// Each case writes 32768 expressions, one more than fits. In one measure the incidences 0 to 32766
// are kept. Over two measures of 16384 neither comes near the incidence limit, but the texts run
// from t0 to t32767 and the last is dropped. Measure 2 starts at t16384, so its incidence 16382
// holds t32766.
const ExpressionLimitCase expressionLimitCases[] = {
    {"IncidencesOfOneMeasure", 1, 32768, false, {1, 0, "t0"}, {1, 32766, "t0"}},
    {"DistinctTexts", 2, 16384, true, {1, 0, "t0"}, {2, 16382, "t32766"}},
};

class ExpressionLimits : public Score, public ::testing::WithParamInterface<ExpressionLimitCase> {};

TEST_P(ExpressionLimits, LeaveOutAndCountWhatTheHostCannotNumber) {
    const ExpressionLimitCase& c = GetParam();
    std::string measures;
    // `n` runs on across the measures, so the texts stay distinct over the whole score, while `k`
    // starts again in each.
    for (int m = 0, n = 0; m < c.measures; ++m) {
        measures += "<measure number=\"" + std::to_string(m + 1) + "\" width=\"100\">";
        if (m == 0) measures += "<attributes><divisions>1</divisions></attributes>";
        for (int k = 0; k < c.perMeasure; ++k, ++n)
            measures += "<direction><direction-type><words>t" + std::to_string(c.distinct ? n : 0) +
                        "</words></direction-type></direction>";
        measures += Note("C", 4, 4) + "</measure>";
    }
    Import(
        "<score-partwise><part-list><score-part id=\"P1\"><part-name/></score-part></part-list>"
        "<part id=\"P1\">" +
        measures + "</part></score-partwise>");
    EXPECT_EQ(skipped, "1 expression beyond the host's numbering");
    // The first and last kept expressions must still show their own texts, which would fail if
    // numbers had wrapped or shifted.
    for (const auto& kept : {c.first, c.last}) {
        FCExpression expression(FrameworkVersion);
        ASSERT_TRUE(expression.Load(std::uint16_t(kept.measure), kept.incidence)) << kept.incidence;
        std::unique_ptr<FCTextExpressionDef> definition(expression.CreateTextExpressionDef());
        ASSERT_NE(definition, nullptr);
        std::unique_ptr<FCString> text(definition->CreateTextString());
        text->TrimEnigmaTags();
        EXPECT_STREQ(text->GetCString(), kept.text) << kept.incidence;
    }
    // The place after the last kept expression must be empty: incidence 32767 in the first case
    // and 16383 in the second.
    EXPECT_EQ(Record(expression_record::Tag,
                     RecordKey::Of(std::uint16_t(c.last.measure), std::int16_t(c.last.incidence + 1))),
              nullptr);
}

INSTANTIATE_TEST_SUITE_P(Score, ExpressionLimits, ::testing::ValuesIn(expressionLimitCases), CaseName());

}  // namespace
