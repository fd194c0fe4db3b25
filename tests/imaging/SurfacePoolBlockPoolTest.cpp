#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "IQmMemBlock.h"
#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "RunTogether.h"

namespace {

// The surface pool over the library's own random-size block pool: queries
// take the surface pool's lock and then the block pool's, releases give the
// block back outside the surface pool's lock. Eight threads doing both at
// once must neither deadlock nor lose a block.
TEST(SurfacePoolOverBlockPool, EightThreadsQueryAndReleaseAtOnce)
{
    IQmRandomMemBlockPool* pMemPool = nullptr;
    ASSERT_TRUE(QmCreateRandomMemPool(60.0, &pMemPool));
    IQmSurfacePool* pPool = nullptr;
    ASSERT_TRUE(QmCreateSurfacePool(pMemPool, &pPool));

    constexpr int c_nThreads = 8;
    constexpr int c_nRounds = 1000;
    std::atomic<int> nFailures{0};
    RunTogether(c_nThreads, [&](int t) {
        IQmSurface* apHeld[2] = {};
        for (int i = 0; i < c_nRounds; ++i) {
            // Two surfaces in flight per thread, of sizes that cross
            // block size classes, released in turn.
            IQmSurface::SQmSurfaceDesc sDesc;
            sDesc.nFrameWidth = 64 + 98 * ((t + i) % 7);
            sDesc.nFrameHeight = 48 + 2 * (i % 11);
            sDesc.eSurfaceFormat = (i % 2 == 0) ? keImageType_BGR : keImageType_YUV420;
            IQmSurface*& pSlot = apHeld[i % 2];
            QmSafeRelease(&pSlot);
            if (pPool->QuerySurface(sDesc, &pSlot) != keErrSuccess) {
                ++nFailures;
                continue;
            }
            IQmSurface::SQmLockSurface sLock;
            if (!pSlot->LockSurface(sLock)) {
                ++nFailures;
                continue;
            }
            if (sLock.nDataSize != static_cast<unsigned int>(sDesc.nPitch) * sDesc.nFrameHeight)
                ++nFailures;
            sLock.pData[sLock.nDataSize - 1] = static_cast<unsigned char>(i);
            pSlot->UnLockSurface();
        }
        QmSafeRelease(&apHeld[0]);
        QmSafeRelease(&apHeld[1]);
    });
    EXPECT_EQ(nFailures.load(), 0);
    QmSafeRelease(&pPool);
    QmSafeRelease(&pMemPool);
}

// Both pools may go while a surface is still held: the surface pool detaches
// the surface and the block pool its block, so the holder can still write
// the pixels and its release frees both (ASan watches every byte).
TEST(SurfacePoolOverBlockPool, HeldSurfaceOutlivesBothPools)
{
    IQmRandomMemBlockPool* pMemPool = nullptr;
    ASSERT_TRUE(QmCreateRandomMemPool(60.0, &pMemPool));
    IQmSurfacePool* pPool = nullptr;
    ASSERT_TRUE(QmCreateSurfacePool(pMemPool, &pPool));
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = 640;
    sDesc.nFrameHeight = 480;
    sDesc.eSurfaceFormat = keImageType_BGRA;
    IQmSurface* pSurface = nullptr;
    ASSERT_EQ(pPool->QuerySurface(sDesc, &pSurface), keErrSuccess);

    QmSafeRelease(&pPool);
    QmSafeRelease(&pMemPool);

    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pSurface->LockSurface(sLock));
    ASSERT_EQ(sLock.nDataSize, 640u * 480u * 4u);
    std::fill(sLock.pData, sLock.pData + sLock.nDataSize, 0x7F);
    pSurface->UnLockSurface();
    EXPECT_EQ(pSurface->Release(), 0u);
}

} // namespace
