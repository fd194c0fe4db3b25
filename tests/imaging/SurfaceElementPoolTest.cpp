#include <gtest/gtest.h>

#include "CountingRandomBlockPool.h"
#include "QmSafeRelease.h"
#include "imaging/CQmPool.h"
#include "imaging/CQmSurfaceEleAlloc.h"

namespace {

// The object's reference count, read without changing it.
unsigned int RefCount(IQmUnknown* pObject)
{
    pObject->AddRef();
    return pObject->Release();
}

// The generic element pool over the surface allocator, with a bound on the
// number of elements that the surface pool itself never reaches.
class SurfaceElementPoolTest : public testing::Test
{
protected:
    void SetUp() override { m_pAlloc = new CQmSurfaceEleAlloc(&m_memPool); }
    void TearDown() override
    {
        QmSafeRelease(&m_pPool);
        EXPECT_EQ(RefCount(m_pAlloc), 1u); // the pool gave back the allocator
        QmSafeRelease(&m_pAlloc);
        EXPECT_EQ(m_memPool.RefCount(), 1u);
        EXPECT_EQ(m_memPool.LiveBlocks(), 0);
    }

    bool Query(int nWidth, IQmSurface** ppSurface)
    {
        IQmSurface::SQmSurfaceDesc sDesc;
        sDesc.nFrameWidth = nWidth;
        sDesc.nFrameHeight = 2;
        sDesc.eSurfaceFormat = keImageType_Gray;
        return m_pPool->QueryPoolElement(0, &sDesc, ppSurface);
    }

    CountingRandomBlockPool m_memPool;
    IQmElementAlloc* m_pAlloc = nullptr;
    IQmPool<IQmSurface>* m_pPool = nullptr;
};

TEST_F(SurfaceElementPoolTest, CreationRefusesANullAllocatorAZeroCountAndANullOut)
{
    m_pPool = reinterpret_cast<IQmPool<IQmSurface>*>(&m_memPool);
    EXPECT_FALSE(CQmPool<IQmSurface>::CreateInstance(nullptr, 4, &m_pPool));
    EXPECT_EQ(m_pPool, nullptr);
    m_pPool = reinterpret_cast<IQmPool<IQmSurface>*>(&m_memPool);
    EXPECT_FALSE(CQmPool<IQmSurface>::CreateInstance(m_pAlloc, 0, &m_pPool));
    EXPECT_EQ(m_pPool, nullptr);
    EXPECT_FALSE(CQmPool<IQmSurface>::CreateInstance(m_pAlloc, 4, nullptr));
    EXPECT_EQ(RefCount(m_pAlloc), 1u);

    ASSERT_TRUE(CQmPool<IQmSurface>::CreateInstance(m_pAlloc, 4, &m_pPool));
    EXPECT_EQ(RefCount(m_pAlloc), 2u);
}

// In use and free elements both count towards the bound; a free one is
// reused even when the bound is reached.
TEST_F(SurfaceElementPoolTest, MaximumCountBoundsTheElementsMade)
{
    ASSERT_TRUE(CQmPool<IQmSurface>::CreateInstance(m_pAlloc, 2, &m_pPool));
    IQmSurface* pFirst = nullptr;
    IQmSurface* pSecond = nullptr;
    ASSERT_TRUE(Query(4, &pFirst));
    ASSERT_TRUE(Query(8, &pSecond));

    IQmSurface* pThird = pFirst;
    EXPECT_FALSE(Query(4, &pThird));
    EXPECT_EQ(pThird, pFirst);             // left unchanged
    EXPECT_EQ(m_memPool.m_nQueryCalls, 2); // nothing was asked of the allocator

    IQmSurface* const pBack = pSecond;
    QmSafeRelease(&pSecond);
    pThird = nullptr;
    ASSERT_TRUE(Query(16, &pThird));
    EXPECT_EQ(pThird, pBack);
    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pThird->LockSurface(sLock));
    EXPECT_EQ(sLock.nDataSize, 32u);
    pThird->UnLockSurface();

    QmSafeRelease(&pFirst);
    QmSafeRelease(&pThird);
}

TEST_F(SurfaceElementPoolTest, NullOutAndNullElementAreRefused)
{
    ASSERT_TRUE(CQmPool<IQmSurface>::CreateInstance(m_pAlloc, 2, &m_pPool));
    EXPECT_FALSE(Query(4, nullptr));
    EXPECT_FALSE(m_pPool->RecoveryResource(nullptr));
    EXPECT_EQ(m_memPool.m_nQueryCalls, 0);
}

} // namespace
