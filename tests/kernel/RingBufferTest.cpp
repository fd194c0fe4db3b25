/*
 * Tests a byte ring that lends its memory for writing and reading in place, and a pool that serves
 * reference-counted blocks from a circular buffer. The ring tests follow one cycle: a lock fills
 * in up to two regions, the caller touches them, and the matching unlock commits a byte count;
 * Write and Peek wrap that cycle. The pool tests compare block addresses with the start of the
 * buffer and release blocks in and out of order to see when space returns. One ring test limits a
 * child process's address space so that the allocation fails.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "CQmCircleBufferMemBlockPool.h"
#include "IQmRingBufferPtr.h"
#include "QmSafeRelease.h"
#include "kernel/QmUniqueRef.h"

// Lets the allocation-failure test see a null from a failed nothrow new
// instead of the sanitizer stopping the process.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

using SLock = IQmRingBufferPtr::SQmRingBuffLockData;

QmUniqueRef<IQmRingBufferPtr> MakeRing(unsigned int nCapacity)
{
    QmUniqueRef<IQmRingBufferPtr> pRing;
    // EXPECT and not ASSERT: a failing ASSERT does a bare return, which does not compile in a
    // function that returns a value.
    EXPECT_TRUE(QmCreateRingBufferPtr(nCapacity, pRing.Put()));
    return pRing;
}

// Writes nSize bytes of value byValue through a write lock and commits them.
void Write(IQmRingBufferPtr* pRing, unsigned int nSize, unsigned char byValue, SLock* pOffered = nullptr)
{
    SLock sLock;
    pRing->LockWritePtr(sLock);
    if (pOffered != nullptr)
        *pOffered = sLock;
    // A failing ASSERT leaves only this helper, with nothing committed; the calling test goes on.
    ASSERT_LE(nSize, sLock.nTotalSize);
    // Region 1 is filled first and the rest spills into region 2: 5 bytes into regions of 2 and 4
    // go 2 and 3. Region 2 is left alone when region 1 is enough, as its pointer may then be null.
    const unsigned int nFirst = std::min(nSize, sLock.nSize1);
    std::memset(sLock.pData1, byValue, nFirst);
    if (nSize > nFirst)
        std::memset(sLock.pData2, byValue, nSize - nFirst);
    EXPECT_TRUE(pRing->UnlockWritePtr(nSize));
}

// Committing 0 bytes ends the read lock without consuming, so the same data can be looked at
// again.
SLock Peek(IQmRingBufferPtr* pRing)
{
    SLock sLock;
    pRing->LockReadPtr(sLock);
    pRing->UnlockReadPtr(0);
    return sLock;
}

// The byte at stream position n of the two-thread test.
unsigned char StreamByte(uint64_t n)
{
    // Depends on the position alone, so both threads work out the same byte without sharing
    // anything. Positions 0, 1 and 2 give 0, 187 and 119, so a lost or repeated byte shows up as
    // mismatches.
    return static_cast<unsigned char>((n * 2654435761u) >> 13);
}

} // namespace

TEST(RingBufferTest, FactoryRefusals)
{
    IQmRingBufferPtr* pRing = nullptr;
    EXPECT_FALSE(QmCreateRingBufferPtr(0, &pRing));
    EXPECT_EQ(pRing, nullptr);
    EXPECT_FALSE(QmCreateRingBufferPtr(8, nullptr));
}

TEST(RingBufferTest, FillAndDrainInOneRegion)
{
    auto pRing = MakeRing(8);
    // Reading before the first write must report zero parts and null pointers, not an empty region
    // with an address.
    const SLock sEmpty = Peek(pRing.Get());
    EXPECT_EQ(sEmpty.nPartCount, 0u);
    EXPECT_EQ(sEmpty.pData1, nullptr);
    EXPECT_EQ(sEmpty.pData2, nullptr);
    EXPECT_EQ(sEmpty.nTotalSize, 0u);

    SLock sOffered;
    Write(pRing.Get(), 8, 0x5a, &sOffered);
    EXPECT_EQ(sOffered.nPartCount, 1u);
    EXPECT_EQ(sOffered.nSize1, 8u);
    EXPECT_EQ(pRing->CanReadSize(), 8u);

    SLock sFull;
    pRing->LockWritePtr(sFull); // full: nothing to lend
    EXPECT_EQ(sFull.nPartCount, 0u);
    EXPECT_FALSE(pRing->UnlockWritePtr(1));

    SLock sRead;
    pRing->LockReadPtr(sRead);
    EXPECT_EQ(sRead.nPartCount, 1u);
    EXPECT_EQ(sRead.pData1, sOffered.pData1); // the buffer's start
    EXPECT_EQ(sRead.nSize1, 8u);
    EXPECT_EQ(sRead.pData1[7], 0x5a);
    EXPECT_TRUE(pRing->UnlockReadPtr(8));
    EXPECT_EQ(pRing->CanReadSize(), 0u);
}

TEST(RingBufferTest, RegionsWrapAroundTheEnd)
{
    auto pRing = MakeRing(8);
    Write(pRing.Get(), 6, 1);
    SLock sRead;
    pRing->LockReadPtr(sRead);
    // Leaves the write position at 6 and the read position at 4, with two bytes of value 1 between
    // them. Free space is now [6, 8) and [0, 4), so the next write lock has to lend 2 + 4 bytes.
    ASSERT_TRUE(pRing->UnlockReadPtr(4));

    SLock sOffered;
    Write(pRing.Get(), 5, 2, &sOffered);
    // The second region of a wrapped offer begins at the buffer's start, so the offsets below are
    // measured from it.
    const unsigned char* pStart = sOffered.pData2;
    EXPECT_EQ(sOffered.nPartCount, 2u);
    EXPECT_EQ(sOffered.nSize1, 2u);
    EXPECT_EQ(sOffered.nSize2, 4u);
    EXPECT_EQ(sOffered.nTotalSize, 6u);
    EXPECT_EQ(sOffered.pData1, pStart + 6);

    // 2 old bytes and 5 new ones. The new ones went 2 to the end and 3 to the start, so reading
    // covers [4, 8) and then [0, 3).
    EXPECT_EQ(pRing->CanReadSize(), 7u);
    pRing->LockReadPtr(sRead);
    EXPECT_EQ(sRead.nPartCount, 2u);
    EXPECT_EQ(sRead.pData1, pStart + 4);
    EXPECT_EQ(sRead.nSize1, 4u);
    EXPECT_EQ(sRead.pData2, pStart);
    EXPECT_EQ(sRead.nSize2, 3u);
    EXPECT_EQ(std::vector<unsigned char>(sRead.pData1, sRead.pData1 + 4), (std::vector<unsigned char>{1, 1, 2, 2}));
    EXPECT_EQ(std::vector<unsigned char>(sRead.pData2, sRead.pData2 + 3), (std::vector<unsigned char>{2, 2, 2}));
    // Consuming past the end clears the wrap: what is left is one region.
    EXPECT_TRUE(pRing->UnlockReadPtr(5));
    // The read position went from 4 by 5 bytes to 9 - 8 = 1, which leaves offsets 1 and 2.
    pRing->LockReadPtr(sRead);
    EXPECT_EQ(sRead.nPartCount, 1u);
    EXPECT_EQ(sRead.pData1, pStart + 1);
    EXPECT_EQ(sRead.nSize1, 2u);
    EXPECT_TRUE(pRing->UnlockReadPtr(2));
    EXPECT_EQ(pRing->CanReadSize(), 0u);
}

TEST(RingBufferTest, CommitsBeyondTheLentSpaceChangeNothing)
{
    auto pRing = MakeRing(8);
    SLock sLock;
    pRing->LockWritePtr(sLock);
    // One byte more than the 8 lent. The refusal must not move the write position, or the count of
    // 5 below would be wrong.
    EXPECT_FALSE(pRing->UnlockWritePtr(9));
    Write(pRing.Get(), 5, 3);
    pRing->LockReadPtr(sLock);
    EXPECT_FALSE(pRing->UnlockReadPtr(6));
    EXPECT_EQ(pRing->CanReadSize(), 5u);
    pRing->LockWritePtr(sLock);
    // 8 - 5 = 3 bytes are free, so the commit of 4 is again one too many.
    EXPECT_EQ(sLock.nTotalSize, 3u);
    EXPECT_FALSE(pRing->UnlockWritePtr(4));
    EXPECT_EQ(Peek(pRing.Get()).nTotalSize, 5u);
    pRing->LockReadPtr(sLock);
    // Zero is a valid commit, unlike the refused one above, and consumes nothing.
    EXPECT_TRUE(pRing->UnlockReadPtr(0));
    EXPECT_EQ(pRing->CanReadSize(), 5u);
}

TEST(RingBufferTest, TwoThreadStreamArrivesByteForByte)
{
    constexpr uint64_t c_nStream = 50ull << 20;
    auto pRing = MakeRing(4093); // a prime, so regions wrap at every offset
    std::thread producer([&] {
        std::mt19937 rng(5);
        uint64_t nSent = 0;
        while (nSent < c_nStream) {
            SLock sLock;
            pRing->LockWritePtr(sLock);
            const unsigned int nWant = 1 + rng() % 3000;
            // The smallest of the wish, the free space and the rest of the stream. A full ring
            // gives 0: the lock is then closed with an empty commit and the thread yields to the
            // consumer.
            const unsigned int nSize =
                static_cast<unsigned int>(std::min<uint64_t>({nWant, sLock.nTotalSize, c_nStream - nSent}));
            for (unsigned int i = 0; i < nSize; ++i) {
                // Indexes from nSize1 on continue at the start of region 2; with nSize1 = 10, i =
                // 12 is its byte 2.
                unsigned char* pAt = i < sLock.nSize1 ? sLock.pData1 + i : sLock.pData2 + (i - sLock.nSize1);
                *pAt = StreamByte(nSent + i);
            }
            pRing->UnlockWritePtr(nSize);
            nSent += nSize;
            if (nSize == 0)
                std::this_thread::yield();
        }
    });
    // Another seed than the producer's, so the sizes read do not follow the sizes written.
    std::mt19937 rng(6);
    uint64_t nReceived = 0;
    uint64_t nMismatches = 0;
    // Results are gathered in a flag and a counter and checked once at the end, which spares an
    // assertion for each of the 50 Mi bytes.
    bool bCountSane = true;
    while (nReceived < c_nStream) {
        // Asked before the lock. The producer may commit in between, so the lock can show more
        // than this, up to the capacity.
        const unsigned int nAnnounced = pRing->CanReadSize();
        SLock sLock;
        pRing->LockReadPtr(sLock);
        // Only this thread consumes, so what was readable still is.
        bCountSane = bCountSane && nAnnounced <= sLock.nTotalSize && sLock.nTotalSize <= 4093;
        const unsigned int nSize = std::min(sLock.nTotalSize, 1 + static_cast<unsigned int>(rng() % 3000));
        for (unsigned int i = 0; i < nSize; ++i) {
            const unsigned char* pAt = i < sLock.nSize1 ? sLock.pData1 + i : sLock.pData2 + (i - sLock.nSize1);
            nMismatches += *pAt != StreamByte(nReceived + i);
        }
        pRing->UnlockReadPtr(nSize);
        nReceived += nSize;
        if (nSize == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(nReceived, c_nStream);
    EXPECT_EQ(nMismatches, 0u);
    EXPECT_TRUE(bCountSane);
    EXPECT_EQ(pRing->CanReadSize(), 0u);
}

namespace {

QmUniqueRef<IQmCircleBufferMemBlockPool> MakePool(unsigned int nCapacity)
{
    QmUniqueRef<IQmCircleBufferMemBlockPool> pPool;
    EXPECT_TRUE(CQmCircleBufferMemBlockPool::CreateInstance(nCapacity, pPool.Put()));
    return pPool;
}

// The address is used by callers after the unlock, so these tests rely on a block staying where it
// is while a reference to it is held.
IQmMemBlock::SQmLockMemory LockOf(IQmMemBlock* pBlock)
{
    IQmMemBlock::SQmLockMemory sLock;
    EXPECT_TRUE(pBlock->LockMemory(sLock));
    pBlock->UnLockMemory();
    return sLock;
}

} // namespace

TEST(CircleBufferPoolTest, RefusalsGiveANullBlock)
{
    IQmCircleBufferMemBlockPool* pNone = nullptr;
    EXPECT_FALSE(CQmCircleBufferMemBlockPool::CreateInstance(0, &pNone));
    EXPECT_EQ(pNone, nullptr);
    auto pPool = MakePool(100);
    EXPECT_EQ(pPool->GetMemorySize(), 100u);
    IQmMemBlock* pBlock = reinterpret_cast<IQmMemBlock*>(&pNone); // not null, to see it cleared
    EXPECT_FALSE(pPool->QueryBlock(0, &pBlock));
    EXPECT_EQ(pBlock, nullptr);
    // Set again because the refusal above has cleared it.
    pBlock = reinterpret_cast<IQmMemBlock*>(&pNone);
    EXPECT_FALSE(pPool->QueryBlock(101, &pBlock));
    EXPECT_EQ(pBlock, nullptr);
    EXPECT_FALSE(pPool->QueryBlock(1, nullptr));
    EXPECT_TRUE(pPool->QueryBlock(100, &pBlock)); // the whole ring
    EXPECT_EQ(LockOf(pBlock).nDataSize, 100u);
    QmSafeRelease(&pBlock);
}

TEST(CircleBufferPoolTest, RequestsGoToTheWritePositionOrTheStart)
{
    auto pPool = MakePool(100);
    QmUniqueRef<IQmMemBlock> pA, pB, pC, pD, pE, pF, pNone;
    ASSERT_TRUE(pPool->QueryBlock(40, pA.Put()));
    ASSERT_TRUE(pPool->QueryBlock(40, pB.Put()));
    // The first block of a new pool lies at offset 0, so its address serves as the base for the
    // others.
    unsigned char* pBase = LockOf(pA.Get()).pData;
    EXPECT_EQ(LockOf(pB.Get()).pData, pBase + 40);
    EXPECT_FALSE(pPool->QueryBlock(30, pNone.Put())); // 20 left at the end, nothing back at the start

    pA.Reset();
    ASSERT_TRUE(pPool->QueryBlock(30, pC.Put())); // [80, 100) is too short: the start, tail skipped
    EXPECT_EQ(LockOf(pC.Get()).pData, pBase);
    EXPECT_FALSE(pPool->QueryBlock(15, pNone.Put())); // [30, 40) is all that is free
    ASSERT_TRUE(pPool->QueryBlock(10, pD.Put()));
    EXPECT_EQ(LockOf(pD.Get()).pData, pBase + 30);
    EXPECT_FALSE(pPool->QueryBlock(1, pNone.Put())); // full

    pC.Reset(); // out of order: its space waits for B
    EXPECT_FALSE(pPool->QueryBlock(1, pNone.Put()));
    pB.Reset(); // R passes B, the skipped tail and C, and stops at D
    // D's [30, 40) is all that is still taken and the write position is 40. E therefore fits
    // exactly into [40, 100), and F takes [0, 30), which makes the ring full again.
    ASSERT_TRUE(pPool->QueryBlock(60, pE.Put()));
    EXPECT_EQ(LockOf(pE.Get()).pData, pBase + 40);
    ASSERT_TRUE(pPool->QueryBlock(30, pF.Put()));
    EXPECT_EQ(LockOf(pF.Get()).pData, pBase);
    EXPECT_FALSE(pPool->QueryBlock(1, pNone.Put()));
}

TEST(CircleBufferPoolTest, LiveBlocksNeverOverlapAndAllSpaceComesBack)
{
    constexpr unsigned int c_nCapacity = 1000;
    auto pPool = MakePool(c_nCapacity);
    std::mt19937 rng(11);
    std::vector<QmUniqueRef<IQmMemBlock>> vLive;
    unsigned char* pBase = nullptr;
    int nServed = 0;
    for (int nStep = 0; nStep < 20000; ++nStep) {
        // With live blocks, a step releases a random one about half the time; otherwise it asks
        // for 1 to 300 bytes. Refusals are expected, and then the out reference must stay null.
        if (!vLive.empty() && rng() % 2 == 0) {
            vLive.erase(vLive.begin() + static_cast<long>(rng() % vLive.size())); // any order
            continue;
        }
        QmUniqueRef<IQmMemBlock> pBlock;
        if (!pPool->QueryBlock(1 + rng() % 300, pBlock.Put())) {
            ASSERT_EQ(pBlock.Get(), nullptr);
            continue;
        }
        ++nServed;
        const auto sNew = LockOf(pBlock.Get());
        pBase = pBase == nullptr ? sNew.pData : std::min(pBase, sNew.pData);
        for (const auto& pOther : vLive) {
            const auto sOld = LockOf(pOther.Get());
            // Ranges are half-open, so blocks that touch are fine. Checking each new block against
            // the live ones covers all pairs over time.
            ASSERT_TRUE(sNew.pData + sNew.nDataSize <= sOld.pData || sOld.pData + sOld.nDataSize <= sNew.pData)
                << "step " << nStep;
        }
        std::memset(sNew.pData, 0xee, sNew.nDataSize); // inside the ring, or ASan says so
        vLive.push_back(std::move(pBlock));
    }
    // Guards against an empty success: a pool that refused nearly everything would hardly exercise
    // the overlap check.
    EXPECT_GT(nServed, 5000);
    vLive.clear();
    QmUniqueRef<IQmMemBlock> pWhole;
    // A request for the full capacity can succeed only if no byte is still held, whatever position
    // the ring stopped at.
    EXPECT_TRUE(pPool->QueryBlock(c_nCapacity, pWhole.Put()));
}

TEST(CircleBufferPoolTest, BlocksOutliveTheirPoolAndForeignBlocksAreRefused)
{
    IQmMemBlock* pBlock = nullptr;
    {
        auto pPool = MakePool(64);
        ASSERT_TRUE(pPool->QueryBlock(64, &pBlock));
        // Declared before its pool, so it is destroyed after it: this block outlives its pool too.
        QmUniqueRef<IQmMemBlock> pOther;
        auto pSecond = MakePool(64);
        ASSERT_TRUE(pSecond->QueryBlock(8, pOther.Put()));
        pOther->AddRef(); // now 3 references: the second pool's, ours and this one
        EXPECT_FALSE(pPool->RecoveryResource(pOther.Get()));
        pOther->Release();
        EXPECT_FALSE(pPool->RecoveryResource(nullptr));
    }
    IQmMemBlock::SQmLockMemory sLock = LockOf(pBlock);
    std::memset(sLock.pData, 1, sLock.nDataSize); // the memory is still there
    // Zero means this was the last reference: the pool did not leave its own behind when it went.
    EXPECT_EQ(pBlock->Release(), 0u);
}

namespace {

// Run in a child whose address space cannot take the buffer: the first write
// lock lends no region, a commit is refused, and the buffer stays empty.
int LockWithoutMemory()
{
    // The result tells which step went wrong: 1 the creation, 2 the limit, 3 the lock's behaviour;
    // 0 is success. The ring is created before the limit is set, so that only the first write lock
    // meets it.
    QmUniqueRef<IQmRingBufferPtr> pRing;
    if (!QmCreateRingBufferPtr(0xFFFFFFF0u, pRing.Put()))
        return 1;
    long nPages = 0;
    // The first field of statm is the process's whole address space in pages.
    if (FILE* pStat = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(pStat, "%ld", &nPages) != 1)
            nPages = 0;
        std::fclose(pStat);
    }
    // 512 MiB above what is already mapped: enough for small allocations, but not for a buffer of
    // nearly 4 GiB. A fixed limit would not do, as a sanitizer may have reserved far more.
    const rlim_t nLimit = static_cast<rlim_t>(nPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (512u << 20);
    const rlimit sLimit{nLimit, nLimit};
    if (nPages == 0 || setrlimit(RLIMIT_AS, &sLimit) != 0)
        return 2;
    SLock sLock;
    // A value the lock has to overwrite, so that a zero afterwards was really written by it.
    sLock.nPartCount = 7;
    pRing->LockWritePtr(sLock);
    const bool bNothingLent = sLock.nPartCount == 0 && sLock.pData1 == nullptr && sLock.nTotalSize == 0;
    const bool bRefused = !pRing->UnlockWritePtr(1);
    return bNothingLent && bRefused && pRing->CanReadSize() == 0 ? 0 : 3;
}

} // namespace

TEST(RingBufferTest, NoMemoryAtTheFirstWriteLendsNothing)
{
    // The limit dies with the child and does not reach the other tests. _Exit hands over the code
    // without running exit handlers or static destructors.
    EXPECT_EXIT(std::_Exit(LockWithoutMemory()), ::testing::ExitedWithCode(0), "");
}
