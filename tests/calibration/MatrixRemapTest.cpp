#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "CountingMemBlock.h"
#include "IQmMemBlock.h"
#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "QmMatrixUtils.h"
#include "kernel/QmUniqueRef.h"

namespace {

// Remap planes held by the test: a first pair and a second, one size.
class PlaneMap : public IQmMapData
{
public:
    PlaneMap(int nWidth, int nHeight)
        : m_nWidth(nWidth), m_nHeight(nHeight), m_vPlanes(4, std::vector<float>(nWidth * nHeight, std::nanf("")))
    {
    }
    void AddRef() override {}
    unsigned int Release() override { return 1; }

    void QueryMapData(unsigned char byFirst, SQmMapData& sX, SQmMapData& sY) override
    {
        const int n = byFirst != 0 ? 0 : 2;
        sX = {m_vPlanes[n].data(), m_nWidth, m_nHeight};
        sY = {m_vPlanes[n + 1].data(), m_nWidth, m_nHeight};
    }
    SQmKP2DPoint QueryOriPoint(unsigned char, const SQmKP2DPoint&) override { return {0, 0}; }
    SQmKPROIRect QueryOriRect(unsigned char, const SQmKPROIRect& sRect) override { return sRect; }
    void QueryMapResolution(SQmVideoResolution& sResolution) override
    {
        sResolution = {static_cast<unsigned int>(m_nWidth), static_cast<unsigned int>(m_nHeight)};
    }

    // Map pixel (x, y) of the first pair gives source position (fX, fY).
    void Set(int x, int y, float fX, float fY)
    {
        m_vPlanes[0][y * m_nWidth + x] = fX;
        m_vPlanes[1][y * m_nWidth + x] = fY;
    }
    // The first pair gives every pixel (x + dX, y + dY).
    void Shift(float fDX, float fDY)
    {
        for (int y = 0; y < m_nHeight; ++y)
            for (int x = 0; x < m_nWidth; ++x)
                Set(x, y, x + fDX, y + fDY);
    }

private:
    int m_nWidth;
    int m_nHeight;
    std::vector<std::vector<float>> m_vPlanes;
};

// A grey surface of nWidth x nHeight over a test-owned counting block, so a
// test sees every lock given back and can make the lock fail.
struct BlockGreySurface
{
    BlockGreySurface(int nWidth, int nHeight, bool bFailLock)
        : pBlock(std::make_unique<CountingMemBlock>(static_cast<unsigned int>(nWidth * nHeight)))
    {
        pBlock->m_bFailLock = bFailLock;
        SQmKPImageData sData;
        sData.nWidth = static_cast<unsigned int>(nWidth);
        sData.nHeight = static_cast<unsigned int>(nHeight);
        sData.eImageType = keImageType_Gray;
        sData.byBitDepth = 8;
        sData.byChannels = 1;
        EXPECT_TRUE(QmCreateCustomSurface(sData, pBlock.get(), pSurface.Put()));
    }
    // Every lock that succeeded was given back.
    bool Unlocked() const { return pBlock->m_nUnLockCalls == (pBlock->m_bFailLock ? 0 : pBlock->m_nLockCalls.load()); }
    // Only the test's own reference is left: with one more, a release answers 1.
    bool OnlyOwnerLeft() const
    {
        pSurface->AddRef();
        return pSurface->Release() == 1u;
    }

    std::unique_ptr<CountingMemBlock> pBlock;
    QmUniqueRef<IQmSurface> pSurface;
};

// A surface pool that answers nCode and hands out pSurface (null or with a
// reference for the caller), as a failing or faulty pool might.
class ScriptedSurfacePool : public IQmSurfacePool
{
public:
    ScriptedSurfacePool(int nCode, IQmSurface* pSurface) : m_nCode(nCode), m_pSurface(pSurface) {}
    void AddRef() override {}
    unsigned int Release() override { return 1; }
    int QuerySurface(IQmSurface::SQmSurfaceDesc&, IQmSurface** ppSurface) override
    {
        if (m_pSurface != nullptr)
            m_pSurface->AddRef();
        *ppSurface = m_pSurface;
        return m_nCode;
    }

private:
    int m_nCode;
    IQmSurface* m_pSurface;
};

class MatrixRemapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QmCreateRandomMemPool(60.0, m_pMemPool.Put()));
        ASSERT_TRUE(QmCreateSurfacePool(m_pMemPool.Get(), m_pPool.Put()));
    }

    // A surface over a copy of mImage, of the format with its channel count.
    QmUniqueRef<IQmSurface> Surface(const cv::Mat& mImage)
    {
        static const EQmKPImageType c_aFormats[] = {keImageType_None, keImageType_Gray, keImageType_YUYV,
                                                    keImageType_BGR, keImageType_BGRA};
        m_vImages.push_back(mImage.clone());
        cv::Mat& mOwn = m_vImages.back();
        SQmKPImageData sData;
        sData.pData = mOwn.data;
        sData.nDataSize = static_cast<unsigned int>(mOwn.total() * mOwn.elemSize());
        sData.nWidth = mOwn.cols;
        sData.nHeight = mOwn.rows;
        sData.eImageType = c_aFormats[mOwn.channels()];
        sData.byBitDepth = 8;
        sData.byChannels = static_cast<unsigned char>(mOwn.channels());
        QmUniqueRef<IQmSurface> pSurface;
        EXPECT_TRUE(QmCreateCustomSurface(sData, pSurface.Put()));
        return pSurface;
    }

    // The result's pixels as a matrix of nType.
    static cv::Mat Pixels(IQmSurface* pSurface, int nType)
    {
        IQmSurface::SQmLockSurface sLock;
        EXPECT_TRUE(pSurface->LockSurface(sLock));
        cv::Mat mCopy = cv::Mat(sLock.nFrameHeight, sLock.nFrameWidth, nType, sLock.pData).clone();
        pSurface->UnLockSurface();
        return mCopy;
    }

    static cv::Mat Pattern(int nRows, int nCols, int nType)
    {
        cv::Mat mImage(nRows, nCols, nType);
        cv::randu(mImage, cv::Scalar::all(1), cv::Scalar::all(255));
        return mImage;
    }

    static bool Equal(const cv::Mat& mA, const cv::Mat& mB)
    {
        return mA.size() == mB.size() && mA.type() == mB.type() && cv::norm(mA, mB, cv::NORM_INF) == 0;
    }

    QmUniqueRef<IQmRandomMemBlockPool> m_pMemPool;
    QmUniqueRef<IQmSurfacePool> m_pPool;
    std::vector<cv::Mat> m_vImages;
};

} // namespace

TEST_F(MatrixRemapTest, IdentityMapCutsTheRoiOutOfTheSource)
{
    for (int nType : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        SCOPED_TRACE(nType);
        const cv::Mat mSource = Pattern(24, 32, nType);
        auto pSource = Surface(mSource);
        PlaneMap sMap(40, 30);
        sMap.Shift(0.0f, 0.0f);
        const SQmKPROIRect sRoi{5, 21, 3, 15};
        IQmSurface* pOut = nullptr;
        QmMatrixUtils::MapImageRoi(1, pSource.Get(), {}, sRoi, &sMap, m_pPool.Get(), &pOut);
        QmUniqueRef<IQmSurface> pResult(pOut);
        ASSERT_TRUE(pResult);
        EXPECT_EQ(pResult->GetOriPos().x, 5);
        EXPECT_EQ(pResult->GetOriPos().y, 3);
        EXPECT_TRUE(Equal(Pixels(pResult.Get(), nType), mSource(cv::Rect(5, 3, 16, 12))));
    }
}

TEST_F(MatrixRemapTest, MapImageRoiSamplesBilinearlyWithABlackBorder)
{
    cv::Mat mSource(4, 4, CV_8UC1, cv::Scalar(0));
    mSource.at<uchar>(1, 1) = 100;
    mSource.at<uchar>(1, 2) = 200;
    auto pSource = Surface(mSource);
    PlaneMap sMap(4, 2);
    sMap.Set(0, 0, 1.5f, 1.0f); // halfway between 100 and 200
    sMap.Set(1, 0, 1.0f, 1.0f);
    sMap.Set(0, 1, -9.0f, 1.0f); // outside the source
    sMap.Set(1, 1, 2.0f, 1.0f);
    IQmSurface* pOut = nullptr;
    QmMatrixUtils::MapImageRoi(1, pSource.Get(), {}, {0, 2, 0, 2}, &sMap, m_pPool.Get(), &pOut);
    QmUniqueRef<IQmSurface> pResult(pOut);
    ASSERT_TRUE(pResult);
    const cv::Mat mResult = Pixels(pResult.Get(), CV_8UC1);
    EXPECT_EQ(mResult.at<uchar>(0, 0), 150);
    EXPECT_EQ(mResult.at<uchar>(0, 1), 100);
    EXPECT_EQ(mResult.at<uchar>(1, 0), 0);
    EXPECT_EQ(mResult.at<uchar>(1, 1), 200);
}

// Scatter with the identity over the ROI window: every pixel lands in place,
// apart from what the planes send elsewhere; the holes take the 5 x 5 median.
TEST_F(MatrixRemapTest, ReMapScattersAndFillsHoles)
{
    for (int nType : {CV_8UC1, CV_8UC3}) {
        SCOPED_TRACE(nType);
        cv::Mat mSource(10, 10, nType, cv::Scalar::all(7));
        mSource.at<uchar>(6, 6 * mSource.channels()) = 0; // a true 0 is a hole as well
        mSource.row(0).setTo(cv::Scalar::all(9));
        auto pSource = Surface(mSource);
        PlaneMap sMap(16, 16);
        const SQmKPROIRect sRoi{2, 12, 1, 11};
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                sMap.Set(2 + j, 1 + i, j + 0.75f, i + 0.25f); // floors to (j, i)
        sMap.Set(2 + 4, 1 + 4, std::nanf(""), 0.0f);          // (4, 4) is never written
        sMap.Set(2 + 1, 1 + 2, 3.0f, 0.5f);                   // (1, 2) lands on (3, 0), after (3, 0) itself
        sMap.Set(2 + 5, 1 + 5, 15.0f, 3.0f);                  // beyond the planes' last column
        IQmSurface* pOut = nullptr;
        QmMatrixUtils::ReMapImageRoi(1, pSource.Get(), {}, sRoi, &sMap, m_pPool.Get(), &pOut);
        QmUniqueRef<IQmSurface> pResult(pOut);
        ASSERT_TRUE(pResult);
        const cv::Mat mResult = Pixels(pResult.Get(), nType);
        cv::Mat mExpected(10, 10, nType, cv::Scalar::all(7));
        mExpected.row(0).setTo(cv::Scalar::all(9));
        mExpected.row(0).col(3).setTo(cv::Scalar::all(7));
        EXPECT_TRUE(Equal(mResult, mExpected)) << mResult;
    }
}

TEST_F(MatrixRemapTest, ReMapOfFourChannelsScattersNothing)
{
    auto pSource = Surface(Pattern(6, 6, CV_8UC4));
    PlaneMap sMap(6, 6);
    sMap.Shift(0.0f, 0.0f);
    IQmSurface* pOut = nullptr;
    QmMatrixUtils::ReMapImageRoi(1, pSource.Get(), {}, {0, 6, 0, 6}, &sMap, m_pPool.Get(), &pOut);
    QmUniqueRef<IQmSurface> pResult(pOut);
    ASSERT_TRUE(pResult);
    EXPECT_EQ(cv::countNonZero(Pixels(pResult.Get(), CV_8UC4).reshape(1)), 0);
}

TEST_F(MatrixRemapTest, NoSurfaceForRoisOutsideThePlanesOrBadArguments)
{
    auto pSource = Surface(Pattern(8, 8, CV_8UC1));
    auto pYuv = Surface(Pattern(8, 8, CV_8UC2)); // YUYV: no channel count
    PlaneMap sMap(8, 8);
    sMap.Shift(0.0f, 0.0f);
    struct SCase
    {
        const char* szWhat;
        IQmSurface* pSource;
        SQmKPROIRect sRoi;
        IQmMapData* pMap;
        IQmSurfacePool* pPool;
        bool bReMapOnly;
    } const c_aCases[] = {
        {"right beyond the planes", pSource.Get(), {0, 9, 0, 8}, &sMap, m_pPool.Get(), false},
        {"negative top", pSource.Get(), {0, 8, -1, 7}, &sMap, m_pPool.Get(), false},
        {"empty", pSource.Get(), {3, 3, 0, 8}, &sMap, m_pPool.Get(), false},
        {"null source", nullptr, {0, 8, 0, 8}, &sMap, m_pPool.Get(), false},
        {"null map", pSource.Get(), {0, 8, 0, 8}, nullptr, m_pPool.Get(), false},
        {"null pool", pSource.Get(), {0, 8, 0, 8}, &sMap, nullptr, false},
        {"no channel count", pYuv.Get(), {0, 8, 0, 8}, &sMap, m_pPool.Get(), false},
        {"source not of the ROI's size", pSource.Get(), {0, 4, 0, 4}, &sMap, m_pPool.Get(), true},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.szWhat);
        IQmSurface* pOut = nullptr;
        if (!sCase.bReMapOnly) {
            QmMatrixUtils::MapImageRoi(1, sCase.pSource, {}, sCase.sRoi, sCase.pMap, sCase.pPool, &pOut);
            EXPECT_EQ(pOut, nullptr);
        }
        QmMatrixUtils::ReMapImageRoi(1, sCase.pSource, {}, sCase.sRoi, sCase.pMap, sCase.pPool, &pOut);
        EXPECT_EQ(pOut, nullptr);
    }
    // The second pair holds no planes values but is a valid map: a surface.
    IQmSurface* pOut = nullptr;
    QmMatrixUtils::MapImageRoi(0, pSource.Get(), {}, {0, 8, 0, 8}, &sMap, m_pPool.Get(), &pOut);
    QmUniqueRef<IQmSurface> pResult(pOut);
    EXPECT_TRUE(pResult);
}

// Whatever fails on the way (the pool's answer, a lock, OpenCV itself), no
// surface is handed out and every lock taken is given back.
TEST_F(MatrixRemapTest, FailuresOnTheWayGiveNoSurfaceAndLeaveNothingLocked)
{
    PlaneMap sMap(8, 8);
    sMap.Shift(0.0f, 0.0f);
    const SQmKPROIRect c_sRoi{0, 8, 0, 8};
    BlockGreySurface sResult(8, 8, false);
    BlockGreySurface sUnlockableResult(8, 8, true);
    struct SCase
    {
        const char* szWhat;
        int nCode;
        IQmSurface* pHandedOut;
        bool bFailSourceLock;
    } const c_aCases[] = {
        {"pool answers a code", keErrGetImage, nullptr, false},
        {"pool answers a code with a surface", keErrGetImage, sResult.pSurface.Get(), false},
        {"pool answers 0 without a surface", 0, nullptr, false},
        {"result lock fails", 0, sUnlockableResult.pSurface.Get(), false},
        {"source lock fails", 0, sResult.pSurface.Get(), true},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.szWhat);
        BlockGreySurface sSource(8, 8, sCase.bFailSourceLock);
        ScriptedSurfacePool sPool(sCase.nCode, sCase.pHandedOut);
        for (auto fnOperation : {&QmMatrixUtils::MapImageRoi, &QmMatrixUtils::ReMapImageRoi}) {
            IQmSurface* pOut = nullptr;
            fnOperation(1, sSource.pSurface.Get(), {}, c_sRoi, &sMap, &sPool, &pOut);
            EXPECT_EQ(pOut, nullptr);
        }
        EXPECT_TRUE(sSource.Unlocked());
    }
    // Every reference the pool handed out came back.
    for (const BlockGreySurface* pHandedOut : {&sResult, &sUnlockableResult}) {
        EXPECT_TRUE(pHandedOut->Unlocked());
        EXPECT_TRUE(pHandedOut->OnlyOwnerLeft());
    }
    EXPECT_GE(sUnlockableResult.pBlock->m_nLockCalls, 2);

    // A source wider than OpenCV's remap takes: its exception is caught.
    BlockGreySurface sWide(40000, 1, false);
    IQmSurface* pOut = nullptr;
    QmMatrixUtils::MapImageRoi(1, sWide.pSurface.Get(), {}, c_sRoi, &sMap, m_pPool.Get(), &pOut);
    EXPECT_EQ(pOut, nullptr);
    EXPECT_TRUE(sWide.Unlocked());
    EXPECT_GE(sWide.pBlock->m_nLockCalls, 1);
}
