// Ring-buffer throughput between a producer and a consumer thread: 64 MiB
// copied in and out through the lent regions per iteration, for a few
// capacities and copy sizes (the argument pairs).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "IQmRingBufferPtr.h"
#include "QmSafeRelease.h"

namespace {

constexpr uint64_t c_nStream = 64ull << 20;

using SLock = IQmRingBufferPtr::SQmRingBuffLockData;

// Copies between pData and the lent regions, up to nSize bytes; toward the
// ring when bWrite.
unsigned int CopyRegions(const SLock& sLock, unsigned char* pData, unsigned int nSize, bool bWrite)
{
    const unsigned int nTotal = std::min(nSize, sLock.nTotalSize);
    const unsigned int nFirst = std::min(nTotal, sLock.nSize1);
    if (nTotal == 0)
        return 0;
    if (bWrite)
        std::memcpy(sLock.pData1, pData, nFirst);
    else
        std::memcpy(pData, sLock.pData1, nFirst);
    if (nTotal > nFirst) {
        if (bWrite)
            std::memcpy(sLock.pData2, pData + nFirst, nTotal - nFirst);
        else
            std::memcpy(pData + nFirst, sLock.pData2, nTotal - nFirst);
    }
    return nTotal;
}

void BM_RingBufferTwoThreads(benchmark::State& state)
{
    const auto nCapacity = static_cast<unsigned int>(state.range(0));
    const auto nCopy = static_cast<unsigned int>(state.range(1));
    IQmRingBufferPtr* pRing = nullptr;
    if (!QmCreateRingBufferPtr(nCapacity, &pRing)) {
        state.SkipWithError("no ring buffer");
        return;
    }
    std::vector<unsigned char> vIn(nCopy, 0x5a), vOut(nCopy);
    // Moves the whole stream through one side, copying to or from pData.
    auto fnPump = [&](unsigned char* pData, bool bWrite) {
        for (uint64_t nDone = 0; nDone < c_nStream;) {
            SLock sLock;
            if (bWrite)
                pRing->LockWritePtr(sLock);
            else
                pRing->LockReadPtr(sLock);
            const unsigned int nCopied = CopyRegions(sLock, pData, nCopy, bWrite);
            if (bWrite)
                pRing->UnlockWritePtr(nCopied);
            else
                pRing->UnlockReadPtr(nCopied);
            nDone += nCopied;
            if (nCopied == 0)
                std::this_thread::yield();
        }
    };
    for (auto _ : state) {
        std::thread producer(fnPump, vIn.data(), true);
        fnPump(vOut.data(), false);
        producer.join();
        benchmark::DoNotOptimize(vOut.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c_nStream));
    QmSafeRelease(&pRing);
}

} // namespace

BENCHMARK(BM_RingBufferTwoThreads)
    ->Args({1 << 16, 4096})
    ->Args({1 << 20, 65536})
    ->Args({4 << 20, 1 << 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
