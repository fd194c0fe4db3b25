#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "CountingRandomBlockPool.h"
#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "RunTogether.h"

namespace {

// The pitch is left alone, because the pool works it out from width and format and writes it into
// the descriptor.
IQmSurface::SQmSurfaceDesc MakeDesc(int nWidth, int nHeight, EQmKPImageType eFormat, int nX = 0, int nY = 0)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = nWidth;
    sDesc.nFrameHeight = nHeight;
    sDesc.eSurfaceFormat = eFormat;
    sDesc.sOriPos = {nX, nY};
    return sDesc;
}

// Returns 0 when the lock fails. The lock is undone at once, as a surface must not go back to the
// pool while locked.
unsigned int LockedSize(IQmSurface* pSurface)
{
    IQmSurface::SQmLockSurface sLock;
    if (!pSurface->LockSurface(sLock))
        return 0;
    pSurface->UnLockSurface();
    return sLock.nDataSize;
}

class SurfacePoolTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QmCreateSurfacePool(&m_memPool, &m_pPool)); }
    void TearDown() override
    {
        // The pool must go before the checks, since it holds a reference to the memory pool.
        QmSafeRelease(&m_pPool);
        // Everything the surfaces held went back, and only the test's own
        // reference to the memory pool is left.
        EXPECT_EQ(m_memPool.LiveBlocks(), 0);
        EXPECT_EQ(m_memPool.RefCount(), 1u);
    }

    // Takes the descriptor by value, so the pitch that the pool writes does not reach the caller.
    // The returned reference is the caller's to release; after a failure the result is null.
    IQmSurface* Query(IQmSurface::SQmSurfaceDesc sDesc)
    {
        IQmSurface* pSurface = nullptr;
        EXPECT_EQ(m_pPool->QuerySurface(sDesc, &pSurface), keErrSuccess);
        return pSurface;
    }

    CountingRandomBlockPool m_memPool;
    IQmSurfacePool* m_pPool = nullptr;
};

TEST_F(SurfacePoolTest, PitchAndSizeFollowTheFormat)
{
    const struct
    {
        int nFormat;
        int nWidth;
        int nHeight;
        int nPitch;
        unsigned int nSize;
    } cases[] = {
        {2, 640, 480, 1920, 921600},
        {1, 640, 480, 1920, 921600},
        {9, 10, 3, 40, 120},
        {8, 640, 480, 960, 460800},
        {3, 7, 3, 7, 21},
        {4, 7, 3, 7, 21},
        {5, 7, 3, 7, 21},
        {6, 7, 3, 7, 21},
        {7, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.nFormat);
        IQmSurface::SQmSurfaceDesc sDesc =
            MakeDesc(c.nWidth, c.nHeight, static_cast<EQmKPImageType>(c.nFormat), 10, 20);
        IQmSurface* pSurface = nullptr;
        ASSERT_EQ(m_pPool->QuerySurface(sDesc, &pSurface), keErrSuccess);
        EXPECT_EQ(sDesc.nPitch, c.nPitch); // written into the caller's descriptor
        IQmSurface::SQmSurfaceDesc sGot;
        pSurface->GetSurfaceDesc(sGot);
        EXPECT_EQ(sGot.nPitch, c.nPitch);
        EXPECT_EQ(sGot.nFrameWidth, c.nWidth);
        EXPECT_EQ(sGot.sOriPos.x, 10);
        EXPECT_EQ(sGot.sOriPos.y, 20);
        EXPECT_EQ(LockedSize(pSurface), c.nSize);
        EXPECT_EQ(m_memPool.m_nLastSize.load(), c.nSize);
        QmSafeRelease(&pSurface);
    }
}

TEST_F(SurfacePoolTest, RefusedRequestsMakeNothing)
{
    // Sizes and pitches must be worked out in more than 32 bits: the last row has a pitch of 3 *
    // INT_MAX = 6442450941 bytes.
    const struct
    {
        const char* szWhy;
        IQmSurface::SQmSurfaceDesc sDesc;
    } cases[] = {
        {"format 0", MakeDesc(8, 8, keImageType_None)},
        {"format 10", MakeDesc(8, 8, keImageType_YUYV)},
        {"custom", MakeDesc(8, 8, keImageType_Custom)},
        {"undefined format", MakeDesc(8, 8, static_cast<EQmKPImageType>(11))},
        {"width 0", MakeDesc(0, 8, keImageType_BGR)},
        {"height 0", MakeDesc(8, 0, keImageType_BGR)},
        {"negative width", MakeDesc(-8, 8, keImageType_BGR)},
        {"negative height", MakeDesc(8, -8, keImageType_Gray)},
        // The YUV converters work on 2 x 2 cells and would overrun these.
        {"odd YUV width", MakeDesc(641, 480, keImageType_YUV420)},
        {"odd YUV height", MakeDesc(640, 481, keImageType_YUV420)},
        // 4 x 65536 x 16384 is 2^32: a 32-bit product would ask for 0 bytes.
        {"size beyond 32 bits", MakeDesc(65536, 16384, keImageType_BGRA)},
        {"pitch beyond 32 bits", MakeDesc(INT_MAX, 1, keImageType_BGR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhy);
        IQmSurface::SQmSurfaceDesc sDesc = c.sDesc;
        // This address serves only as a recognisable start value and is never used as a surface.
        IQmSurface* pSurface = reinterpret_cast<IQmSurface*>(&m_memPool);
        EXPECT_EQ(m_pPool->QuerySurface(sDesc, &pSurface), keErrGetImage);
        EXPECT_EQ(pSurface, reinterpret_cast<IQmSurface*>(&m_memPool)); // left unchanged
    }
    // Every refusal above was decided before the memory pool was asked.
    EXPECT_EQ(m_memPool.m_nQueryCalls, 0);
    IQmSurface::SQmSurfaceDesc sDesc = MakeDesc(8, 8, keImageType_Gray);
    EXPECT_EQ(m_pPool->QuerySurface(sDesc, nullptr), keErrGetImage);
}

TEST_F(SurfacePoolTest, FreeSurfacesAreReusedFirstInFirstOutWhateverTheirSize)
{
    IQmSurface* pA = Query(MakeDesc(640, 480, keImageType_BGR));
    IQmSurface* pB = Query(MakeDesc(32, 32, keImageType_Gray));
    IQmSurface* const pFirst = pA;
    IQmSurface* const pSecond = pB;
    QmSafeRelease(&pA);
    QmSafeRelease(&pB);
    EXPECT_EQ(m_memPool.LiveBlocks(), 0); // free surfaces keep no pixel memory

    IQmSurface* pC = Query(MakeDesc(100, 100, keImageType_Gray));
    IQmSurface* pD = Query(MakeDesc(2, 2, keImageType_BGRA));
    // The surface that came back first is lent first, although it last held a far larger picture;
    // its new block has 100 * 100 bytes.
    EXPECT_EQ(pC, pFirst);
    EXPECT_EQ(pD, pSecond);
    EXPECT_EQ(LockedSize(pC), 10000u);
    EXPECT_EQ(LockedSize(pD), 16u);
    // Both known surfaces are lent again, so the pool has to make a third.
    IQmSurface* pE = Query(MakeDesc(2, 2, keImageType_Gray));
    EXPECT_NE(pE, pFirst);
    EXPECT_NE(pE, pSecond);
    QmSafeRelease(&pC);
    QmSafeRelease(&pD);
    QmSafeRelease(&pE);
}

// A long mixed run of queries and releases against a plain queue of the free
// surfaces: the pool always hands out the one that came back first, makes a
// new surface only when none is free, and a free surface that could not get
// memory moves to the back of the queue.
TEST_F(SurfacePoolTest, ReuseOrderMatchesAFirstInFirstOutQueueOverALongRun)
{
    std::vector<IQmSurface*> vLent;
    std::deque<IQmSurface*> dqFree;
    std::set<IQmSurface*> setMade;
    // The fixed seed makes every run take the same steps, so a failing step number can be
    // reproduced.
    uint32_t nSeed = 12345;
    // A linear congruential generator whose unsigned product wraps on purpose. The lowest 8 bits
    // are dropped because they repeat after short periods. The range must not be 0.
    auto fnNext = [&nSeed](uint32_t nRange) {
        nSeed = nSeed * 1664525u + 1013904223u;
        return (nSeed >> 8) % nRange;
    };
    for (int nStep = 0; nStep < 3000; ++nStep) {
        SCOPED_TRACE(testing::Message() << "step " << nStep);
        // Values 0 to 3 release a lent surface, 9 queries while memory is refused, and the rest
        // query normally. With nothing lent, 0 to 3 query too.
        const uint32_t nAction = fnNext(10);
        if (nAction < 4 && !vLent.empty()) {
            const size_t nIndex = fnNext(static_cast<uint32_t>(vLent.size()));
            // The surface is noted in the model queue before QmSafeRelease clears the slot.
            dqFree.push_back(vLent[nIndex]);
            QmSafeRelease(&vLent[nIndex]);
            vLent.erase(vLent.begin() + static_cast<std::ptrdiff_t>(nIndex));
            continue;
        }
        const int nWidth = 1 + static_cast<int>(fnNext(64));
        const int nHeight = 1 + static_cast<int>(fnNext(16));
        const EQmKPImageType eFormat = (nAction % 2 == 0) ? keImageType_BGRA : keImageType_Gray;
        IQmSurface::SQmSurfaceDesc sDesc = MakeDesc(nWidth, nHeight, eFormat);
        IQmSurface* pSurface = nullptr;
        if (nAction == 9) {
            m_memPool.m_bRefuse = true;
            ASSERT_EQ(m_pPool->QuerySurface(sDesc, &pSurface), keErrGetImage);
            m_memPool.m_bRefuse = false;
            // The pool tried the front surface, failed to get it memory and put it at the back, so
            // the model does the same. With no free surface nothing changes.
            if (!dqFree.empty()) {
                dqFree.push_back(dqFree.front());
                dqFree.pop_front();
            }
            continue;
        }
        ASSERT_EQ(m_pPool->QuerySurface(sDesc, &pSurface), keErrSuccess);
        if (dqFree.empty()) {
            // The pool keeps the surfaces it made, so a truly new one cannot have an address
            // already in the set.
            EXPECT_TRUE(setMade.insert(pSurface).second) << "a new surface was expected";
        } else {
            EXPECT_EQ(pSurface, dqFree.front());
            dqFree.pop_front();
        }
        EXPECT_EQ(LockedSize(pSurface), static_cast<unsigned int>(sDesc.nPitch * nHeight));
        vLent.push_back(pSurface);
    }
    // Makes sure that the run really had several surfaces in play, as a queue of one would prove
    // nothing about order.
    EXPECT_GT(setMade.size(), 4u);
    for (IQmSurface*& pSurface : vLent)
        QmSafeRelease(&pSurface);
}

TEST_F(SurfacePoolTest, TagsOfThePreviousUseStay)
{
    IQmSurface* pSurface = Query(MakeDesc(4, 4, keImageType_Gray));
    pSurface->SetTimeStamp(123);
    pSurface->SetFrameId(7);
    QmSafeRelease(&pSurface);
    pSurface = Query(MakeDesc(8, 8, keImageType_BGR, 1, 2));
    // The time stamp and frame id survive reuse, while the origin comes from the new descriptor. A
    // user who relies on these tags must set them after each query.
    EXPECT_EQ(pSurface->QueryTimeStamp(), 123u);
    EXPECT_EQ(pSurface->QueryFrameId(), 7u);
    EXPECT_EQ(pSurface->GetOriPos().x, 1);
    QmSafeRelease(&pSurface);
}

TEST_F(SurfacePoolTest, OnlyTheLastUserReleaseHandsTheSurfaceBack)
{
    IQmSurface* pSurface = Query(MakeDesc(4, 4, keImageType_Gray));
    IQmSurface* const pKept = pSurface;
    pSurface->AddRef();
    // The count was 3: the pool's own reference, the query's and the added one.
    EXPECT_EQ(pSurface->Release(), 2u);
    EXPECT_EQ(m_memPool.LiveBlocks(), 1); // still in use, with its block
    IQmSurface* pOther = Query(MakeDesc(4, 4, keImageType_Gray));
    EXPECT_NE(pOther, pKept);
    EXPECT_EQ(pSurface->Release(), 1u); // back in the pool, the pool's reference left
    // The remaining block belongs to pOther; the returned surface has given up its own.
    EXPECT_EQ(m_memPool.LiveBlocks(), 1);
    QmSafeRelease(&pOther);
    pSurface = Query(MakeDesc(4, 4, keImageType_Gray));
    // It came back before pOther did, so it is first in the queue.
    EXPECT_EQ(pSurface, pKept);
    QmSafeRelease(&pSurface);
}

TEST_F(SurfacePoolTest, ASurfaceThatCannotGetMemoryStaysFreeForTheNextRequest)
{
    IQmSurface* pSurface = Query(MakeDesc(4, 4, keImageType_Gray));
    IQmSurface* const pKept = pSurface;
    QmSafeRelease(&pSurface);

    m_memPool.m_bRefuse = true;
    IQmSurface::SQmSurfaceDesc sDesc = MakeDesc(4, 4, keImageType_Gray);
    EXPECT_EQ(m_pPool->QuerySurface(sDesc, &pSurface), keErrGetImage);
    EXPECT_EQ(pSurface, nullptr);
    // An unsupported request does not consume the free surface either.
    sDesc = MakeDesc(4, 4, keImageType_YUYV);
    EXPECT_EQ(m_pPool->QuerySurface(sDesc, &pSurface), keErrGetImage);

    m_memPool.m_bRefuse = false;
    pSurface = Query(MakeDesc(4, 4, keImageType_Gray));
    // Neither failed request lost the free surface or caused a new one to be made.
    EXPECT_EQ(pSurface, pKept);
    EXPECT_EQ(LockedSize(pSurface), 16u);
    QmSafeRelease(&pSurface);
}

TEST_F(SurfacePoolTest, ANewSurfaceWithoutMemoryIsNotMade)
{
    m_memPool.m_bRefuse = true;
    IQmSurface::SQmSurfaceDesc sDesc = MakeDesc(4, 4, keImageType_Gray);
    IQmSurface* pSurface = nullptr;
    EXPECT_EQ(m_pPool->QuerySurface(sDesc, &pSurface), keErrGetImage);
    EXPECT_EQ(pSurface, nullptr);
}

// A surface still lent when the pool goes is detached: it keeps its memory,
// stays usable and is freed by its own last release (ASan watches both).
TEST_F(SurfacePoolTest, SurfacesOutliveTheirPool)
{
    IQmSurface* pHeld = Query(MakeDesc(16, 16, keImageType_BGR));
    IQmSurface* pShared = Query(MakeDesc(8, 8, keImageType_Gray));
    pShared->AddRef();
    IQmSurface* pFree = Query(MakeDesc(8, 8, keImageType_Gray));
    QmSafeRelease(&pFree);

    QmSafeRelease(&m_pPool);
    // The two lent surfaces keep their blocks; the free one had already given its block back.
    EXPECT_EQ(m_memPool.LiveBlocks(), 2);
    EXPECT_EQ(m_memPool.RefCount(), 1u);

    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pHeld->LockSurface(sLock));
    sLock.pData[sLock.nDataSize - 1] = 0x5A;
    pHeld->UnLockSurface();
    // The count reaches 0 here, not 1 as with a living pool, because the pool dropped its own
    // reference when it went.
    EXPECT_EQ(pHeld->Release(), 0u);
    EXPECT_EQ(pShared->Release(), 1u);
    EXPECT_EQ(pShared->Release(), 0u);
}

TEST(SurfacePool, CreationRefusesANullMemoryPoolAndANullOut)
{
    // A start value other than null shows that the failed creation writes null.
    IQmSurfacePool* pPool = reinterpret_cast<IQmSurfacePool*>(1);
    EXPECT_FALSE(QmCreateSurfacePool(nullptr, &pPool));
    EXPECT_EQ(pPool, nullptr);
    CountingRandomBlockPool memPool;
    EXPECT_FALSE(QmCreateSurfacePool(&memPool, nullptr));
    // The refused creation kept no reference to the memory pool.
    EXPECT_EQ(memPool.RefCount(), 1u);
}

TEST_F(SurfacePoolTest, EightThreadsQueryAndReleaseAtOnce)
{
    constexpr int c_nThreads = 8;
    constexpr int c_nRounds = 2000;
    std::atomic<int> nFailures{0};
    RunTogether(c_nThreads, [&](int t) {
        for (int i = 0; i < c_nRounds; ++i) {
            // Sizes differ per thread and round, so reused surfaces change shape.
            IQmSurface::SQmSurfaceDesc sDesc = MakeDesc(8 + t, 4 + i % 5, keImageType_BGR);
            IQmSurface* pSurface = nullptr;
            if (m_pPool->QuerySurface(sDesc, &pSurface) != keErrSuccess) {
                ++nFailures;
                // A failed query lent nothing, so there is nothing to release.
                continue;
            }
            IQmSurface::SQmLockSurface sLock;
            if (pSurface->LockSurface(sLock)) {
                // Three bytes a pixel: for t = 2 and i = 3 this is 10 * 3 * 7 = 210. Another size
                // would mean that the surface still had the shape of an earlier use.
                if (sLock.nDataSize != unsigned((8 + t) * 3 * (4 + i % 5)))
                    ++nFailures;
                sLock.pData[0] = static_cast<unsigned char>(t);
                pSurface->UnLockSurface(); // a block must not go while locked
            } else {
                ++nFailures;
            }
            pSurface->SetFrameId(static_cast<uint64_t>(t));
            QmSafeRelease(&pSurface);
        }
    });
    EXPECT_EQ(nFailures.load(), 0);
    EXPECT_EQ(m_memPool.LiveBlocks(), 0);
    // Free surfaces keep no block, so even a reused one needs a new request: 8 * 2000 = 16000 in
    // all.
    EXPECT_EQ(m_memPool.m_nQueryCalls.load(), c_nThreads * c_nRounds);
}

} // namespace
