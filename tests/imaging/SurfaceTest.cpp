#include <gtest/gtest.h>

#include "CountingMemBlock.h"
#include "QmImageUtils.h"
#include "QmSafeRelease.h"
#include "imaging/CQmSurface.h"

namespace {

// The pitch is passed in, not derived from width and format, so a test can choose one that does
// not match the width.
IQmSurface::SQmSurfaceDesc MakeDesc(int nWidth, int nHeight, int nPitch, EQmKPImageType eFormat, int nX = 0, int nY = 0)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = nWidth;
    sDesc.nFrameHeight = nHeight;
    sDesc.nPitch = nPitch;
    sDesc.eSurfaceFormat = eFormat;
    sDesc.sOriPos = {nX, nY};
    return sDesc;
}

TEST(Surface, DescriptorStartsAtZero)
{
    // A const object without an initializer compiles only if the type sets its own defaults, so
    // these zeros come from the descriptor itself.
    const IQmSurface::SQmSurfaceDesc sDesc;
    EXPECT_EQ(sDesc.nFrameWidth, 0);
    EXPECT_EQ(sDesc.nFrameHeight, 0);
    EXPECT_EQ(sDesc.nPitch, 0);
    EXPECT_EQ(sDesc.eSurfaceFormat, keImageType_None);
    EXPECT_EQ(sDesc.sOriPos.x, 0);
    EXPECT_EQ(sDesc.sOriPos.y, 0);
}

TEST(Surface, CreateKeepsDescriptorWholeAndHoldsOneBlockReference)
{
    CountingMemBlock block(64);
    IQmSurface* pSurface = nullptr;
    // Pitch 7 differs from the 4 bytes that a row of 4 gray pixels needs, so a recomputed pitch
    // would show up below.
    ASSERT_TRUE(CQmSurface::CreateInstance(&block, MakeDesc(4, 2, 7, keImageType_Gray, 3, -4), &pSurface));
    // One reference is the test's own, the other the surface's.
    EXPECT_EQ(block.RefCount(), 2u);

    IQmSurface::SQmSurfaceDesc sDesc;
    pSurface->GetSurfaceDesc(sDesc);
    EXPECT_EQ(sDesc.nFrameWidth, 4);
    EXPECT_EQ(sDesc.nFrameHeight, 2);
    EXPECT_EQ(sDesc.nPitch, 7); // stored as given, not computed
    EXPECT_EQ(sDesc.sOriPos.x, 3);
    EXPECT_EQ(sDesc.sOriPos.y, -4);
    EXPECT_EQ(pSurface->QueryFrameId(), 0u);
    EXPECT_EQ(pSurface->QueryTimeStamp(), 0u);
    EXPECT_EQ(pSurface->QueryEncodeCounter(), 0u);

    // Zero means this was the last reference; the surface goes and gives back its hold on the
    // block.
    EXPECT_EQ(pSurface->Release(), 0u);
    EXPECT_EQ(block.RefCount(), 1u);
}

TEST(Surface, CreateRefusesNullBlockAndNullOut)
{
    CountingMemBlock block(8);
    // A non-null value that is never dereferenced: the null check below can pass only if the
    // refused call clears the out pointer.
    IQmSurface* pSurface = reinterpret_cast<IQmSurface*>(&block);
    EXPECT_FALSE(CQmSurface::CreateInstance(nullptr, MakeDesc(1, 1, 1, keImageType_Gray), &pSurface));
    EXPECT_EQ(pSurface, nullptr);
    EXPECT_FALSE(CQmSurface::CreateInstance(&block, MakeDesc(1, 1, 1, keImageType_Gray), nullptr));
    EXPECT_EQ(block.RefCount(), 1u);
}

TEST(Surface, LockReportsTheBlockAndUnlockPairsWithIt)
{
    // 4 BGR pixels take 12 bytes, and 2 rows of 12 fill the 24 bytes exactly.
    CountingMemBlock block(24);
    IQmSurface* pSurface = nullptr;
    ASSERT_TRUE(CQmSurface::CreateInstance(&block, MakeDesc(4, 2, 12, keImageType_BGR), &pSurface));
    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pSurface->LockSurface(sLock));
    EXPECT_EQ(sLock.nFrameWidth, 4);
    EXPECT_EQ(sLock.nFrameHeight, 2);
    EXPECT_EQ(sLock.nPitch, 12);
    EXPECT_EQ(sLock.eSurfaceFormat, keImageType_BGR);
    EXPECT_EQ(sLock.pData, block.Data());
    EXPECT_EQ(sLock.nDataSize, 24u);
    pSurface->UnLockSurface();
    EXPECT_EQ(block.m_nUnLockCalls, 1);
    QmSafeRelease(&pSurface);
}

TEST(Surface, FailedLockLeavesZeros)
{
    CountingMemBlock block(24);
    IQmSurface* pSurface = nullptr;
    ASSERT_TRUE(CQmSurface::CreateInstance(&block, MakeDesc(4, 2, 12, keImageType_BGR), &pSurface));
    block.m_bFailLock = true;
    IQmSurface::SQmLockSurface sLock;
    // Stale values go in first, so the zeros expected below must be written by the failing lock.
    sLock.nFrameWidth = 9;
    sLock.pData = block.Data();
    EXPECT_FALSE(pSurface->LockSurface(sLock));
    EXPECT_EQ(sLock.nFrameWidth, 0);
    EXPECT_EQ(sLock.nPitch, 0);
    EXPECT_EQ(sLock.eSurfaceFormat, keImageType_None);
    EXPECT_EQ(sLock.pData, nullptr);
    EXPECT_EQ(sLock.nDataSize, 0u);

    // Without a block the surface neither locks nor unlocks anything.
    block.m_bFailLock = false;
    pSurface->ClearResource();
    EXPECT_EQ(block.RefCount(), 1u);
    EXPECT_FALSE(pSurface->LockSurface(sLock));
    pSurface->UnLockSurface();
    // Still zero: neither the failed lock nor the unlock without a block reached the block's
    // unlock.
    EXPECT_EQ(block.m_nUnLockCalls, 0);
    QmSafeRelease(&pSurface);
}

TEST(Surface, OriginAndTagsAreStoredAndSurviveClearResource)
{
    CountingMemBlock block(1);
    IQmSurface* pSurface = nullptr;
    ASSERT_TRUE(CQmSurface::CreateInstance(&block, MakeDesc(1, 1, 1, keImageType_Gray), &pSurface));
    // The surface was created at origin 0, 0, so 5, 7 can only come from this call.
    pSurface->ResetOriPos({5, 7});
    pSurface->SetFrameId(11);
    // All 64 bits are set, so storage in a narrower type would lose some and fail the comparison.
    pSurface->SetTimeStamp(0xFFFFFFFFFFFFFFFFull);
    pSurface->SetEncodeCounter(13);
    pSurface->ClearResource();

    IQmSurface::SQmSurfaceDesc sDesc;
    pSurface->GetSurfaceDesc(sDesc);
    EXPECT_EQ(sDesc.sOriPos.x, 5);
    EXPECT_EQ(sDesc.sOriPos.y, 7);
    EXPECT_EQ(pSurface->GetOriPos().x, 5);
    EXPECT_EQ(pSurface->QueryFrameId(), 11u);
    EXPECT_EQ(pSurface->QueryTimeStamp(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(pSurface->QueryEncodeCounter(), 13u);
    QmSafeRelease(&pSurface);
}

TEST(Surface, ResetDataSwapsTheBlockEvenWhenItIsTheSameOne)
{
    CountingMemBlock first(4);
    CountingMemBlock second(8);
    IQmSurface* pSurface = nullptr;
    ASSERT_TRUE(CQmSurface::CreateInstance(&first, MakeDesc(4, 1, 4, keImageType_Gray), &pSurface));
    // The cast adds no reference; pSurface remains the one pointer to release.
    auto* pConcrete = static_cast<CQmSurface*>(pSurface);

    // The same block again: it must not be released before it is referenced.
    pConcrete->ResetData(MakeDesc(2, 2, 2, keImageType_Gray), &first);
    // Test plus surface makes 2; a new reference taken without dropping the old one would give 3.
    EXPECT_EQ(first.RefCount(), 2u);

    pConcrete->ResetData(MakeDesc(8, 1, 8, keImageType_Gray), &second);
    EXPECT_EQ(first.RefCount(), 1u);
    EXPECT_EQ(second.RefCount(), 2u);
    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pSurface->LockSurface(sLock));
    EXPECT_EQ(sLock.pData, second.Data());
    EXPECT_EQ(sLock.nFrameWidth, 8);
    pSurface->UnLockSurface();
    QmSafeRelease(&pSurface);
    EXPECT_EQ(second.RefCount(), 1u);
}

TEST(ImageUtils, ChannelCountOfEveryFormat)
{
    const struct
    {
        int nFormat;
        int nChannels;
    } cases[] = {{0, 0}, {1, 3}, {2, 3}, {3, 1},  {4, 1},  {5, 1},      {6, 1},
                 {7, 1}, {8, 0}, {9, 4}, {10, 0}, {11, 0}, {0xFFFF, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nFormat);
        EXPECT_EQ(QmImageUtils::GetChannelCount(static_cast<EQmKPImageType>(c.nFormat)), c.nChannels);
    }
}

} // namespace
