// Cost of lending and taking back a camera-sized surface, beside a bare block
// query and malloc/free of the same size. Every benchmark also reports the
// heap allocations made per iteration after warm-up, which must stay 0 for
// the pooled paths.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "IQmMemBlock.h"
#include "IQmSurfacePool.h"
#include "QmSafeRelease.h"

namespace {

std::atomic<unsigned long long> g_nAllocations{0};

constexpr int c_nWidth = 1920;
constexpr int c_nHeight = 1080;
constexpr unsigned int c_nBytes = c_nWidth * c_nHeight * 3;
constexpr int c_nMaxThreads = 8;

IQmSurface::SQmSurfaceDesc FrameDesc()
{
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = c_nWidth;
    sDesc.nFrameHeight = c_nHeight;
    sDesc.eSurfaceFormat = keImageType_BGR;
    return sDesc;
}

// One block pool and one surface pool for the whole run, warmed up with as
// many surfaces and blocks as threads can hold at once.
class CPools
{
public:
    CPools()
    {
        if (!QmCreateRandomMemPool(60.0, &m_pMemPool) || !QmCreateSurfacePool(m_pMemPool, &m_pSurfacePool))
            std::abort();
        IQmSurface* apSurfaces[c_nMaxThreads] = {};
        IQmMemBlock* apBlocks[c_nMaxThreads] = {};
        for (int i = 0; i < c_nMaxThreads; ++i) {
            IQmSurface::SQmSurfaceDesc sDesc = FrameDesc();
            if (m_pSurfacePool->QuerySurface(sDesc, &apSurfaces[i]) != 0 ||
                !m_pMemPool->QueryBlock(c_nBytes, &apBlocks[i]))
                std::abort();
        }
        for (int i = 0; i < c_nMaxThreads; ++i) {
            QmSafeRelease(&apSurfaces[i]);
            QmSafeRelease(&apBlocks[i]);
        }
    }
    ~CPools()
    {
        QmSafeRelease(&m_pSurfacePool);
        QmSafeRelease(&m_pMemPool);
    }

    IQmRandomMemBlockPool* m_pMemPool = nullptr;
    IQmSurfacePool* m_pSurfacePool = nullptr;
};

CPools& Pools()
{
    static CPools s_pools;
    return s_pools;
}

// Runs the loop and reports items per second and allocations per iteration.
// The threads enter and leave the loop together; thread 0 reads the
// allocation count on both sides of it and alone sets the counters, whose
// map nodes would otherwise be counted too. Every thread runs as many
// iterations as thread 0.
template <typename TBody>
void RunCounted(benchmark::State& state, TBody body)
{
    const unsigned long long nBefore = g_nAllocations.load();
    for (auto _ : state)
        body();
    if (state.thread_index() != 0)
        return;
    const double dAllocations = static_cast<double>(g_nAllocations.load() - nBefore);
    const double dItems = static_cast<double>(state.iterations()) * state.threads();
    state.counters["allocs_per_iter"] = benchmark::Counter(dAllocations / dItems);
    state.counters["items_per_second"] = benchmark::Counter(dItems, benchmark::Counter::kIsRate);
}

void BM_SurfaceQueryRelease(benchmark::State& state)
{
    IQmSurfacePool* pPool = Pools().m_pSurfacePool;
    RunCounted(state, [pPool] {
        IQmSurface::SQmSurfaceDesc sDesc = FrameDesc();
        IQmSurface* pSurface = nullptr;
        if (pPool->QuerySurface(sDesc, &pSurface) != 0)
            std::abort();
        benchmark::DoNotOptimize(pSurface);
        pSurface->Release();
    });
}

void BM_BlockQueryRelease(benchmark::State& state)
{
    IQmRandomMemBlockPool* pPool = Pools().m_pMemPool;
    RunCounted(state, [pPool] {
        IQmMemBlock* pBlock = nullptr;
        if (!pPool->QueryBlock(c_nBytes, &pBlock))
            std::abort();
        benchmark::DoNotOptimize(pBlock);
        pBlock->Release();
    });
}

void BM_MallocFree(benchmark::State& state)
{
    RunCounted(state, [] {
        void* pBuffer = std::malloc(c_nBytes);
        benchmark::DoNotOptimize(pBuffer);
        std::free(pBuffer);
    });
}

BENCHMARK(BM_SurfaceQueryRelease)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_BlockQueryRelease)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

// Counts every allocation of the process, so that the pooled paths can show
// that they allocate nothing once warm. The replacements pair malloc with
// free, which GCC cannot see through operator new and delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t nSize)
{
    ++g_nAllocations;
    if (void* p = std::malloc(nSize == 0 ? 1 : nSize))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t nSize, const std::nothrow_t&) noexcept
{
    ++g_nAllocations;
    return std::malloc(nSize == 0 ? 1 : nSize);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

#pragma GCC diagnostic pop

BENCHMARK_MAIN();
