// Every file of the shared test suite end to end with a round trip, damaged copies of them, and
// the fxhost command line on scores.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "document/scorerecords.h"
#include "musicxml/musicxmlexport.h"
#include "tests/hostprocess.h"
#include "tests/scorefiles.h"
#include "tests/scoretest.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The shared test suite, end to end.

const std::string scoresFolder = FX_SCORES_DIR;

// Serves both the parameterised suite and the damaged copies below. The list is never empty: the
// placeholder row has an empty path, and both users look for that before they read a file.
std::vector<ScoreFile> SharedScores() {
    std::vector<ScoreFile> files = ScoreFilesIn({FX_SCORES_DIR});
    // A row that skips when the folder is not there, so that the suite still runs.
    if (files.empty()) files.push_back({"FolderMissing", ""});
    return files;
}

// One non-grace note or rest (step 'R') as the file tells it, found by a walk of our own over
// the XML.
struct FileNote {
    // Staves count from 1 and run on through the parts, so a part that follows one of two staves
    // starts at 3. Measures count by their place, not by the number the file prints.
    int staff, measure;
    // In 1024ths of a quarter from the start of the measure.
    std::int32_t position;
    char step;
    int alter, octave;
    // Every field takes part, so sorting brings two lists of the same notes into the same order,
    // however their voices were walked.
    bool operator<(const FileNote& o) const {
        return std::tie(staff, measure, position, step, alter, octave) <
               std::tie(o.staff, o.measure, o.position, o.step, o.alter, o.octave);
    }
    bool operator==(const FileNote& o) const { return !(*this < o) && !(o < *this); }
};

// Googletest picks this operator up to print a note when a comparison fails.
std::ostream& operator<<(std::ostream& out, const FileNote& n) {
    return out << "staff " << n.staff << " measure " << n.measure << " at " << n.position << ": " << n.step
               << n.alter << "/" << n.octave;
}

// Every note at written pitch (`concert` false) or at concert pitch.
std::vector<FileNote> NotesOf(const pugi::xml_document& document, bool concert) {
    // A cursor counted in quarters moves through the measure: notes and forward elements push it
    // on, backup pulls it back, and a note starts where the cursor stood before it. The walk
    // shares just StepSemitones and FloorDiv with the host, so a mistake in the importer does not
    // slip into the expected list.
    std::vector<FileNote> notes;
    const pugi::xml_node score = document.child("score-partwise");
    int firstStaff = 1;
    // The order of the part list decides the staff numbers, so parts are looked up by id rather
    // than taken in the order their elements stand.
    for (pugi::xml_node listed : score.child("part-list").children("score-part")) {
        const pugi::xml_node part =
            score.find_child_by_attribute("part", "id", listed.attribute("id").value());
        int staves = 1;
        double divisions = 1;
        std::map<int, std::pair<int, int>> transpositions;  // staff -> (steps, semitones) to concert
        int measureNumber = 0;
        for (pugi::xml_node measure : part.children("measure")) {
            ++measureNumber;
            // Both start over in each measure, while divisions, staves and transpositions carry on
            // from the measure before. The start of the latest note that is no chord member is
            // kept in `last`.
            double cursor = 0, last = 0;
            for (pugi::xml_node child : measure.children()) {
                const std::string name = child.name();
                if (name == "attributes") {
                    // Durations already walked keep the old value; a change divides just those
                    // that follow it.
                    if (child.child("divisions")) divisions = child.child("divisions").text().as_double();
                    if (child.child("staves"))
                        staves = std::max(staves, child.child("staves").text().as_int());
                    for (pugi::xml_node t : child.children("transpose")) {
                        // An octave change adds 12 semitones and 7 steps: -1 with chromatic and
                        // diatonic 0 gives -12 and -7.
                        const int octave = t.child("octave-change").text().as_int();
                        const int chromatic = t.child("chromatic").text().as_int() + 12 * octave;
                        const int diatonic = t.child("diatonic").text().as_int() + 7 * octave;
                        // A transposition without a number applies to every staff of the part,
                        // taken here as 1 to 16; one with a number sets that staff alone.
                        for (int s = 1; s <= 16; ++s)
                            if (!t.attribute("number") || t.attribute("number").as_int() == s)
                                transpositions[s] = {diatonic, chromatic};
                    }
                } else if (name == "backup") {
                    cursor -= child.child("duration").text().as_double() / divisions;
                } else if (name == "forward") {
                    cursor += child.child("duration").text().as_double() / divisions;
                } else if (name == "note" && !child.child("grace")) {
                    // A chord member starts with the note before it and leaves the cursor alone.
                    // After a C of two quarters at 0 the cursor is at 2, but a chorded E is still
                    // placed at 0.
                    const bool chord = bool(child.child("chord"));
                    const double at = chord ? last : cursor;
                    if (!chord) {
                        last = cursor;
                        cursor += child.child("duration").text().as_double() / divisions;
                    }
                    const pugi::xml_node pitch = child.child("pitch");
                    const int staff = child.child("staff") ? child.child("staff").text().as_int() : 1;
                    if (!pitch) {
                        // A note with neither pitch nor rest, such as an unpitched one, adds
                        // nothing to the list, though the cursor has already moved past it.
                        if (child.child("rest"))
                            notes.push_back({firstStaff + staff - 1, measureNumber,
                                             std::int32_t(std::lround(at * 1024)), 'R', 0, 0});
                        continue;
                    }
                    const std::string letters = "CDEFGAB";
                    int step = int(letters.find(pitch.child_value("step")[0]));
                    int octave = pitch.child("octave").text().as_int();
                    // The file may give a fraction of a semitone; the comparison works in whole
                    // ones.
                    int alter = int(std::lround(pitch.child("alter").text().as_double()));
                    if (concert) {
                        // A staff without a transposition gets a new pair of zeros from the map
                        // and so keeps its written pitch. Written F sharp 4 with steps -1 and
                        // semitones -2 gives semitone 48 + 5 + 1 - 2 = 52 and diatonic 28 + 3 - 1
                        // = 30, which is step 2 in octave 4, an E, with alter 52 - 52 = 0.
                        const auto [steps, semitones] = transpositions[staff];
                        const int semitone = octave * 12 + fxhost::StepSemitones(step) + alter + semitones;
                        const int diatonic = octave * 7 + step + steps;
                        // The remainder in C++ can be negative, so 7 is added to keep the step
                        // within 0 to 6. Diatonic -1 gives step 6, and FloorDiv puts it in octave
                        // -1 to match.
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
        // The next part's staves follow this part's, as the document's slots do.
        firstStaff += staves;
    }
    // Backups leave the notes in voice order, so the list is sorted before anyone compares it.
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Imports one file for each test, makes it the host's current document and also parses the same
// text into `file`, so that a test can hold the document against the XML.
class SharedScoreFiles : public Score, public ::testing::WithParamInterface<ScoreFile> {
protected:
    void SetUp() override {
        if (GetParam().path.empty()) GTEST_SKIP() << "no test scores at " << scoresFolder;
        contents = ReadFile(GetParam().path);
        // The path is passed along with the text because the messages begin with it.
        const fxhost::ScoreImport score = fxhost::ImportScore(contents, GetParam().path);
        if (!score.document) {
            // A file the host cannot take must say which and why.
            EXPECT_EQ(score.message.rfind(GetParam().path + ":", 0), 0u) << score.message;
            // Asks for some text after the path and colon, so a bare prefix does not pass as a
            // reason.
            EXPECT_GT(score.message.size(), GetParam().path.size() + 2);
            // Skipping in SetUp keeps the test body from running without a document. A check that
            // failed just above still makes the test fail.
            GTEST_SKIP() << score.message;
        }
        host.SetCurrent(host.Open(*score.document));
        ASSERT_TRUE(file.load_buffer(contents.data(), contents.size()));
    }
    std::string contents;
    pugi::xml_document file;
};

// Turns the entries of every staff, measure and layer back into FileNotes at concert pitch and
// compares them with the walk over the XML. Layers are left out of the comparison, as the file has
// voices instead.
TEST_P(SharedScoreFiles, EntriesGiveBackEveryNoteOfTheFile) {
    const Document& document = host.Current();
    std::vector<FileNote> heard;
    for (int slot = 1; slot <= document.SlotCount(); ++slot)
        for (int measure = 1; measure <= document.MeasureCount(); ++measure)
            for (int layer = 0; layer < 4; ++layer)
                for (const EXENTRY& entry : Entries(document.StaffAt(slot), measure, layer)) {
                    if (!(entry.flags & EntryFlagNotes)) {
                        // Rests take the same form as in NotesOf, step 'R' with zeros, or they
                        // would not compare equal.
                        heard.push_back({document.StaffAt(slot), measure, entry.position, 'R', 0, 0});
                        continue;
                    }
                    // Displacements count from the root of the measure's key, so the key is needed
                    // to get the octave back.
                    const std::int16_t key =
                        Word(document.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure))), 2);
                    for (int k = 0; k < entry.noteCount; ++k) {
                        const Heard note = Hear(entry, document.StaffAt(slot), measure, k);
                        // 28 is the C of octave 4, four octaves of 7 steps. In A minor C4 has
                        // displacement -5 from the A at step 5: 28 + 5 - 5 = 28, and 28 / 7 gives
                        // octave 4.
                        const int diatonic = 28 + fxhost::KeyRootStep(key) + entry.notes[k].displacement;
                        heard.push_back({document.StaffAt(slot), measure, entry.position, note.letter,
                                         note.alter, fxhost::FloorDiv(diatonic, 7)});
                    }
                }
    std::sort(heard.begin(), heard.end());
    const std::vector<FileNote> expected = NotesOf(file, true);
    // Without this an empty list on both sides would pass.
    EXPECT_FALSE(expected.empty());
    // Stops here when the counts differ, since the loop indexes both lists by the same number.
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], expected[i]) << i;
}

// Compares at written pitch, so the exporter has to undo the transposition that the import
// applied.
TEST_P(SharedScoreFiles, ExportGivesBackTheWrittenNotes) {
    const fxhost::ScoreExport score = fxhost::ExportScore(host.Current());
    ASSERT_TRUE(score.message.empty()) << score.message;
    const pugi::xml_document written = Parsed(score.text);
    EXPECT_EQ(NotesOf(written, false), NotesOf(file, false));
}

TEST_P(SharedScoreFiles, RoundTripGivesTheSameDocument) {
    const Document& first = host.Current();
    const fxhost::ScoreExport score = fxhost::ExportScore(first);
    ASSERT_TRUE(score.message.empty()) << score.message;
    // The text comes straight from memory; the name serves for messages.
    const fxhost::ScoreImport again = fxhost::ImportScore(score.text, "exported.musicxml");
    ASSERT_TRUE(again.document) << again.message;
    // The importer must understand everything the exporter writes, with nothing passed over.
    EXPECT_TRUE(again.skipped.empty()) << again.skipped;
    ExpectSameDocument(first, *again.document);
}

// Every score becomes a case of each of the three tests above.
INSTANTIATE_TEST_SUITE_P(Score, SharedScoreFiles, ::testing::ValuesIn(SharedScores()), CaseName());

// Damaged copies of the suite's files: cut short anywhere, or with bytes changed, removed or
// repeated. Each ends in a document or in a message that names the file; never in a crash.
TEST(DamagedScores, EndInAMessageOrADocument) {
    const std::vector<ScoreFile> files = SharedScores();
    if (files.front().path.empty()) GTEST_SKIP() << "no test scores at " << scoresFolder;
    // A fixed seed gives the same damage in every run, so a failure can be repeated. The state
    // runs on from file to file, so adding a score changes the copies of those after it.
    std::uint32_t state = 12345;
    const auto random = [&](std::size_t below) {
        // The unsigned product wraps around at 32 bits, as this kind of generator needs. The low 8
        // bits are dropped because they repeat soonest, and the lower bound of 1 avoids a division
        // by zero.
        state = state * 1664525u + 1013904223u;
        return std::size_t(state >> 8) % std::max<std::size_t>(below, 1);
    };
    const char replacements[] = "<>&\"/=x9-0 \n\xFF";
    for (const ScoreFile& file : files) {
        const std::string original = ReadFile(file.path);
        std::vector<std::string> copies;
        // Cuts at 1/24 to 23/24 of the length: a file of 2400 bytes gives copies of 100, 200 and
        // so on to 2300 bytes.
        for (int cut = 1; cut < 24; ++cut)
            copies.push_back(original.substr(0, original.size() * std::size_t(cut) / 24));
        for (int change = 0; change < 24; ++change) {
            std::string copy = original;
            const std::size_t at = random(copy.size());
            // The 24 rounds give six copies of each kind of damage.
            switch (change % 4) {
                case 0:
                    // One less than the array's size leaves out the closing null character. The
                    // last replacement, 0xFF, cannot occur in valid UTF-8.
                    copy[at] = replacements[random(sizeof replacements - 1)];
                    break;
                case 1:
                    copy.erase(at, random(64));
                    break;
                case 2:
                    // Repeats up to 199 bytes from another place. The piece is a string of its own
                    // before the insertion starts, and substr stops at the end of the text.
                    copy.insert(at, copy.substr(random(copy.size()), random(200)));
                    break;
                // Rounds 3, 11 and 19 write the large number, rounds 7, 15 and 23 the minus sign.
                // If no digit follows the chosen place, the copy stays as it was.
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
                EXPECT_TRUE(score.message.empty());
                // A document made from damaged input must also be whole enough to export.
                EXPECT_TRUE(fxhost::ExportScore(*score.document).message.empty())
                    << file.path << " copy " << index;
            } else {
                EXPECT_EQ(score.message.rfind(file.path + ":", 0), 0u) << score.message;
                EXPECT_GT(score.message.size(), file.path.size() + 2) << file.path << " copy " << index;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The fxhost command line.

// The host's messages among what it printed: its table of measures is the rest.
std::vector<std::string> Messages(const ProgramRun& run) {
    // Keeps the lines whole and in their order, so a test can compare the exact list.
    std::vector<std::string> messages;
    for (const std::string& line : run.Lines())
        if (line.rfind("fxhost: ", 0) == 0) messages.push_back(line);
    return messages;
}

TEST(FxhostScores, SpaceReadsAScoreAndWritesItBack) {
    const std::string in = ::testing::TempDir() + "musicxml_test_in.musicxml";
    const std::string out = ::testing::TempDir() + "musicxml_test_spaced.musicxml";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // host is started.
    std::ofstream(in) << OnePart("<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" +
                                     Note("C", 4, 1) +
                                     "<attributes><transpose><diatonic>-5</diatonic><chromatic>-9</chromatic>"
                                     "</transpose></attributes>" +
                                     Note("E", 4, 3),
                                 "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>");
    const ProgramRun run = RunProgram(FX_HOST_PATH, "space --score \"" + in + "\" --out \"" + out + "\"");
    EXPECT_EQ(run.status, 0) << run.output;
    // Comparing the whole list shows that neither the grace note nor the change of transposition
    // in mid-measure brings a message.
    EXPECT_EQ(Messages(run), std::vector<std::string>{"fxhost: " + in +
                                                      ":6: <note> before any <divisions>: read with 1 "
                                                      "division to the quarter, as the part gives none"});
    const fxhost::ScoreImport spaced = fxhost::ImportScoreFile(out);
    ASSERT_TRUE(spaced.document) << spaced.message;
    // The other two are the C and the E.
    EXPECT_EQ(spaced.document->FindEntries(1, 1, 0)->size(), 3u);  // the grace note is an entry
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// Asks for both a score and a picture, so that an early write of either would show.
TEST(FxhostScores, ScoreThatCannotBeReadStopsBeforeAnyOutput) {
    const std::string in = ::testing::TempDir() + "musicxml_test_bad.musicxml";
    const std::string out = ::testing::TempDir() + "musicxml_test_never.musicxml";
    const std::string picture = ::testing::TempDir() + "musicxml_test_never.svg";
    std::ofstream(in) << OnePart(Chord(13));
    const ProgramRun run = RunProgram(
        FX_HOST_PATH, "space --score \"" + in + "\" --out \"" + out + "\" --picture \"" + picture + "\"");
    EXPECT_EQ(run.status, 1);
    // Takes all lines rather than Messages, so the table of measures must not be printed either.
    EXPECT_EQ(run.Lines(), std::vector<std::string>{"fxhost: " + in + ":18: a chord of more than 12 notes"});
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(picture));
    std::remove(in.c_str());
}

}  // namespace
