#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "IQmMemBlock.h"
#include "QmSafeRelease.h"
#include "kernel/CQmMemBlock.h"

namespace {

// An idle time in seconds, more than thirty years, so no sweep in these tests finds a block due.
constexpr double c_dNeverIdle = 1e9;
// The step of the random pool's size classes: a request is rounded up to a multiple of it, so
// 32769 bytes take a block of 65536.
constexpr unsigned int c_nClass = 32768;

// Returns the pointer and size after giving the lock back. The data may be read through the result
// only while the caller holds a reference and no other thread writes.
IQmMemBlock::SQmLockMemory Peek(IQmMemBlock* pBlock)
{
    IQmMemBlock::SQmLockMemory sLock;
    EXPECT_TRUE(pBlock->LockMemory(sLock));
    pBlock->UnLockMemory();
    return sLock;
}

// Writes every byte the block reports, so an undersized buffer shows under ASan.
void Fill(IQmMemBlock* pBlock, unsigned char byValue)
{
    IQmMemBlock::SQmLockMemory sLock;
    // A fatal failure returns from this helper only; the calling test goes on.
    ASSERT_TRUE(pBlock->LockMemory(sLock));
    std::memset(sLock.pData, byValue, sLock.nDataSize);
    pBlock->UnLockMemory();
}

// An IQmMemBlock that no pool of the library made.
class ForeignBlock final : public IQmMemBlock
{
public:
    // Takes no lock and cannot fail. The pools' tests only need an object that has the interface
    // but is not a CQmMemBlock.
    bool LockMemory(SQmLockMemory& sLock) override
    {
        sLock.pData = m_byData;
        sLock.nDataSize = sizeof(m_byData);
        return true;
    }
    void UnLockMemory() override {}
    std::chrono::system_clock::time_point GetRecoveryTime() override { return {}; }
    void ClearResource() override {}

private:
    unsigned char m_byData[16] = {};
};

// Opens every waiting thread at once.
class StartGate
{
public:
    // Threads are created one after another, so without a common start the first could be finished
    // before the last begins and little would overlap.
    void Open() { m_bOpen.store(true); }
    void Wait() const
    {
        while (!m_bOpen.load())
            std::this_thread::yield();
    }

private:
    std::atomic<bool> m_bOpen{false};
};

// Waits until the pools' clock has reached tpWhen: the behaviour under test
// is the passing of time itself.
void WaitUntil(std::chrono::system_clock::time_point tpWhen)
{
    while (QmRecoveryClockNow() < tpWhen)
        std::this_thread::yield();
}

std::chrono::system_clock::duration Seconds(double dSeconds)
{
    // The cast is needed because a duration in double does not convert implicitly to the clock's
    // integer ticks; a fraction of a tick is cut off.
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(dSeconds));
}

} // namespace

// ---- blocks

TEST(MemBlock, OwnedBlockReportsItsWholeSizeAndFreesItsMemory)
{
    IQmMemBlock* pBlock = nullptr;
    ASSERT_TRUE(QmCreateCustomMemBlock(100u, &pBlock));
    const auto sLock = Peek(pBlock);
    EXPECT_NE(sLock.pData, nullptr);
    EXPECT_EQ(sLock.nDataSize, 100u);
    Fill(pBlock, 0xA5);
    EXPECT_EQ(pBlock->Release(), 0u); // ASan reports the memory if it were kept
}

TEST(MemBlock, BorrowedBlockWrapsTheCallersMemoryAndLeavesIt)
{
    unsigned char byData[64] = {};
    IQmMemBlock* pBlock = nullptr;
    // Writing through the block and reading the array's last byte after the release shows that
    // both are the same memory and that the array survived.
    ASSERT_TRUE(QmCreateCustomMemBlock(byData, sizeof(byData), &pBlock));
    const auto sLock = Peek(pBlock);
    EXPECT_EQ(sLock.pData, byData);
    EXPECT_EQ(sLock.nDataSize, sizeof(byData));
    Fill(pBlock, 7);
    QmSafeRelease(&pBlock); // must not delete the caller's array
    EXPECT_EQ(byData[63], 7);
}

TEST(MemBlock, FactoriesRefuseEmptyOrMissingArguments)
{
    unsigned char byData[4] = {};
    // A recognisable address that is never followed. If a refusing factory wrote anything to the
    // out pointer, even null, the comparison at the end would fail.
    IQmMemBlock* const pUntouched = reinterpret_cast<IQmMemBlock*>(&byData);
    IQmMemBlock* pBlock = pUntouched;
    EXPECT_FALSE(QmCreateCustomMemBlock(0u, &pBlock));
    EXPECT_FALSE(QmCreateCustomMemBlock(16u, nullptr));
    EXPECT_FALSE(QmCreateCustomMemBlock(nullptr, 16u, &pBlock));
    EXPECT_FALSE(QmCreateCustomMemBlock(byData, 0u, &pBlock));
    EXPECT_FALSE(QmCreateCustomMemBlock(byData, sizeof(byData), nullptr));
    EXPECT_EQ(pBlock, pUntouched);

    CQmMemBlock* pInner = nullptr;
    // The inner factory is held to the same rule, with a null buffer first and a zero size second.
    EXPECT_FALSE(CQmMemBlock::CreateInstance(0, nullptr, 4, nullptr, &pInner));
    EXPECT_FALSE(CQmMemBlock::CreateInstance(0, byData, 0, nullptr, &pInner));
    EXPECT_EQ(pInner, nullptr);
}

TEST(MemBlock, UsedSizeBeyondTheCapacityIsRefused)
{
    unsigned char byData[32] = {};
    CQmMemBlock* pBlock = nullptr;
    ASSERT_TRUE(CQmMemBlock::CreateInstance(0, byData, sizeof(byData), nullptr, &pBlock));
    // The used size may move freely up to the capacity of 32, which is itself allowed. Shrinking
    // to 10 gives no capacity away, and the refused 33 leaves the 10 in force.
    EXPECT_TRUE(pBlock->SetUsedSize(10));
    EXPECT_EQ(Peek(pBlock).nDataSize, 10u);
    EXPECT_FALSE(pBlock->SetUsedSize(33));
    EXPECT_EQ(Peek(pBlock).nDataSize, 10u);
    EXPECT_TRUE(pBlock->SetUsedSize(32));
    EXPECT_EQ(Peek(pBlock).nDataSize, 32u);
    pBlock->Release();
}

TEST(MemBlock, BlockWithoutPoolStaysAliveAtOneAndGoesAtZero)
{
    IQmMemBlock* pBlock = nullptr;
    ASSERT_TRUE(QmCreateCustomMemBlock(8u, &pBlock));
    pBlock->AddRef();
    // Creation gives one reference and AddRef a second, so this Release answers 1 and the block
    // must still be usable.
    EXPECT_EQ(pBlock->Release(), 1u);
    Fill(pBlock, 1); // still alive
    EXPECT_EQ(pBlock->Release(), 0u);
}

TEST(MemBlock, LockExcludesOtherLockers)
{
    IQmMemBlock* pBlock = nullptr;
    ASSERT_TRUE(QmCreateCustomMemBlock(sizeof(long), &pBlock));
    // The counter has to start at 0, and it is written before any thread exists.
    Fill(pBlock, 0);
    constexpr int c_nThreads = 8;
    constexpr int c_nRounds = 2000;
    StartGate gate;
    std::vector<std::thread> vThreads;
    for (int t = 0; t < c_nThreads; ++t)
        vThreads.emplace_back([&] {
            gate.Wait();
            for (int i = 0; i < c_nRounds; ++i) {
                IQmMemBlock::SQmLockMemory sLock;
                // The lock is held from here to UnLockMemory, across both copies. Releasing it
                // between them would let two threads read the same value and lose an increment.
                pBlock->LockMemory(sLock);
                // A plain read-modify-write: only the block's lock keeps it whole
                // (and ThreadSanitizer reports it if the lock did not).
                long nValue;
                std::memcpy(&nValue, sLock.pData, sizeof(nValue));
                ++nValue;
                std::memcpy(sLock.pData, &nValue, sizeof(nValue));
                pBlock->UnLockMemory();
            }
        });
    gate.Open();
    for (auto& thread : vThreads)
        thread.join();
    long nTotal;
    // All threads have been joined, so reading after Peek has unlocked is no race. The expected
    // total is 8 * 2000 = 16000.
    std::memcpy(&nTotal, Peek(pBlock).pData, sizeof(nTotal));
    EXPECT_EQ(nTotal, static_cast<long>(c_nThreads) * c_nRounds);
    pBlock->Release();
}

TEST(MemBlock, LockFreeBlockLeavesTheMutexAlone)
{
    unsigned char byData[8] = {};
    CQmMemBlock* pBlock = nullptr;
    // With this flag LockMemory only reports the data. Users of such a block have to keep out of
    // each other's way themselves.
    ASSERT_TRUE(CQmMemBlock::CreateInstance(keMemBlockLockFree, byData, sizeof(byData), nullptr, &pBlock));
    IQmMemBlock::SQmLockMemory sFirst;
    IQmMemBlock::SQmLockMemory sSecond;
    ASSERT_TRUE(pBlock->LockMemory(sFirst));
    ASSERT_TRUE(pBlock->LockMemory(sSecond)); // would deadlock on the mutex
    EXPECT_EQ(sFirst.pData, sSecond.pData);
    pBlock->UnLockMemory();
    pBlock->UnLockMemory();
    pBlock->Release();
}

// ---- fixed pool

class FixedPoolTest : public ::testing::Test
{
protected:
    void MakePool(unsigned int nBlockSize, unsigned int nMaxCount, double dIdleSeconds)
    {
        ASSERT_TRUE(QmCreateFixedMemPool(nBlockSize, nMaxCount, dIdleSeconds, &m_pPool));
    }
    // Lends one block, or gives null after recording a failure. The test owes a Release for each
    // block it gets.
    IQmMemBlock* Query()
    {
        IQmMemBlock* pBlock = nullptr;
        EXPECT_TRUE(m_pPool->QueryBlock(&pBlock));
        return pBlock;
    }
    // Also runs after tests that released the pool themselves through the same call, so it depends
    // on that call having reset m_pPool.
    void TearDown() override { QmSafeRelease(&m_pPool); }

    IQmFixedMemBlockPool* m_pPool = nullptr;
};

TEST_F(FixedPoolTest, FactoryRefusesZeroSizeOrCountAndNullOut)
{
    IQmFixedMemBlockPool* pPool = nullptr;
    EXPECT_FALSE(QmCreateFixedMemPool(0, 4, 1.0, &pPool));
    EXPECT_FALSE(QmCreateFixedMemPool(16, 0, 1.0, &pPool));
    EXPECT_FALSE(QmCreateFixedMemPool(16, 4, 1.0, nullptr));
    EXPECT_EQ(pPool, nullptr);
}

TEST_F(FixedPoolTest, MaximumCountIsEnforcedAndAReleasedBlockComesBack)
{
    // With a limit of 2 the third query fails and leaves its out pointer null.
    MakePool(64, 2, c_dNeverIdle);
    IQmMemBlock* pFirst = Query();
    IQmMemBlock* pSecond = Query();
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_EQ(Peek(pFirst).nDataSize, 64u);
    Fill(pFirst, 1);

    IQmMemBlock* pThird = nullptr;
    EXPECT_FALSE(m_pPool->QueryBlock(&pThird));
    EXPECT_EQ(pThird, nullptr);
    EXPECT_FALSE(m_pPool->QueryBlock(nullptr));

    EXPECT_EQ(pSecond->Release(), 1u); // the pool's reference remains
    // The pool is at its limit, so this query can succeed only by reusing the block just handed
    // back.
    EXPECT_EQ(Query(), pSecond);
    // Lent blocks count as well as free ones: two blocks of 64 bytes make 128.
    EXPECT_EQ(m_pPool->GetCount(), 2u);
    EXPECT_EQ(m_pPool->GetMemorySize(), 128u);
    pFirst->Release();
    pSecond->Release();
}

TEST_F(FixedPoolTest, TheBlockHandedBackLastIsReusedFirst)
{
    MakePool(16, 8, c_dNeverIdle);
    IQmMemBlock* pA = Query();
    IQmMemBlock* pB = Query();
    pA->Release();
    pB->Release();
    // The free blocks work as a stack: A went back first and B second, so B comes out before A.
    EXPECT_EQ(Query(), pB);
    EXPECT_EQ(Query(), pA);
    pA->Release();
    pB->Release();
}

TEST_F(FixedPoolTest, ABlockGoesBackOnlyWhenItsLastUserReleasesIt)
{
    MakePool(16, 8, c_dNeverIdle);
    IQmMemBlock* pBlock = Query();
    pBlock->AddRef(); // a second user
    // Three references exist: the pool's, the one from Query and the added one. The block counts
    // as free only when the answer reaches 1.
    EXPECT_EQ(pBlock->Release(), 2u);
    IQmMemBlock* pOther = Query();
    EXPECT_NE(pOther, pBlock); // still lent
    EXPECT_EQ(pBlock->Release(), 1u);
    EXPECT_EQ(Query(), pBlock);
    pBlock->Release();
    pOther->Release();
}

TEST_F(FixedPoolTest, SweepWithIdleTimeZeroFreesEveryFreeBlockAndKeepsLentOnes)
{
    // An idle time of 0 makes a block due as soon as it is back, so the test needs no waiting.
    MakePool(1000, 8, 0.0);
    IQmMemBlock* pLent = Query();
    IQmMemBlock* pFree1 = Query();
    IQmMemBlock* pFree2 = Query();
    pFree1->Release();
    pFree2->Release();
    EXPECT_EQ(m_pPool->GetCount(), 3u);

    m_pPool->FreeUnuseMemory();
    // Only the lent block of 1000 bytes is left. It is freed by the second sweep, once it has been
    // handed back.
    EXPECT_EQ(m_pPool->GetCount(), 1u);
    EXPECT_EQ(m_pPool->GetMemorySize(), 1000u);
    Fill(pLent, 3); // untouched by the sweep
    pLent->Release();
    m_pPool->FreeUnuseMemory();
    EXPECT_EQ(m_pPool->GetCount(), 0u);
}

TEST_F(FixedPoolTest, SweepLeavesBlocksYoungerThanTheIdleTime)
{
    MakePool(16, 8, c_dNeverIdle);
    IQmMemBlock* pBlock = Query();
    pBlock->Release();
    m_pPool->FreeUnuseMemory();
    // GetCount includes free blocks, so 1 means the idle block was kept, and the next query
    // returns that very block.
    EXPECT_EQ(m_pPool->GetCount(), 1u);
    EXPECT_EQ(Query(), pBlock);
    pBlock->Release();
}

TEST_F(FixedPoolTest, SweepFreesTheOldestBlocksAndStopsAtTheFirstYoungOne)
{
    constexpr double c_dIdle = 0.3;
    MakePool(16, 8, c_dIdle);
    IQmMemBlock* pOld = Query();
    IQmMemBlock* pYoung = Query();
    pOld->Release();
    // pYoung goes back only after this wait, so its stamp is at least 0.3 seconds later than that
    // of pOld. The sweep then finds the old block due and the young one not.
    WaitUntil(pOld->GetRecoveryTime() + Seconds(c_dIdle));
    pYoung->Release();
    m_pPool->FreeUnuseMemory();
    EXPECT_EQ(m_pPool->GetCount(), 1u);
    EXPECT_EQ(Query(), pYoung);
    pYoung->Release();
}

TEST_F(FixedPoolTest, RecoveryTimeIsStampedWhenABlockComesBack)
{
    MakePool(16, 8, c_dNeverIdle);
    IQmMemBlock* pBlock = Query();
    // A new block already carries a stamp from its creation, so the test has to show that a later
    // one replaces it.
    const auto tpMade = pBlock->GetRecoveryTime();
    // Let the pools' clock move past the creation stamp (it ticks every few ms).
    while (QmRecoveryClockNow() <= tpMade)
        std::this_thread::yield();
    pBlock->Release();
    EXPECT_GT(pBlock->GetRecoveryTime(), tpMade);
    // The stamp may lag behind the system clock but must not lie ahead of it, or the block would
    // seem younger than it is.
    EXPECT_LE(pBlock->GetRecoveryTime(), std::chrono::system_clock::now());
}

TEST_F(FixedPoolTest, LentBlocksOutliveTheirPoolAndAreFreedByTheirLastRelease)
{
    MakePool(256, 4, c_dNeverIdle);
    IQmMemBlock* pLent = Query();
    IQmMemBlock* pShared = Query();
    pShared->AddRef();
    IQmMemBlock* pFree = Query();
    pFree->Release();
    // The pool gives up its own reference to each block. pShared drops from 3 to 2 and pLent from
    // 2 to 1, while pFree had only the pool's and goes with it. The Release answers below follow
    // from these counts.
    QmSafeRelease(&m_pPool); // the pool goes first

    Fill(pLent, 9);
    EXPECT_EQ(pShared->Release(), 1u); // no pool to hand it to any more
    Fill(pShared, 9);
    EXPECT_EQ(pShared->Release(), 0u);
    EXPECT_EQ(pLent->Release(), 0u); // ASan reports any use of the dead pool
}

TEST_F(FixedPoolTest, RecoveryAcceptsOnlyBlocksOfThisPool)
{
    MakePool(16, 8, c_dNeverIdle);
    IQmFixedMemBlockPool* pOtherPool = nullptr;
    ASSERT_TRUE(QmCreateFixedMemPool(16, 8, c_dNeverIdle, &pOtherPool));
    IQmMemBlock* pOthers = nullptr;
    ASSERT_TRUE(pOtherPool->QueryBlock(&pOthers));
    IQmMemBlock* pCustom = nullptr;
    ASSERT_TRUE(QmCreateCustomMemBlock(16u, &pCustom));
    ForeignBlock foreign;

    struct SCase
    {
        const char* pszName;
        IQmMemBlock* pBlock;
    } const sCases[] = {{"another pool's block", pOthers},
                        {"a custom block", pCustom},
                        {"not a CQmMemBlock", &foreign},
                        {"null", nullptr}};
    for (const SCase& sCase : sCases) {
        SCOPED_TRACE(sCase.pszName);
        EXPECT_FALSE(m_pPool->RecoveryResource(sCase.pBlock));
    }
    // Nothing entered the free list: the next query makes a block of its own.
    IQmMemBlock* pOwn = Query();
    for (const SCase& sCase : sCases)
        EXPECT_NE(pOwn, sCase.pBlock);
    EXPECT_EQ(m_pPool->GetCount(), 1u);

    pOwn->Release();
    pCustom->Release();
    pOthers->Release();
    QmSafeRelease(&pOtherPool);
}

TEST_F(FixedPoolTest, RecoveryRefusesItsOwnBlocksWhenTheyAreNotBeingHandedBack)
{
    // A limit of one makes a double entry in the free list visible, because a second query must
    // then fail.
    MakePool(16, 1, c_dNeverIdle);
    IQmMemBlock* pBlock = Query();
    // At this point the block has two references, the pool's and the user's. A hand-back is valid
    // only in the course of the Release that drops the user's.
    EXPECT_FALSE(m_pPool->RecoveryResource(pBlock)); // still lent
    EXPECT_EQ(pBlock->Release(), 1u);
    EXPECT_FALSE(m_pPool->RecoveryResource(pBlock)); // already free

    // Had either call been taken, the one block would now be lent twice.
    EXPECT_EQ(Query(), pBlock);
    IQmMemBlock* pSecond = nullptr;
    EXPECT_FALSE(m_pPool->QueryBlock(&pSecond));
    EXPECT_EQ(pBlock->Release(), 1u);
    EXPECT_EQ(Query(), pBlock); // and the regular hand-back still works
    pBlock->Release();
}

TEST_F(FixedPoolTest, MemorySizeSaturatesPast4GiB)
{
    // Three blocks of 2 GiB: 6 GiB would wrap to 2 GiB in 32 bits. The memory
    // is never touched, so the system only reserves it.
    MakePool(0x80000000u, 3, c_dNeverIdle);
    IQmMemBlock* pBlocks[3] = {};
    // The loop variable is a reference to the array element, so each query stores its block where
    // the second loop finds it.
    for (IQmMemBlock*& pBlock : pBlocks)
        ASSERT_TRUE(m_pPool->QueryBlock(&pBlock));
    EXPECT_EQ(m_pPool->GetMemorySize(), 0xFFFFFFFFu);
    for (IQmMemBlock* pBlock : pBlocks)
        pBlock->Release();
}

TEST_F(FixedPoolTest, ASharedBlockReleasedOnManyThreadsGoesBackOnce)
{
    MakePool(64, 1, c_dNeverIdle);
    constexpr int c_nThreads = 8;
    IQmMemBlock* pBlock = Query();
    // The loop starts at 1 because Query already gave the first reference. With the pool's that
    // makes 9, and 8 releases leave 1.
    for (int t = 1; t < c_nThreads; ++t)
        pBlock->AddRef(); // one reference per thread besides the pool's
    StartGate gate;
    std::vector<std::thread> vThreads;
    for (int t = 0; t < c_nThreads; ++t)
        vThreads.emplace_back([&] {
            gate.Wait();
            pBlock->Release();
        });
    gate.Open();
    for (auto& thread : vThreads)
        thread.join();

    // Handed back twice, the single block would be lent to two users at once.
    EXPECT_EQ(Query(), pBlock);
    IQmMemBlock* pSecond = nullptr;
    EXPECT_FALSE(m_pPool->QueryBlock(&pSecond));
    EXPECT_EQ(pBlock->Release(), 1u);
}

TEST_F(FixedPoolTest, ManyThreadsShareOnePool)
{
    // Fewer blocks than threads, so queries compete for them and a refusal is a normal outcome
    // here, not an error.
    constexpr unsigned int c_nMax = 4;
    // With idle time 0 a sweep deletes every block that is free at that moment, which sets
    // deletion against queries and hand-backs.
    MakePool(128, c_nMax, 0.0);
    constexpr int c_nThreads = 8;
    constexpr int c_nRounds = 2000;
    StartGate gate;
    std::atomic<int> nRefused{0};
    std::vector<std::thread> vThreads;
    for (int t = 0; t < c_nThreads; ++t)
        vThreads.emplace_back([&, t] {
            gate.Wait();
            for (int i = 0; i < c_nRounds; ++i) {
                IQmMemBlock* pBlock = nullptr;
                if (!m_pPool->QueryBlock(&pBlock)) {
                    ++nRefused; // all four lent at this moment
                    continue;
                }
                Fill(pBlock, static_cast<unsigned char>(t));
                pBlock->Release();
                // One thread sweeps on every sixteenth round, at most 125 times in 2000, and skips
                // it when its query was refused.
                if (t == 0 && i % 16 == 0)
                    m_pPool->FreeUnuseMemory();
            }
        });
    gate.Open();
    for (auto& thread : vThreads)
        thread.join();
    EXPECT_LE(m_pPool->GetCount(), c_nMax);
    // Every user has released its block, so this sweep must empty the pool. A block left over
    // would mean a lost hand-back.
    m_pPool->FreeUnuseMemory();
    EXPECT_EQ(m_pPool->GetCount(), 0u);
}

// ---- random-size pool

class RandomPoolTest : public ::testing::Test
{
protected:
    void MakePool(double dIdleSeconds) { ASSERT_TRUE(QmCreateRandomMemPool(dIdleSeconds, &m_pPool)); }
    // Lends a block for nSize bytes and names the size in the failure message. As in the fixed
    // pool, the caller owes one Release.
    IQmMemBlock* Query(unsigned int nSize)
    {
        IQmMemBlock* pBlock = nullptr;
        EXPECT_TRUE(m_pPool->QueryBlock(nSize, &pBlock)) << nSize;
        return pBlock;
    }
    void TearDown() override { QmSafeRelease(&m_pPool); }

    IQmRandomMemBlockPool* m_pPool = nullptr;
};

TEST_F(RandomPoolTest, RequestsShare32768ByteClassesAndReportTheSizeAsked)
{
    MakePool(c_dNeverIdle);
    struct SCase
    {
        unsigned int nSize;
        unsigned int nMemoryAfter; // the pool's bytes once the request is served and released
    } const sCases[] = {{1, c_nClass},         {32768, c_nClass},     {100, c_nClass},
                        {32769, 3 * c_nClass}, {65536, 3 * c_nClass}, {65537, 6 * c_nClass}};
    IQmMemBlock* pFirstOfClass = nullptr;
    for (const SCase& sCase : sCases) {
        SCOPED_TRACE(sCase.nSize);
        IQmMemBlock* pBlock = Query(sCase.nSize);
        ASSERT_NE(pBlock, nullptr);
        EXPECT_EQ(Peek(pBlock).nDataSize, sCase.nSize);
        Fill(pBlock, 0x5A);
        EXPECT_EQ(m_pPool->GetMemorySize(), sCase.nMemoryAfter);
        if (sCase.nSize <= c_nClass) {
            if (pFirstOfClass == nullptr)
                pFirstOfClass = pBlock;
            EXPECT_EQ(pBlock, pFirstOfClass); // the same block serves its whole class
        }
        pBlock->Release();
    }
}

TEST_F(RandomPoolTest, TheLargestClassIsServedAndTheTotalSaturates)
{
    // 4294934528 bytes is the largest request with a class; with one block of
    // the smallest class the total is exactly 4 GiB, which wraps to 0 in 32
    // bits. The memory is never touched, so the system only reserves it.
    MakePool(c_dNeverIdle);
    // This is 131071 * 32768, or 2^32 - 32768. One byte more would round up to 2^32, which no
    // 32-bit size can hold, so such a request has no class.
    constexpr unsigned int c_nLargest = 4294934528u;
    IQmMemBlock* pLargest = Query(c_nLargest);
    ASSERT_NE(pLargest, nullptr);
    EXPECT_EQ(Peek(pLargest).nDataSize, c_nLargest);
    EXPECT_EQ(m_pPool->GetMemorySize(), c_nLargest);
    IQmMemBlock* pSmall = Query(1);
    ASSERT_NE(pSmall, nullptr);
    EXPECT_EQ(m_pPool->GetMemorySize(), 0xFFFFFFFFu);
    pSmall->Release();
    pLargest->Release();
}

TEST_F(RandomPoolTest, EmptyAndOversizedRequestsAreRefused)
{
    MakePool(c_dNeverIdle);
    IQmMemBlock* pBlock = nullptr;
    EXPECT_FALSE(m_pPool->QueryBlock(0, &pBlock));
    // One byte past the largest class. Rounding up in 32 bits would wrap to 0 here, so the refusal
    // has to come before that.
    EXPECT_FALSE(m_pPool->QueryBlock(4294934529u, &pBlock));
    EXPECT_FALSE(m_pPool->QueryBlock(0xFFFFFFFFu, &pBlock));
    EXPECT_FALSE(m_pPool->QueryBlock(16, nullptr));
    EXPECT_EQ(pBlock, nullptr);
    // A refused request must not leave memory behind.
    EXPECT_EQ(m_pPool->GetMemorySize(), 0u);

    IQmRandomMemBlockPool* pPool = nullptr;
    EXPECT_FALSE(QmCreateRandomMemPool(1.0, nullptr));
    // A negative idle time is accepted, unlike a null out pointer.
    EXPECT_TRUE(QmCreateRandomMemPool(-1.0, &pPool));
    QmSafeRelease(&pPool);
}

TEST_F(RandomPoolTest, SweepBeforeTheIdleTimeDoesNothing)
{
    MakePool(c_dNeverIdle);
    Query(10)->Release();
    m_pPool->FreeUnuseMemory();
    // The total is the full class of 32768 bytes, although only 10 were asked for.
    EXPECT_EQ(m_pPool->GetMemorySize(), c_nClass);
    EXPECT_TRUE(m_pPool->RecoveryResource(nullptr)); // the class pools take blocks back, not this one
}

TEST_F(RandomPoolTest, SweepsRunAtMostOncePerIdleTime)
{
    constexpr double c_dIdle = 0.4;
    MakePool(c_dIdle);
    IQmMemBlock* pOld = Query(10);
    pOld->Release();
    // Sets the two blocks half an idle time apart: when pOld reaches 0.4 seconds, pYoung is about
    // 0.2 seconds old.
    WaitUntil(pOld->GetRecoveryTime() + Seconds(c_dIdle / 2));
    IQmMemBlock* pYoung = Query(2 * c_nClass); // a class of its own
    pYoung->Release();
    // One step for the old block and two for the young one.
    EXPECT_EQ(m_pPool->GetMemorySize(), 3 * c_nClass);

    WaitUntil(pOld->GetRecoveryTime() + Seconds(c_dIdle));
    // The sweep stamps a time of its own, between these two readings (the
    // clock may tick in between).
    const auto tpBeforeSweep = QmRecoveryClockNow();
    m_pPool->FreeUnuseMemory();
    const auto tpAfterSweep = QmRecoveryClockNow();
    EXPECT_EQ(m_pPool->GetMemorySize(), 2 * c_nClass); // only the old block was due

    // The young block is due now, but the last sweep is too recent: checked
    // only when the clock, read after the call, proves it was.
    WaitUntil(pYoung->GetRecoveryTime() + Seconds(c_dIdle));
    m_pPool->FreeUnuseMemory();
    // The sweep's stamp is not earlier than tpBeforeSweep. If the clock is still short of that
    // time plus the idle time, the second call came too early and must have done nothing. On a
    // slow machine the check is left out.
    if (QmRecoveryClockNow() < tpBeforeSweep + Seconds(c_dIdle)) {
        EXPECT_EQ(m_pPool->GetMemorySize(), 2 * c_nClass);
    }

    // Counted from the later reading, which the sweep's stamp cannot exceed, so this call is
    // certain to be allowed to sweep.
    WaitUntil(tpAfterSweep + Seconds(c_dIdle));
    m_pPool->FreeUnuseMemory();
    EXPECT_EQ(m_pPool->GetMemorySize(), 0u);
}

TEST_F(RandomPoolTest, SweepDropsClassPoolsLeftWithoutBlocks)
{
    MakePool(0.0);
    // One byte over a step gives a block of two steps. With one step and three steps for the next
    // two requests the total is 6.
    IQmMemBlock* pKept = Query(c_nClass + 1);
    Query(1)->Release();
    Query(3 * c_nClass)->Release();
    EXPECT_EQ(m_pPool->GetMemorySize(), 6 * c_nClass);

    m_pPool->FreeUnuseMemory();
    EXPECT_EQ(m_pPool->GetMemorySize(), 2 * c_nClass); // only the lent block's class remains
    Fill(pKept, 1);
    // The class outlived the first sweep because its block was lent. Now it is empty too and goes
    // with the second.
    pKept->Release();
    m_pPool->FreeUnuseMemory();
    EXPECT_EQ(m_pPool->GetMemorySize(), 0u);
    // A swept class comes back on demand.
    IQmMemBlock* pAgain = Query(5);
    EXPECT_EQ(Peek(pAgain).nDataSize, 5u);
    pAgain->Release();
}

TEST_F(RandomPoolTest, AReusedBlockReportsTheNewRequestSize)
{
    MakePool(c_dNeverIdle);
    // 1000 and 30000 bytes both fall into the first class, so the same block serves both. The
    // reported size has to be set anew each time, or Fill would stop at 1000 bytes.
    IQmMemBlock* pBlock = Query(1000);
    pBlock->Release();
    IQmMemBlock* pAgain = Query(30000);
    EXPECT_EQ(pAgain, pBlock);
    EXPECT_EQ(Peek(pAgain).nDataSize, 30000u);
    Fill(pAgain, 2);
    pAgain->Release();
}

TEST_F(RandomPoolTest, LentBlocksOutliveTheirPool)
{
    MakePool(c_dNeverIdle);
    IQmMemBlock* pSmall = Query(10);
    IQmMemBlock* pLarge = Query(100000);
    // pSmall is lent, so this makes a second block of the same class, and the pool is released
    // while it holds a free block there.
    Query(10)->Release();
    QmSafeRelease(&m_pPool);
    Fill(pSmall, 4);
    Fill(pLarge, 4);
    // The pool's reference is already gone, so the user's Release is the last one and answers 0.
    EXPECT_EQ(pSmall->Release(), 0u);
    EXPECT_EQ(pLarge->Release(), 0u);
}

TEST_F(RandomPoolTest, QueriesHandBacksAndSweepsRunTogether)
{
    MakePool(0.0); // every sweep may drop any class left empty
    constexpr int c_nThreads = 8;
    constexpr int c_nRounds = 1500;
    StartGate gate;
    std::atomic<bool> bDone{false};
    // Two sweepers, so that the last-sweep time is read and written by
    // several threads at once.
    std::vector<std::thread> vSweepers;
    for (int s = 0; s < 2; ++s)
        vSweepers.emplace_back([&] {
            gate.Wait();
            // Sweeping goes on for as long as the workers run, so a query can meet a class that is
            // just being dropped and must still succeed.
            while (!bDone.load()) {
                m_pPool->FreeUnuseMemory();
                m_pPool->GetMemorySize();
            }
        });
    std::vector<std::thread> vThreads;
    for (int t = 0; t < c_nThreads; ++t)
        vThreads.emplace_back([&, t] {
            gate.Wait();
            for (int i = 0; i < c_nRounds; ++i) {
                // A few classes, so threads meet on the same class pools.
                const unsigned int nSize = 1 + static_cast<unsigned int>((t * 7919 + i * 104729) % (3 * c_nClass));
                IQmMemBlock* pBlock = nullptr;
                // In a lambda a fatal failure ends only that thread's work, so the joins below
                // still return.
                ASSERT_TRUE(m_pPool->QueryBlock(nSize, &pBlock));
                ASSERT_EQ(Peek(pBlock).nDataSize, nSize);
                Fill(pBlock, static_cast<unsigned char>(i));
                pBlock->Release();
            }
        });
    gate.Open();
    for (auto& thread : vThreads)
        thread.join();
    // Set only after all workers are done, and before the sweepers are joined, because their loops
    // end on nothing else.
    bDone.store(true);
    for (auto& sweeper : vSweepers)
        sweeper.join();
    // The sweepers may have stopped before the last blocks came back, so one more sweep collects
    // the rest.
    m_pPool->FreeUnuseMemory();
    EXPECT_EQ(m_pPool->GetMemorySize(), 0u);
}
