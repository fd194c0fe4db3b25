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
    for (auto _ : state) {
        std::thread producer([&] {
            for (uint64_t nSent = 0; nSent < c_nStream;) {
                SLock sLock;
                pRing->LockWritePtr(sLock);
                const unsigned int nDone = CopyRegions(sLock, vIn.data(), nCopy, true);
                pRing->UnlockWritePtr(nDone);
                nSent += nDone;
                if (nDone == 0)
                    std::this_thread::yield();
            }
        });
        for (uint64_t nReceived = 0; nReceived < c_nStream;) {
            SLock sLock;
            pRing->LockReadPtr(sLock);
            const unsigned int nDone = CopyRegions(sLock, vOut.data(), nCopy, false);
            pRing->UnlockReadPtr(nDone);
            nReceived += nDone;
            if (nDone == 0)
                std::this_thread::yield();
        }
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
