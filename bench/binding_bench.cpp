// A wrapper call after its first call, against a plain call through a pointer to the same
// host service.
#include <benchmark/benchmark.h>

#include "bench/fixediterations.h"
#include "pdk/finalepdk.h"
#include "services/host.h"

namespace {

fxword FXCALL CurrentDocument(fxword) { return 1; }

// A host whose document service does nothing, so that only the call itself is measured.
struct BenchHost {
    BenchHost() {
        host.Implement("FX_GetCurrentEnigmaDocument",
                       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&CurrentDocument)));
        host.InstallInProcess();
        fxbinding::ForgetHostLookups();
    }
    fxhost::Host host;
};

void BM_ServiceCall(benchmark::State& state) {
    BenchHost bench;
    FX_GetCurrentEnigmaDocument(FrameworkVersion);
    for (auto _ : state) benchmark::DoNotOptimize(FX_GetCurrentEnigmaDocument(FrameworkVersion));
}
BENCHMARK(BM_ServiceCall)->Apply(FixedIterations);

void BM_DirectCall(benchmark::State& state) {
    BenchHost bench;
    auto proc = reinterpret_cast<fxword(FXCALL*)(fxword)>(
        reinterpret_cast<void (*)()>(bench.host.Service("FX_GetCurrentEnigmaDocument")));
    benchmark::DoNotOptimize(proc);
    for (auto _ : state) benchmark::DoNotOptimize(std::int32_t(std::int16_t(proc(FrameworkVersion))));
}
BENCHMARK(BM_DirectCall)->Apply(FixedIterations);

}  // namespace

BENCHMARK_MAIN();
