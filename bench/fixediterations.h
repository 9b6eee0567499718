// A fixed number of iterations for every benchmark, so that counting the instructions of one
// (scripts/bench --instructions) gives the same figure from run to run: with
// FX_BENCH_ITERATIONS=N in the environment each benchmark runs its loop N times, once, and its
// name ends in /iterations:N.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

inline void FixedIterations(benchmark::internal::Benchmark* benchmark) {
    if (const char* iterations = std::getenv("FX_BENCH_ITERATIONS"))
        benchmark->Iterations(std::atoi(iterations));
}
