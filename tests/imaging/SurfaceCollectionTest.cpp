/*
 * Checks the list that a producer sets in one call and consumers wait for and query. Each test
 * gets a fresh collection and three surfaces on one shared memory block, and reads reference
 * counts to see who holds what. SetSurface takes one reference per non-null entry, and
 * QuerySurface adds another that the caller must give back. TearDown expects the last release of
 * each surface to reach 0, so a test must end with exactly one reference of its own on every
 * surface.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CountingMemBlock.h"
#include "IQmSurfaceCollection.h"
#include "QmSafeRelease.h"
#include "imaging/CQmSurface.h"

namespace {

// The surface's reference count, read without changing it.
unsigned int RefCount(IQmSurface* pSurface)
{
    pSurface->AddRef();
    return pSurface->Release();
}

class SurfaceCollectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QmCreateSurfaceCollection(&m_pCollection));
        IQmSurface::SQmSurfaceDesc sDesc;
        for (IQmSurface*& pSurface : m_apSurfaces)
            ASSERT_TRUE(CQmSurface::CreateInstance(&m_block, sDesc, &pSurface));
    }
    void TearDown() override
    {
        // The collection goes first; while it still held a surface, the releases below would not
        // reach 0.
        QmSafeRelease(&m_pCollection);
        for (IQmSurface*& pSurface : m_apSurfaces) {
            ASSERT_NE(pSurface, nullptr);
            EXPECT_EQ(pSurface->Release(), 0u); // the collection gave back all it took
            pSurface = nullptr;
        }
        // The remaining reference is the fixture's own, so the freed surfaces have given back
        // theirs.
        EXPECT_EQ(m_block.RefCount(), 1u);
    }

    CountingMemBlock m_block{16};
    IQmSurface* m_apSurfaces[3] = {};
    IQmSurfaceCollection* m_pCollection = nullptr;
};

TEST_F(SurfaceCollectionTest, NewCollectionIsEmptyAndUnfinished)
{
    EXPECT_EQ(m_pCollection->GetSurfaceCount(), 0u);
    // A time-out of 0 only asks for the state, which stays unfinished until the first SetSurface.
    EXPECT_FALSE(m_pCollection->WaitFinish(0));
    IQmSurface* pSurface = nullptr;
    EXPECT_FALSE(m_pCollection->QuerySurface(0, &pSurface));
    EXPECT_EQ(pSurface, nullptr);
    EXPECT_FALSE(QmCreateSurfaceCollection(nullptr));
}

TEST_F(SurfaceCollectionTest, QueriesAfterSetSurface)
{
    IQmSurface* apList[] = {m_apSurfaces[0], m_apSurfaces[1]};
    m_pCollection->SetSurface(apList, 2);
    EXPECT_TRUE(m_pCollection->WaitFinish(0));
    EXPECT_EQ(m_pCollection->GetSurfaceCount(), 2u);
    // One reference is the fixture's and one the collection's.
    EXPECT_EQ(RefCount(m_apSurfaces[1]), 2u);

    IQmSurface* pSurface = nullptr;
    EXPECT_TRUE(m_pCollection->QuerySurface(1, &pSurface));
    EXPECT_EQ(pSurface, m_apSurfaces[1]);
    // The successful query added a third reference, which belongs to the caller.
    EXPECT_EQ(RefCount(m_apSurfaces[1]), 3u);
    QmSafeRelease(&pSurface);

    IQmSurface* const pUntouched = m_apSurfaces[2];
    // A live surface as the start value shows that a failed query does not write the out pointer.
    // No reference is taken for it, so none is released.
    pSurface = pUntouched;
    EXPECT_FALSE(m_pCollection->QuerySurface(2, &pSurface));
    EXPECT_FALSE(m_pCollection->QuerySurface(-1, &pSurface));
    EXPECT_EQ(pSurface, pUntouched);
    EXPECT_FALSE(m_pCollection->QuerySurface(0, nullptr));

    // An empty list is a valid one: it drops the two held surfaces, and the count of the first
    // falls from 2 to 1.
    m_pCollection->SetSurface(nullptr, 0);
    EXPECT_EQ(m_pCollection->GetSurfaceCount(), 0u);
    EXPECT_TRUE(m_pCollection->WaitFinish(0)); // finished for good
    EXPECT_EQ(RefCount(m_apSurfaces[0]), 1u);
}

TEST_F(SurfaceCollectionTest, NullEntriesCountButQueryEmpty)
{
    IQmSurface* apList[] = {nullptr, m_apSurfaces[0], nullptr};
    m_pCollection->SetSurface(apList, 3);
    EXPECT_EQ(m_pCollection->GetSurfaceCount(), 3u);
    IQmSurface* pSurface = nullptr;
    EXPECT_FALSE(m_pCollection->QuerySurface(2, &pSurface));
    EXPECT_EQ(pSurface, nullptr);
    EXPECT_TRUE(m_pCollection->QuerySurface(1, &pSurface));
    QmSafeRelease(&pSurface);
}

// Setting a list that shares surfaces with the held one must not free them
// on the way: the new references are taken before the old ones go.
TEST_F(SurfaceCollectionTest, ReplacingWithTheSameSurfacesKeepsThemAlive)
{
    IQmSurface* apList[] = {m_apSurfaces[0], m_apSurfaces[1]};
    m_pCollection->SetSurface(apList, 2);
    m_apSurfaces[0]->Release(); // now only the collection holds the first surface

    IQmSurface* apAgain[] = {m_apSurfaces[0], m_apSurfaces[2], m_apSurfaces[0]};
    m_pCollection->SetSurface(apAgain, 3);
    // The new list names this surface twice and each entry holds a reference: 1 held before, plus
    // 2 taken, minus 1 given back.
    EXPECT_EQ(RefCount(m_apSurfaces[0]), 2u);
    EXPECT_EQ(RefCount(m_apSurfaces[1]), 1u);
    IQmSurface::SQmLockSurface sLock;
    EXPECT_TRUE(m_apSurfaces[0]->LockSurface(sLock)); // alive, still on its block
    m_apSurfaces[0]->UnLockSurface();
    m_apSurfaces[0]->AddRef(); // the reference that TearDown gives back
}

TEST_F(SurfaceCollectionTest, WaitOnAnUnfinishedCollectionLastsItsTimeOut)
{
    const auto tpStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_pCollection->WaitFinish(30));
    // Only the lower bound is checked, since a busy machine may stretch the wait.
    EXPECT_GE(std::chrono::steady_clock::now() - tpStart, std::chrono::milliseconds(30));
}

TEST_F(SurfaceCollectionTest, WaitingConsumerWakesAtSetSurface)
{
    std::thread consumer([this] {
        // Either thread may come first: if SetSurface has already run, the finished state persists
        // and the wait returns true.
        EXPECT_TRUE(m_pCollection->WaitFinish(0xFFFFFFFFu));
        IQmSurface* pSurface = nullptr;
        EXPECT_TRUE(m_pCollection->QuerySurface(0, &pSurface));
        EXPECT_EQ(pSurface, m_apSurfaces[2]);
        QmSafeRelease(&pSurface);
    });
    IQmSurface* apList[] = {m_apSurfaces[2]};
    m_pCollection->SetSurface(apList, 1);
    consumer.join();
}

TEST_F(SurfaceCollectionTest, ReleasingTheCollectionReleasesEachSurfaceOnce)
{
    IQmSurface* apList[] = {m_apSurfaces[0], m_apSurfaces[1], m_apSurfaces[1]};
    m_pCollection->SetSurface(apList, 3);
    // One reference is the fixture's, and the two entries naming this surface hold one each.
    EXPECT_EQ(RefCount(m_apSurfaces[1]), 3u);
    QmSafeRelease(&m_pCollection);
    EXPECT_EQ(RefCount(m_apSurfaces[0]), 1u);
    EXPECT_EQ(RefCount(m_apSurfaces[1]), 1u);
}

} // namespace
