// Real scores through the host and out again, whole: every element of the source is in the
// export after the host's spacing of measure 1, and a notation program of its own reads the
// export as it reads the source.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "document/notespacing.h"
#include "musicxml/elementcensus.h"
#include "musicxml/musicxmlexport.h"
#include "musicxml/musicxmlimport.h"
#include "tests/hostprocess.h"
#include "tests/scorefiles.h"
#include "tests/testfiles.h"
#include "tests/testhost.h"
#include "tests/voicescores.h"

namespace {

// Every score of the shared suite, of the bundled folder and of the tests' own fixtures (scores
// malformed as real files are, and what the records hold otherwise than the score writes it),
// and those of the voices notation programs write, as rows.
std::vector<ScoreFile> Scores() {
    std::vector<ScoreFile> files = ScoreFilesIn({FX_SCORES_DIR, FX_BUNDLED_SCORES_DIR, FX_TEST_SCORES_DIR});
    for (const auto& [name, text] : voicescores::VoiceScores()) {
        const std::string path = ::testing::TempDir() + "voicescore_" + name + ".musicxml";
        std::ofstream(path, std::ios::binary) << text;
        files.push_back({name, path});
    }
    return files;
}

struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<ScoreFile>& info) const { return info.param.name; }
};

class WholeScores : public ::testing::TestWithParam<ScoreFile> {};

TEST_P(WholeScores, KeepEveryElementOfTheSource) {
    const std::string contents = ReadFile(GetParam().path);
    fxhost::ScoreImport score = fxhost::ImportScore(contents, GetParam().path);
    ASSERT_TRUE(score.document) << score.message;
    score.document->Select(1, 1);
    fxhost::ApplyNoteSpacing(*score.document);
    const fxhost::ScoreExport exported = fxhost::ExportScore(*score.document);
    ASSERT_TRUE(exported.message.empty()) << exported.message;

    int compared = 0;
    const std::string missing =
        fxhost::MissingElements(fxhost::CensusOf(contents), fxhost::CensusOf(exported.text), compared);
    ASSERT_GT(compared, 0) << "the source is not a score the census reads";
    std::printf("%s: %d elements compared\n", GetParam().name.c_str(), compared);
    EXPECT_TRUE(missing.empty()) << "missing from the export:\n" << missing;
}

// The first line where two texts differ, with its number, as each has it.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string left, right;
    for (int line = 1;; ++line) {
        const bool more = bool(std::getline(x, left)), moreToo = bool(std::getline(y, right));
        if (!more && !moreToo) return "";
        if (more != moreToo || left != right)
            return "line " + std::to_string(line) + ":\n  " + left + "\nthen\n  " + right;
    }
}

// What the host writes it reads back to the same score: the export of its export is the same bytes.
TEST_P(WholeScores, ExportOfTheirExportIsTheSameBytes) {
    const fxhost::ScoreImport score = fxhost::ImportScoreFile(GetParam().path);
    ASSERT_TRUE(score.document) << score.message;
    const fxhost::ScoreExport first = fxhost::ExportScore(*score.document);
    ASSERT_TRUE(first.message.empty()) << first.message;
    const fxhost::ScoreImport again = fxhost::ImportScore(first.text, "exported.musicxml");
    ASSERT_TRUE(again.document) << again.message;
    // Nothing of it is skipped, and the records hold it otherwise than it is written only where
    // they held the source so (a key beyond seven, a key change within a measure).
    EXPECT_EQ(again.skipped, "") << "the export reads otherwise than it is written";
    EXPECT_EQ(again.changed, score.changed);
    const fxhost::ScoreExport second = fxhost::ExportScore(*again.document);
    ASSERT_TRUE(second.message.empty()) << second.message;
    EXPECT_EQ(FirstDifference(first.text, second.text), "");
}

INSTANTIATE_TEST_SUITE_P(Scores, WholeScores, ::testing::ValuesIn(Scores()), CaseName());

#ifndef _WIN32
// What MuseScore 3 makes of a file: its complaints (without their line and column, which differ
// between a source and its export) and the notes it reads, written out as its own MusicXML.
struct Reading {
    std::multiset<std::string> complaints;
    std::vector<std::string> notes;  // "part P measure M staff S at Q: PITCH TYPE" in file order
    std::string failure;
};

// A note as a reader sees it: where it starts (in quarters, as a fraction), its pitch or rest,
// its type and dots, and whether it is a grace note.
std::string Fraction(long numerator, long denominator) {
    const long divisor = std::gcd(numerator, denominator);
    return std::to_string(numerator / divisor) + "/" + std::to_string(denominator / divisor);
}

std::vector<std::string> NotesOf(const pugi::xml_document& file) {
    std::vector<std::string> notes;
    int part = 0;
    for (const pugi::xml_node& p : file.child("score-partwise").children("part")) {
        ++part;
        int measure = 0;
        long divisions = 1;
        for (const pugi::xml_node& bar : p.children("measure")) {
            ++measure;
            long at = 0, last = 0;
            for (const pugi::xml_node& event : bar.children()) {
                const std::string name = event.name();
                if (name == "attributes" && event.child("divisions"))
                    divisions = event.child("divisions").text().as_int(1);
                const long duration = event.child("duration").text().as_int();
                if (name == "backup") at -= duration;
                if (name == "forward") at += duration;
                if (name != "note") continue;
                const bool chord = bool(event.child("chord"));
                const long start = chord ? last : at;
                std::string what;
                if (const pugi::xml_node pitch = event.child("pitch"))
                    what = std::string(pitch.child_value("step")) + pitch.child_value("alter") +
                           pitch.child_value("octave");
                else if (event.child("unpitched"))
                    what = std::string("x") + event.child("unpitched").child_value("display-step") +
                           event.child("unpitched").child_value("display-octave");
                else
                    what = "rest";
                what += std::string(" ") + event.child_value("type");
                for (pugi::xml_node dot = event.child("dot"); dot; dot = dot.next_sibling("dot")) what += ".";
                if (event.child("grace")) what += " grace";
                if (event.child("cue")) what += " cue";
                notes.push_back("part " + std::to_string(part) + " measure " + std::to_string(measure) +
                                " staff " + (event.child("staff") ? event.child_value("staff") : "1") +
                                " at " + Fraction(start, divisions) + ": " + what);
                if (!chord) last = at, at += duration;
            }
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

Reading ReadWithMuseScore(const std::string& path, const std::string& out) {
    Reading reading;
    const ProgramRun run = RunProgram("mscore3", "-o \"" + out + "\" \"" + path + "\"");
    for (const std::string& line : run.Lines()) {
        if (line.rfind("Error at line ", 0) != 0) continue;
        const std::size_t colon = line.find(": ");
        reading.complaints.insert(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    // MuseScore writes some marks it cannot name as an element without a name ("< default-x=...
    // />"): those are its own, and left out before its file is read.
    const std::string text = std::regex_replace(ReadFile(out), std::regex("<\\s[^>]*>"), "");
    pugi::xml_document file;
    if (!file.load_string(text.c_str())) {
        reading.failure = "MuseScore wrote nothing readable for " + path + ":\n" + run.output;
        return reading;
    }
    reading.notes = NotesOf(file);
    std::remove(out.c_str());
    return reading;
}

class NotationReader : public ::testing::TestWithParam<ScoreFile> {
protected:
    static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }
};

TEST_P(NotationReader, ReadsTheExportAsItReadsTheSource) {
    ASSERT_EQ(RunProgram("sh", "-c 'command -v mscore3'").status, 0)
        << "MuseScore 3 (mscore3, Debian's musescore3) is not installed: scripts/install-deps installs it";
    const std::string folder = ::testing::TempDir();
    const std::string exported = folder + "wholescores_" + GetParam().name + ".musicxml";
    const ProgramRun spaced = RunProgram(
        FX_HOST_PATH, "space --score \"" + GetParam().path + "\" --select 1-1 --out \"" + exported + "\"");
    ASSERT_EQ(spaced.status, 0) << spaced.output;

    const Reading source = ReadWithMuseScore(GetParam().path, folder + "wholescores_source.musicxml");
    const Reading written = ReadWithMuseScore(exported, folder + "wholescores_written.musicxml");
    std::remove(exported.c_str());
    ASSERT_TRUE(source.failure.empty()) << source.failure;
    ASSERT_TRUE(written.failure.empty()) << written.failure;
    for (const std::string& complaint : written.complaints)
        EXPECT_TRUE(source.complaints.count(complaint)) << "only about the export: " << complaint;
    // The notes one reading has and the other lacks, the first few of each.
    const auto only = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        std::vector<std::string> rest;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
        std::string shown;
        for (std::size_t i = 0; i < rest.size() && i < 12; ++i) shown += "  " + rest[i] + "\n";
        return rest.empty() ? shown : std::to_string(rest.size()) + ":\n" + shown;
    };
    EXPECT_EQ(written.notes.size(), source.notes.size());
    EXPECT_EQ(only(source.notes, written.notes), "") << "read from the source only";
    EXPECT_EQ(only(written.notes, source.notes), "") << "read from the export only";
}

INSTANTIATE_TEST_SUITE_P(Scores, NotationReader, ::testing::ValuesIn(Scores()), CaseName());
#endif

}  // namespace
