// Block query and release per second: the fixed and random-size pools against
// malloc/free of the same sizes, on one thread and on eight sharing one pool.
// Every round writes one byte per page, as a user filling the block would, so
// memory that malloc hands back to the system and takes again shows its cost.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "IQmMemBlock.h"
#include "QmSafeRelease.h"

namespace {

constexpr std::size_t c_nPage = 4096;
// Spread over three 32768-byte classes, as image rows and tiles of a few sizes would be.
constexpr unsigned int c_nRandomSizes[] = {1000, 30000, 40000, 65536, 70000, 98304, 12345, 50000};
constexpr std::size_t c_nRandomCount = sizeof(c_nRandomSizes) / sizeof(c_nRandomSizes[0]);

IQmFixedMemBlockPool* g_pFixedPool = nullptr;
IQmRandomMemBlockPool* g_pRandomPool = nullptr;

void TouchPages(unsigned char* pData, std::size_t nSize)
{
    for (std::size_t i = 0; i < nSize; i += c_nPage)
        pData[i] = static_cast<unsigned char>(i);
    benchmark::DoNotOptimize(pData);
}

void TouchBlock(IQmMemBlock* pBlock)
{
    IQmMemBlock::SQmLockMemory sLock;
    pBlock->LockMemory(sLock);
    TouchPages(sLock.pData, sLock.nDataSize);
    pBlock->UnLockMemory();
}

// One round per iteration: take a block, fill it, give it back.
template <typename TQuery>
void QueryFillRelease(benchmark::State& state, TQuery query)
{
    for (auto _ : state) {
        IQmMemBlock* pBlock = nullptr;
        if (!query(&pBlock)) {
            state.SkipWithError("QueryBlock failed");
            break;
        }
        TouchBlock(pBlock);
        pBlock->Release();
    }
    state.SetItemsProcessed(state.iterations());
}

// The same round through malloc and free.
template <typename TSize>
void MallocFillFree(benchmark::State& state, TSize nextSize)
{
    for (auto _ : state) {
        const std::size_t nSize = nextSize();
        auto* pData = static_cast<unsigned char*>(std::malloc(nSize));
        TouchPages(pData, nSize);
        std::free(pData);
    }
    state.SetItemsProcessed(state.iterations());
}

// The threads of one run share the pool made by the first thread (the
// benchmark library starts and ends them together).
void BM_FixedPool(benchmark::State& state)
{
    if (state.thread_index() == 0)
        QmCreateFixedMemPool(static_cast<unsigned int>(state.range(0)), 1024, 60.0, &g_pFixedPool);
    QueryFillRelease(state, [](IQmMemBlock** ppBlock) { return g_pFixedPool->QueryBlock(ppBlock); });
    if (state.thread_index() == 0)
        QmSafeRelease(&g_pFixedPool);
}

void BM_FixedMalloc(benchmark::State& state)
{
    const auto nSize = static_cast<std::size_t>(state.range(0));
    MallocFillFree(state, [nSize] { return nSize; });
}

void BM_RandomPool(benchmark::State& state)
{
    if (state.thread_index() == 0)
        QmCreateRandomMemPool(60.0, &g_pRandomPool);
    std::size_t nNext = static_cast<std::size_t>(state.thread_index());
    QueryFillRelease(state, [&nNext](IQmMemBlock** ppBlock) {
        return g_pRandomPool->QueryBlock(c_nRandomSizes[nNext++ % c_nRandomCount], ppBlock);
    });
    if (state.thread_index() == 0)
        QmSafeRelease(&g_pRandomPool);
}

void BM_RandomMalloc(benchmark::State& state)
{
    std::size_t nNext = static_cast<std::size_t>(state.thread_index());
    MallocFillFree(state, [&nNext] { return static_cast<std::size_t>(c_nRandomSizes[nNext++ % c_nRandomCount]); });
}

} // namespace

BENCHMARK(BM_FixedPool)->Arg(4096)->Arg(1 << 20)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_FixedMalloc)->Arg(4096)->Arg(1 << 20)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_RandomPool)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_RandomMalloc)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
