// The memory manager against the plain C heap, for small blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Platform/MemoryManager.h"

// Times one allocation and release per iteration through the memory manager and through malloc at
// the same three sizes, so the results pair up by argument, and separately a block that keeps
// growing.
static void BM_MemoryManagerAllocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(p);
        MemoryManager_Free(p);
    }
}
BENCHMARK(BM_MemoryManagerAllocFree)->Arg(16)->Arg(64)->Arg(1024);

static void BM_MallocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(1024);

static void BM_MemoryManagerGrow(benchmark::State& state) {
    for (auto _ : state) {
        void* p = nullptr;
        // The block starts as null and doubles from 16 to 4096 bytes, so each iteration makes nine
        // SetLength calls and one release.
        for (size_t n = 16; n <= 4096; n *= 2) MemoryManager_SetLength(&p, n, __FILE__, __LINE__);
        MemoryManager_Free(p);
    }
}
BENCHMARK(BM_MemoryManagerGrow);

BENCHMARK_MAIN();
