// Peak memory of a collection of measures, per measure: every heap allocation of the program
// counted by its usable size, and every slab the object pool takes from the system while the
// collection loads (whole, however little of it is used).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "framework/finaleframework.h"
#include "services/host.h"

namespace {
std::size_t heapNow = 0, heapPeak = 0;
}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    heapNow += malloc_usable_size(block);
    if (heapNow > heapPeak) heapPeak = heapNow;
    return block;
}
void operator delete(void* block) noexcept {
    if (!block) return;
    heapNow -= malloc_usable_size(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }

namespace {

void BM_MeasuresHeap(benchmark::State& state) {
    const int count = int(state.range(0));
    fxhost::Host host;
    host.SetRecording(false);
    host.SetCurrent(host.Open(fxhost::GenerateDocument(count, 1)));
    host.InstallInProcess();
    fxbinding::ForgetHostLookups();
    double perMeasure = 0;
    for (auto _ : state) {
        const std::size_t before = heapNow;
        const std::size_t slabsBefore = fcobjectpool::SlabsInUse();
        heapPeak = heapNow;
        std::size_t slabs = 0;
        {
            FCMeasures measures;
            measures.LoadAll(FrameworkVersion);
            slabs = fcobjectpool::SlabsInUse() - slabsBefore;
            benchmark::DoNotOptimize(measures.count);
        }
        perMeasure = double(heapPeak - before + slabs * fcobjectpool::SlabSize) / count;
    }
    state.counters["bytes_per_measure"] = perMeasure;
}
BENCHMARK(BM_MeasuresHeap)->Arg(1000)->Arg(32767)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
