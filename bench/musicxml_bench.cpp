// Reading a score into a host document against the floor: the XML parser reading the same
// bytes, with the options the reader parses with, and nothing else. Case 0 is the largest file
// of the shared test suite, case 1 a large generated score written by the host's own exporter,
// case 2 the bundled full piece (voice and piano, lyrics, grace notes) and case 3 a piece of
// 4,000 measures made of that piece's measures over and over. And reading a measure of many
// notes that each start a tuplet never closed against the same notes without tuplets: the
// reader must stay linear however many tuplets are left open. And a piano piece of cross-staff
// voices against the parser reading it. And writing a document as
// MusicXML against the parser's library writing the document parsed from that same text:
// cases 0 to 3 are the documents read from the scores above (the generated one keeps something
// of every note), case 4 the generated document as made. And writing one measure of 32,000
// directions, or one note of 32,000 lyrics, against 4,000 of them: per element the same.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/fixediterations.h"
#include "document/hostdocument.h"
#include "musicxml/musicxmlexport.h"
#include "musicxml/musicxmlimport.h"
#include "tests/voicescores.h"

namespace {

// The options the reader parses a score with.
constexpr unsigned ReaderParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The largest score of the shared suite, or of the scores bundled here where the suite is
// not beside the sources.
std::string LargestSuiteScore() {
    const std::filesystem::path folder =
        std::filesystem::is_directory(FX_SCORES_DIR) ? FX_SCORES_DIR : FX_BUNDLED_SCORES_DIR;
    std::filesystem::path largest;
    std::uintmax_t largestSize = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const auto extension = file.path().extension();
        if (extension != ".xml" && extension != ".musicxml") continue;
        if (file.file_size() > largestSize) {
            largestSize = file.file_size();
            largest = file.path();
        }
    }
    if (largest.empty()) throw std::runtime_error("no score in " + folder.string());
    return FileText(largest);
}

std::string GeneratedScore() {
    fxhost::ScoreExport score = fxhost::ExportScore(fxhost::GenerateDocument(400, 8));
    if (!score.message.empty()) throw std::runtime_error(score.message);
    return score.text;
}

std::string FullPiece() {
    return FileText(std::filesystem::path(FX_BUNDLED_SCORES_DIR) / "evening-song.musicxml");
}

// The full piece with each part's measures repeated, in order, until it has `measures`,
// numbered from 1 on.
std::string RepeatedPiece(int measures) {
    const std::string piece = FullPiece();
    pugi::xml_document document;
    if (!document.load_buffer(piece.data(), piece.size(), ReaderParseOptions, pugi::encoding_utf8))
        throw std::runtime_error("the full piece does not parse");
    for (pugi::xml_node part : document.child("score-partwise").children("part")) {
        std::vector<pugi::xml_node> original;
        for (pugi::xml_node measure : part.children("measure")) original.push_back(measure);
        if (original.empty()) throw std::runtime_error("a part of the full piece has no measures");
        for (std::size_t m = original.size(); m < std::size_t(measures); ++m)
            part.append_copy(original[m % original.size()]);
        int number = 0;
        for (pugi::xml_node measure : part.children("measure"))
            measure.attribute("number").set_value(std::to_string(++number).c_str());
    }
    std::ostringstream text;
    document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

const std::string& Score(std::int64_t which) {
    static const std::string scores[] = {LargestSuiteScore(), GeneratedScore(), FullPiece(),
                                         RepeatedPiece(4000)};
    return scores[which];
}

// One measure of `notes` notes of a third of a quarter: plain, or (`unclosed`) each an eighth of
// a triplet that starts a tuplet, none of them stopped.
std::string OneMeasure(int notes, bool unclosed) {
    std::string music;
    const std::string note = "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration>" +
                             std::string(unclosed ? "<type>eighth</type><time-modification><actual-notes>3"
                                                    "</actual-notes><normal-notes>2</normal-notes>"
                                                    "</time-modification><notations><tuplet type=\"start\"/>"
                                                    "</notations>"
                                                  : "") +
                             "</note>\n";
    music.reserve(std::size_t(notes) * note.size());
    for (int n = 0; n < notes; ++n) music += note;
    return "<score-partwise><part-list><score-part id=\"P1\"><part-name/></score-part></part-list>"
           "<part id=\"P1\"><measure number=\"1\" width=\"1000\"><attributes><divisions>3</divisions>"
           "</attributes>\n" +
           music + "</measure></part></score-partwise>";
}

void ImportNotes(benchmark::State& state, bool unclosed) {
    const std::string bytes = OneMeasure(int(state.range(0)), unclosed);
    for (auto _ : state) {
        fxhost::ScoreImport score = fxhost::ImportScore(bytes, "score");
        if (!score.document) state.SkipWithError(score.message.c_str());
        benchmark::DoNotOptimize(score);
    }
}

void BM_ImportUnclosedTuplets(benchmark::State& state) { ImportNotes(state, true); }
void BM_ImportPlainNotes(benchmark::State& state) { ImportNotes(state, false); }

void Import(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        fxhost::ScoreImport score = fxhost::ImportScore(bytes, "score");
        if (!score.document) state.SkipWithError(score.message.c_str());
        benchmark::DoNotOptimize(score);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}

void Parse(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(
            document.load_buffer(bytes.data(), bytes.size(), ReaderParseOptions, pugi::encoding_utf8));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}

void BM_ImportMusicXML(benchmark::State& state) { Import(state, Score(state.range(0))); }
void BM_ParseXMLOnly(benchmark::State& state) { Parse(state, Score(state.range(0))); }

// A piano piece of about 60,000 notes whose left hand crosses to the upper staff: placing the
// voices on the staves they start on must keep the reading linear.
const std::string& CrossStaffPiece() {
    static const std::string piece = voicescores::CrossStaffPiano(2730);
    return piece;
}
void BM_ImportCrossStaffPiano(benchmark::State& state) { Import(state, CrossStaffPiece()); }
void BM_ParseCrossStaffPiano(benchmark::State& state) { Parse(state, CrossStaffPiece()); }

// The document each export case writes.
const fxhost::Document& ExportedDocument(std::int64_t which) {
    const auto read = [](const std::string& bytes) {
        fxhost::ScoreImport score = fxhost::ImportScore(bytes, "score");
        if (!score.document) throw std::runtime_error(score.message);
        return std::move(*score.document);
    };
    static const fxhost::Document documents[] = {read(Score(0)), read(Score(1)), read(Score(2)),
                                                 read(Score(3)), fxhost::GenerateDocument(400, 8)};
    return documents[which];
}

void BM_ExportMusicXML(benchmark::State& state) {
    const fxhost::Document& document = ExportedDocument(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        fxhost::ScoreExport score = fxhost::ExportScore(document);
        if (!score.message.empty()) state.SkipWithError(score.message.c_str());
        bytes = score.text.size();
        benchmark::DoNotOptimize(score);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}

// One measure that holds `count` directions, or one note that holds `count` lyrics, each with
// words of its own: writing either must cost the same for each, however many there are.
std::string ManyMarkings(int count, bool lyrics) {
    std::string markings;
    for (int n = 0; n < count; ++n) {
        const std::string words = "w" + std::to_string(n);
        markings +=
            lyrics ? "<lyric number=\"1\"><syllabic>single</syllabic><text>" + words + "</text></lyric>"
                   : "<direction><direction-type><words>" + words + "</words></direction-type></direction>\n";
    }
    return "<score-partwise><part-list><score-part id=\"P1\"><part-name/></score-part></part-list>"
           "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>\n" +
           (lyrics ? "" : markings) +
           "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration>" +
           (lyrics ? markings : "") + "</note></measure></part></score-partwise>";
}

void ExportMarkings(benchmark::State& state, bool lyrics) {
    const fxhost::ScoreImport score = fxhost::ImportScore(ManyMarkings(int(state.range(0)), lyrics), "score");
    if (!score.document) throw std::runtime_error(score.message);
    for (auto _ : state) {
        fxhost::ScoreExport written = fxhost::ExportScore(*score.document);
        if (!written.message.empty()) state.SkipWithError(written.message.c_str());
        benchmark::DoNotOptimize(written);
    }
}

void BM_ExportManyDirections(benchmark::State& state) { ExportMarkings(state, false); }
void BM_ExportManyLyrics(benchmark::State& state) { ExportMarkings(state, true); }

// Collects what the parser's library writes.
class TextWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

void BM_WriteXMLOnly(benchmark::State& state) {
    const fxhost::ScoreExport score = fxhost::ExportScore(ExportedDocument(state.range(0)));
    if (!score.message.empty()) throw std::runtime_error(score.message);
    pugi::xml_document document;
    if (!document.load_buffer(score.text.data(), score.text.size(), ReaderParseOptions, pugi::encoding_utf8))
        throw std::runtime_error("the export does not parse");
    std::size_t bytes = 0;
    for (auto _ : state) {
        TextWriter writer;
        writer.text.reserve(score.text.size());
        document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
        bytes = writer.text.size();
        benchmark::DoNotOptimize(writer.text);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}

#define FX_READ_CASES DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Apply(FixedIterations)
#define FX_WRITE_CASES DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Apply(FixedIterations)
BENCHMARK(BM_ImportMusicXML)->FX_READ_CASES;
BENCHMARK(BM_ParseXMLOnly)->FX_READ_CASES;
BENCHMARK(BM_ExportMusicXML)->FX_WRITE_CASES;
BENCHMARK(BM_WriteXMLOnly)->FX_WRITE_CASES;
BENCHMARK(BM_ExportManyDirections)
    ->Arg(4000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Apply(FixedIterations);
BENCHMARK(BM_ExportManyLyrics)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);
BENCHMARK(BM_ImportUnclosedTuplets)->Arg(80000)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);
BENCHMARK(BM_ImportPlainNotes)->Arg(80000)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);
BENCHMARK(BM_ImportCrossStaffPiano)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);
BENCHMARK(BM_ParseCrossStaffPiano)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);

}  // namespace

BENCHMARK_MAIN();
