// The note-entry browser over a large region against the floor: the same frames lent and
// taken back by direct host calls, every note read.
#include <benchmark/benchmark.h>

#include "bench/fixediterations.h"
#include "framework/finaleframework.h"
#include "services/host.h"

namespace {

// Compares two ways of adding up the displacement and raiseLower of the notes in one generated
// document: the framework's browser handing entries to a handler, and direct calls that load and
// free each frame. Both use the single host kept by Host(), which is installed again before each
// benchmark's loop. The three sizes fix the baseline's work at 200 * 16 * 4 = 12,800 frame
// requests per pass.
constexpr int Measures = 200, Staves = 16, Layers = 4;

struct BenchHost {
    BenchHost() {
        host.SetRecording(false);
        host.SetCurrent(host.Open(fxhost::GenerateDocument(Measures, Staves)));
        host.InstallInProcess();
        fxbinding::ForgetHostLookups();
    }
    fxhost::Host host;
};

BenchHost& Host() {
    static BenchHost bench;
    bench.host.InstallInProcess();
    fxbinding::ForgetHostLookups();
    return bench;
}

// Reads every note of every entry it is handed.
class NoteReader : public FCIteratorHandler {
public:
    // The cast is unchecked, so this handler fits only a browser that hands out note entries.
    // Answering true keeps the browser going to the end.
    bool Iterate(__FCBase* object) override {
        auto* entry = static_cast<FCNoteEntry*>(object);
        for (int k = 0; k < entry->count; ++k) {
            const EXNOTE note = *static_cast<FCNote*>(entry->GetItemAt(k))->noteRecord;
            sum += note.displacement + note.raiseLower;
        }
        return true;
    }
    // The sum exists to make the note reads count: it is handed to DoNotOptimize, so the compiler
    // cannot drop them.
    long sum = 0;
};

void BM_BrowseNoteEntries(benchmark::State& state) {
    // Called for its effect alone: the browser is given no host and relies on the one installed
    // here.
    Host();
    for (auto _ : state) {
        NoteReader reader;
        FCBrowserNoteEntries browser;
        browser.ForEach(&reader);
        benchmark::DoNotOptimize(reader.sum);
    }
}
BENCHMARK(BM_BrowseNoteEntries)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);

void BM_BrowseNoteEntriesBaseline(benchmark::State& state) {
    BenchHost& bench = Host();
    using LoadProc = fxword(FXCALL*)(fxword, fxword, fxword, fxword, fxword, fxword);
    using FreeProc = fxword(FXCALL*)(fxword, fxword);
    // Both services are looked up before the loop, so the timed part holds calls through plain
    // pointers and no search by name.
    auto load = reinterpret_cast<LoadProc>(reinterpret_cast<void (*)()>(bench.host.Service("FX_LoadTGF")));
    auto free = reinterpret_cast<FreeProc>(reinterpret_cast<void (*)()>(bench.host.Service("FX_FreeTGF")));
    for (auto _ : state) {
        long sum = 0;
        for (int measure = 1; measure <= Measures; ++measure)
            for (int slot = 1; slot <= Staves; ++slot)
                for (int layer = 0; layer < Layers; ++layer) {
                    // Slots and measures count from 1 but layers from 0, so the layers asked for
                    // are 0 to 3.
                    auto* frame =
                        reinterpret_cast<EXTGF2005a*>(load(0, slot, measure, layer, 1, FrameworkVersion));
                    // A null answer means there is no frame to read, and nothing to give back
                    // either.
                    if (!frame) continue;
                    for (int i = 0; i < frame->entryCount; ++i) {
                        const EXENTRY& entry = frame->entries[i];
                        for (int k = 0; k < entry.noteCount; ++k)
                            sum += entry.notes[k].displacement + entry.notes[k].raiseLower;
                    }
                    // The entries are read in the host's own memory, so the frame may go back only
                    // after the last note is summed. Each frame is returned before the next is
                    // asked for.
                    free(fxword(frame), FrameworkVersion);
                }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BrowseNoteEntriesBaseline)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);

}  // namespace

BENCHMARK_MAIN();
