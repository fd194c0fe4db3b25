#pragma once

// Fixture of the image-file and encoding tests: a scratch folder, the
// stand-in logging library loaded and cleared, a surface pool over a counting
// block pool, and helpers that fill and read surfaces and records.

#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CountingMemBlock.h"
#include "CountingRandomBlockPool.h"
#include "IQmSurfacePool.h"
#include "ImagingTestFiles.h"
#include "QmImageUtils.h"
#include "QmLogUtils.h"
#include "QmSafeRelease.h"
#include "imaging/CQmSurface.h"
#include "logging/QmStandInLog.h"

class ImageFileTest : public ScratchFolderTest
{
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        ASSERT_TRUE(m_log.IsOpen()) << "libQmLog.so must be on the library path";
        m_log.Reset();
        ASSERT_EQ(QmLogUtils::Init(), 0);
        ASSERT_TRUE(QmCreateSurfacePool(&m_memPool, &m_pPool));
    }
    void TearDown() override
    {
        QmSafeRelease(&m_pPool);
        QmLogUtils::Destroy();
        ScratchFolderTest::TearDown();
    }

    std::vector<std::string> LoggedTexts()
    {
        std::vector<std::string> vTexts;
        for (const SQmStandInLogRecord& sRecord : m_log.Records()) {
            EXPECT_EQ(sRecord.nLevel, 1) << sRecord.strText;
            vTexts.push_back(sRecord.strText);
        }
        return vTexts;
    }

    // A record over the matrix's pixels.
    static SQmKPImageData RecordOf(cv::Mat& mPixels, EQmKPImageType eType)
    {
        SQmKPImageData sData;
        sData.pData = mPixels.data;
        sData.nDataSize = static_cast<unsigned int>(mPixels.total() * mPixels.elemSize());
        sData.nWidth = static_cast<unsigned int>(mPixels.cols);
        sData.nHeight = static_cast<unsigned int>(mPixels.rows);
        sData.eImageType = eType;
        sData.byBitDepth = static_cast<unsigned char>(mPixels.elemSize1() * 8);
        sData.byChannels = static_cast<unsigned char>(mPixels.channels());
        return sData;
    }

    // The surface's pixels as a matrix of its format (a copy).
    static cv::Mat PixelsOf(IQmSurface* pSurface)
    {
        IQmSurface::SQmLockSurface sLock;
        if (!pSurface->LockSurface(sLock))
            return cv::Mat();
        const int nChannels = QmImageUtils::GetChannelCount(sLock.eSurfaceFormat);
        cv::Mat mCopy = cv::Mat(sLock.nFrameHeight, sLock.nFrameWidth, CV_8UC(nChannels), sLock.pData).clone();
        pSurface->UnLockSurface();
        return mCopy;
    }

    // A smooth picture, which JPEG keeps within a few grey levels.
    static cv::Mat MakeSmooth(int nRows, int nCols, int nType)
    {
        cv::Mat mPicture = MakePattern(nRows, nCols, nType);
        cv::GaussianBlur(mPicture, mPicture, cv::Size(0, 0), 6.0);
        return mPicture;
    }

    CQmStandInLog m_log;
    CountingRandomBlockPool m_memPool;
    IQmSurfacePool* m_pPool = nullptr;
};

// A surface over a test-owned counting block, so that tests see every lock.
class CCountedSurface
{
public:
    CCountedSurface(const cv::Mat& mPixels, EQmKPImageType eFormat, SQmKP2DPoint sOrigin = {0, 0})
        : m_block(static_cast<unsigned int>(mPixels.total() * mPixels.elemSize()))
    {
        if (mPixels.total() != 0)
            std::memcpy(m_block.Data(), mPixels.data, mPixels.total() * mPixels.elemSize());
        IQmSurface::SQmSurfaceDesc sDesc;
        sDesc.nFrameWidth = mPixels.cols;
        sDesc.nFrameHeight = mPixels.rows;
        sDesc.eSurfaceFormat = eFormat;
        sDesc.sOriPos = sOrigin;
        CQmSurface::CreateInstance(&m_block, sDesc, &m_pSurface);
    }
    ~CCountedSurface() { QmSafeRelease(&m_pSurface); }
    CCountedSurface(const CCountedSurface&) = delete;
    CCountedSurface& operator=(const CCountedSurface&) = delete;

    IQmSurface* Get() const { return m_pSurface; }
    int Locks() const { return m_block.m_nLockCalls.load(); }
    bool Balanced() const { return m_block.m_nLockCalls.load() == m_block.m_nUnLockCalls.load(); }

private:
    CountingMemBlock m_block;
    IQmSurface* m_pSurface = nullptr;
};
