#pragma once

// Shared by the conversion and geometry tests: a surface pool over a counting
// block pool, surfaces filled with a reproducible pattern, the expected
// matrices computed by OpenCV on copies, and the log lines a call left.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "CountingMemBlock.h"
#include "CountingRandomBlockPool.h"
#include "IQmSurfacePool.h"
#include "ImagingTestFiles.h"
#include "QmErrorCodes.h"
#include "imaging/CQmSurface.h"
#include "imaging/QmSurfaceRender.h"
#include "kernel/QmUniqueRef.h"
#include "logging/QmFailureLog.h"

// Tags every test source carries; results must take these two, and not the
// source's frame id (each source gets its own, so that a recycled surface that
// still carries an earlier one cannot pass for a copy).
constexpr uint64_t c_nSourceTimeStamp = 0x1122334455667788ull;
constexpr uint64_t c_nSourceEncodeCounter = 42;

inline IQmSurface::SQmSurfaceDesc MakeDesc(EQmKPImageType eFormat, int nWidth, int nHeight, SQmKP2DPoint sOrigin = {})
{
    return QmResultDesc(eFormat, nWidth, nHeight, sOrigin);
}

// Rows, columns and type of a picture as the tests see it, written out
// independently of the library's own wrapping.
inline bool PictureShape(EQmKPImageType eFormat, int nWidth, int nHeight, int& nRows, int& nType)
{
    nRows = nHeight;
    switch (eFormat) {
    case keImageType_RGB:
    case keImageType_BGR:
        nType = CV_8UC3;
        return true;
    case keImageType_BayerGR:
    case keImageType_BayerRG:
    case keImageType_BayerBG:
    case keImageType_BayerGB:
    case keImageType_Gray:
        nType = CV_8UC1;
        return true;
    case keImageType_YUV420:
        nRows = nHeight * 3 / 2;
        nType = CV_8UC1;
        return true;
    case keImageType_BGRA:
        nType = CV_8UC4;
        return true;
    case keImageType_YUYV:
        nType = CV_8UC2;
        return true;
    default:
        return false;
    }
}

// A copy of a surface's pixels (empty when it has no picture layout).
inline cv::Mat PixelsOf(IQmSurface* pSurface)
{
    IQmSurface::SQmLockSurface sLock;
    int nRows = 0;
    int nType = 0;
    if (!pSurface->LockSurface(sLock))
        return cv::Mat();
    cv::Mat mCopy;
    if (PictureShape(sLock.eSurfaceFormat, sLock.nFrameWidth, sLock.nFrameHeight, nRows, nType) &&
        static_cast<uint64_t>(nRows) * sLock.nFrameWidth * CV_ELEM_SIZE(nType) <= sLock.nDataSize)
        mCopy = cv::Mat(nRows, sLock.nFrameWidth, nType, sLock.pData).clone();
    pSurface->UnLockSurface();
    return mCopy;
}

inline void WritePixels(IQmSurface* pSurface, const cv::Mat& mPixels)
{
    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pSurface->LockSurface(sLock));
    ASSERT_LE(mPixels.total() * mPixels.elemSize(), sLock.nDataSize);
    std::copy(mPixels.datastart, mPixels.dataend, sLock.pData);
    pSurface->UnLockSurface();
}

inline void ExpectDesc(IQmSurface* pSurface, EQmKPImageType eFormat, int nWidth, int nHeight, SQmKP2DPoint sOrigin)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    pSurface->GetSurfaceDesc(sDesc);
    EXPECT_EQ(sDesc.eSurfaceFormat, eFormat);
    EXPECT_EQ(sDesc.nFrameWidth, nWidth);
    EXPECT_EQ(sDesc.nFrameHeight, nHeight);
    EXPECT_EQ(sDesc.sOriPos.x, sOrigin.x);
    EXPECT_EQ(sDesc.sOriPos.y, sOrigin.y);
}

inline void ExpectSourceTags(IQmSurface* pResult, IQmSurface* pSource)
{
    EXPECT_EQ(pResult->QueryTimeStamp(), c_nSourceTimeStamp);
    EXPECT_EQ(pResult->QueryEncodeCounter(), c_nSourceEncodeCounter);
    EXPECT_NE(pResult->QueryFrameId(), pSource->QueryFrameId());
}

inline void SetSourceTags(IQmSurface* pSurface)
{
    pSurface->SetTimeStamp(c_nSourceTimeStamp);
    pSurface->SetEncodeCounter(c_nSourceEncodeCounter);
    static uint64_t s_nFrameId = 9000;
    pSurface->SetFrameId(++s_nFrameId);
}

// Surfaces come from a pool over a counting block pool; at the end every
// block must be back (no result surface leaked) and the pool released.
class SurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QmCreateSurfacePool(&m_memPool, m_pPool.Put())); }
    void TearDown() override
    {
        m_pPool.Reset();
        EXPECT_EQ(m_memPool.LiveBlocks(), 0);
        EXPECT_EQ(m_memPool.RefCount(), 1u);
    }

    // A pooled surface filled with the pattern of nSeed, carrying the test tags.
    QmUniqueRef<IQmSurface> MakeSource(EQmKPImageType eFormat, int nWidth, int nHeight, SQmKP2DPoint sOrigin = {},
                                       unsigned int nSeed = 7)
    {
        QmUniqueRef<IQmSurface> pSurface;
        IQmSurface::SQmSurfaceDesc sDesc = MakeDesc(eFormat, nWidth, nHeight, sOrigin);
        EXPECT_EQ(m_pPool->QuerySurface(sDesc, pSurface.Put()), keErrSuccess);
        if (!pSurface)
            return pSurface;
        int nRows = 0;
        int nType = 0;
        if (PictureShape(eFormat, nWidth, nHeight, nRows, nType))
            WritePixels(pSurface.Get(), MakePattern(nRows, nWidth, nType, nSeed));
        SetSourceTags(pSurface.Get());
        return pSurface;
    }

    CountingRandomBlockPool m_memPool;
    QmUniqueRef<IQmSurfacePool> m_pPool;
};

// A surface over a test-owned block, for the formats the pool does not make
// and for memory that does not fit its descriptor.
class BlockSurface
{
public:
    BlockSurface(const IQmSurface::SQmSurfaceDesc& sDesc, unsigned int nBlockSize) : m_block(nBlockSize)
    {
        EXPECT_TRUE(CQmSurface::CreateInstance(&m_block, sDesc, m_pSurface.Put()));
        if (m_pSurface)
            SetSourceTags(m_pSurface.Get());
    }

    IQmSurface* Get() const { return m_pSurface.Get(); }
    CountingMemBlock& Block() { return m_block; }
    // Every lock was given back.
    bool Unlocked() const { return m_block.m_nLockCalls.load() == m_block.m_nUnLockCalls.load(); }

private:
    CountingMemBlock m_block;
    QmUniqueRef<IQmSurface> m_pSurface;
};

// Locks and shows the picture of a real surface but describes itself with
// another descriptor, as a faulty surface of a client might: the library
// then meets a picture that does not match what it checked, and OpenCV
// throws inside it.
class MisdescribedSurface : public IQmSurface
{
public:
    MisdescribedSurface(IQmSurface* pInner, const SQmSurfaceDesc& sDesc) : m_pInner(pInner), m_sDesc(sDesc)
    {
        m_pInner->AddRef();
    }
    ~MisdescribedSurface() override { m_pInner->Release(); }

    void ClearResource() override {}
    bool LockSurface(SQmLockSurface& sLock) override { return m_pInner->LockSurface(sLock); }
    void UnLockSurface() override { m_pInner->UnLockSurface(); }
    void GetSurfaceDesc(SQmSurfaceDesc& sDesc) override { sDesc = m_sDesc; }
    // Describes the surface otherwise from now on.
    void SetDesc(const SQmSurfaceDesc& sDesc) { m_sDesc = sDesc; }
    SQmKP2DPoint GetOriPos() override { return m_sDesc.sOriPos; }
    void ResetOriPos(const SQmKP2DPoint& sPos) override { m_sDesc.sOriPos = sPos; }
    uint64_t QueryFrameId() override { return m_pInner->QueryFrameId(); }
    void SetFrameId(uint64_t nFrameId) override { m_pInner->SetFrameId(nFrameId); }
    uint64_t QueryTimeStamp() override { return m_pInner->QueryTimeStamp(); }
    void SetTimeStamp(uint64_t nTimeStamp) override { m_pInner->SetTimeStamp(nTimeStamp); }
    uint64_t QueryEncodeCounter() override { return m_pInner->QueryEncodeCounter(); }
    void SetEncodeCounter(uint64_t nCounter) override { m_pInner->SetEncodeCounter(nCounter); }

private:
    IQmSurface* m_pInner;
    SQmSurfaceDesc m_sDesc;
};

// Hands out surfaces of another width than asked, as a faulty pool might. OpenCV
// reallocates a destination of the wrong size instead of writing into it, so
// nothing made through this pool may be reported as a result. Test-owned.
class MiswidthPool : public IQmSurfacePool
{
public:
    explicit MiswidthPool(IQmSurfacePool* pInner) : m_pInner(pInner) {}

    int QuerySurface(IQmSurface::SQmSurfaceDesc& sDesc, IQmSurface** ppSurface) override
    {
        IQmSurface::SQmSurfaceDesc sNarrow = sDesc;
        sNarrow.nFrameWidth = sDesc.nFrameWidth > 2 ? sDesc.nFrameWidth / 2 : sDesc.nFrameWidth + 2;
        return m_pInner->QuerySurface(sNarrow, ppSurface);
    }

private:
    IQmSurfacePool* m_pInner;
};
