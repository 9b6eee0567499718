// The Measure Spacing command against the floor: the same record traffic and host spacing made
// with direct host calls into one preallocated array.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "bench/fixediterations.h"
#include "framework/finaleframework.h"
#include "plugin/measurespacing.h"
#include "services/host.h"

// Times the whole Measure Spacing command, and the framework's record pass alone, each beside a
// baseline that moves the same 26-byte records with direct host calls. A benchmark first asks
// HostFor for the host of its document size, which is built once and made the installed one, and
// then enters its timed loop. The framework benchmarks reach the host through the wrappers, while
// the baselines call services taken straight from the BenchHost they hold. Documents live on
// between runs, so a pass works on whatever earlier passes saved.
extern "C" std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t, EREGION* selection,
                                                      std::uint32_t);

namespace {

using HostProc5 = fxword(FXCALL*)(fxword, fxword, fxword, fxword, fxword);
using HostProc2 = fxword(FXCALL*)(fxword, fxword);

constexpr std::uint32_t SOMS = FXTag('S', 'O', 'M', 'S');

// One generated document per size, built once; a host that only does its work.
struct BenchHost {
    explicit BenchHost(int measures) {
        host.SetRecording(false);
        host.SetCurrent(host.Open(fxhost::GenerateDocument(measures, 1)));
        host.InstallInProcess();
        fxbinding::ForgetHostLookups();
        selection = host.Current().WholeDocument();
    }
    template <class Proc>
    Proc Service(const char* name) {
        // Nothing checks that Proc fits the named service, so the caller must give the right
        // signature.
        return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(host.Service(name)));
    }
    fxhost::Host host;
    EREGION selection;
};

BenchHost& HostFor(int measures) {
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count; keeping the hosts here spares each call the generation of its document.
    static std::map<int, std::unique_ptr<BenchHost>> hosts;
    auto& bench = hosts[measures];
    if (!bench) bench = std::make_unique<BenchHost>(measures);
    // Another size's host may have been installed since this one was built. Without these two
    // calls the wrappers could go on reaching that other document.
    bench->host.InstallInProcess();
    fxbinding::ForgetHostLookups();
    return *bench;
}

// By hand: load every measure record into one array, run the host's spacing (when asked),
// save the selected records with their widths.
void Floor(BenchHost& bench, std::vector<std::uint8_t>& records, bool spacing) {
    auto load = bench.Service<HostProc5>("FX_LoadEData");
    auto next = bench.Service<HostProc5>("FX_NextEData");
    auto save = bench.Service<HostProc5>("FX_SaveEData");
    auto menu = bench.Service<HostProc2>("FX_ExecuteMenuItem");
    // The first two bytes are the measure number, low byte first, so the walk starts at measure 1.
    std::uint8_t key[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    std::size_t loaded = 0;
    for (;;) {
        // The size goes in by address, so it is set afresh for each load. The loop ends on the
        // host's answer alone, so the array must have room for 26 bytes per measure of the
        // document.
        std::int32_t size = 26;
        if (!load(SOMS, fxword(key), fxword(&records[26 * loaded]), fxword(&size), FrameworkVersion)) break;
        ++loaded;
        if (!next(SOMS, fxword(key), 0, 0, FrameworkVersion)) break;
    }
    // The array was filled before this command, so the saves below write the records as they were
    // loaded.
    if (spacing) menu(12106, FrameworkVersion);
    for (std::size_t i = 0; i < loaded; ++i) {
        const std::uint16_t measure = std::uint16_t(i + 1);
        if (measure < bench.selection.startMeasure || measure > bench.selection.endMeasure) continue;
        // Record i is taken as measure i + 1, which needs measures numbered from 1 without gaps.
        // Measure 300 gives the key bytes 44 and 1, since 44 + 256 = 300.
        std::uint8_t saveKey[8] = {std::uint8_t(measure), std::uint8_t(measure >> 8), 0, 0, 0, 0, 0, 0};
        save(SOMS, fxword(saveKey), fxword(&records[26 * i]), 26, FrameworkVersion);
    }
}

void BM_MeasureSpacing(benchmark::State& state) {
    BenchHost& bench = HostFor(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(FinaleExtensionInvoke(nullptr, 0, &bench.selection, 0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MeasureSpacingBaseline(benchmark::State& state) {
    BenchHost& bench = HostFor(int(state.range(0)));
    // Allocated before the timed loop, so the floor carries no cost for its buffer.
    std::vector<std::uint8_t> records(26 * std::size_t(state.range(0)));
    for (auto _ : state) Floor(bench, records, true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Without the host's spacing: the record traffic the framework adds to.
void BM_MeasureRecordPass(benchmark::State& state) {
    BenchHost& bench = HostFor(int(state.range(0)));
    FCUI ui(nullptr);
    FCMusicRegion region(&bench.selection);
    for (auto _ : state) {
        // The handler is made anew in each iteration because the body clears storePass; a kept one
        // would enter the next first walk with it already false.
        FCMeasureIteratorHandler handler(&region);
        FCMeasures measures;
        measures.LoadAll(FrameworkVersion);
        measures.ForEach(&handler);
        handler.storePass = false;
        measures.ForEach(&handler);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MeasureRecordPassBaseline(benchmark::State& state) {
    BenchHost& bench = HostFor(int(state.range(0)));
    std::vector<std::uint8_t> records(26 * std::size_t(state.range(0)));
    for (auto _ : state) Floor(bench, records, false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define FX_MEASURE_SIZES \
    Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(FixedIterations)
BENCHMARK(BM_MeasureSpacing)->FX_MEASURE_SIZES;
BENCHMARK(BM_MeasureSpacingBaseline)->FX_MEASURE_SIZES;
BENCHMARK(BM_MeasureRecordPass)->FX_MEASURE_SIZES;
BENCHMARK(BM_MeasureRecordPassBaseline)->FX_MEASURE_SIZES;

}  // namespace

BENCHMARK_MAIN();
