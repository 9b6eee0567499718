// Engraving a whole score against the floor of writing the same score as MusicXML: a generated
// piece of 29 measures on four staves, drawn as loaded and after the host's spacing.
#include <benchmark/benchmark.h>

#include "bench/fixediterations.h"
#include "document/hostdocument.h"
#include "document/notespacing.h"
#include "musicxml/musicxmlexport.h"
#include "picture/picture.h"

namespace {

struct Piece {
    fxhost::Document loaded = fxhost::GenerateDocument(29, 4);
    fxhost::Document spaced = Spaced(loaded);

    static fxhost::Document Spaced(fxhost::Document document) {
        fxhost::ApplyNoteSpacing(document);
        return document;
    }
};

const Piece& ThePiece() {
    static const Piece piece;
    return piece;
}

void BM_DrawWholeScore(benchmark::State& state) {
    const Piece& piece = ThePiece();
    for (auto _ : state) {
        std::string svg = fxhost::DrawScore({{"loaded", "As loaded", &piece.loaded},
                                             {"spacing", "After the host's note spacing", &piece.spaced}},
                                            fxhost::PictureScope::WholeScore);
        benchmark::DoNotOptimize(svg);
    }
}

void BM_WriteWholeScoreBaseline(benchmark::State& state) {
    const Piece& piece = ThePiece();
    for (auto _ : state) {
        fxhost::ScoreExport loaded = fxhost::ExportScore(piece.loaded);
        fxhost::ScoreExport spaced = fxhost::ExportScore(piece.spaced);
        benchmark::DoNotOptimize(loaded);
        benchmark::DoNotOptimize(spaced);
    }
}

BENCHMARK(BM_DrawWholeScore)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);
BENCHMARK(BM_WriteWholeScoreBaseline)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);

}  // namespace

BENCHMARK_MAIN();
