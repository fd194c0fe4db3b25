#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "QmImageUtils.h"
#include "QmMatrixUtils.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmSurfaceLock.h"
#include "kernel/QmUniqueRef.h"

namespace {

// The map planes and the ROI window the remap works on.
struct SQmRoiPlanes
{
    IQmMapData::SQmMapData sX;
    IQmMapData::SQmMapData sY;
    SQmKPROIRect sRoi;

    int Width() const { return sRoi.nRight - sRoi.nLeft; }
    int Height() const { return sRoi.nBottom - sRoi.nTop; }
    // Both planes are addressed with the x plane's width.
    long long Index(int j, int i) const { return (static_cast<long long>(sRoi.nTop) + i) * sX.nWidth + sRoi.nLeft + j; }
    cv::Mat Window(const IQmMapData::SQmMapData& sPlane) const
    {
        return cv::Mat(Height(), Width(), CV_32FC1, sPlane.pData + Index(0, 0), sX.nWidth * sizeof(float));
    }
};

// A non-empty ROI inside a pair of planes of one size.
bool _IsInsidePlanes(const SQmRoiPlanes& sPlanes)
{
    const SQmKPROIRect& sRoi = sPlanes.sRoi;
    return sPlanes.sX.pData != nullptr && sPlanes.sY.pData != nullptr && sPlanes.sY.nWidth == sPlanes.sX.nWidth &&
           sPlanes.sY.nHeight == sPlanes.sX.nHeight && sRoi.nLeft >= 0 && sRoi.nTop >= 0 && sRoi.nLeft < sRoi.nRight &&
           sRoi.nTop < sRoi.nBottom && sRoi.nRight <= sPlanes.sX.nWidth && sRoi.nBottom <= sPlanes.sX.nHeight;
}

// The locked pixels as an 8-bit matrix of nChannels, when the lock holds them.
bool _WrapLocked(const CQmSurfaceLock& sLock, int nChannels, cv::Mat& mImage)
{
    if (!sLock.IsLocked())
        return false;
    const IQmSurface::SQmLockSurface& sPixels = sLock.Get();
    if (sPixels.pData == nullptr || sPixels.nFrameWidth <= 0 || sPixels.nFrameHeight <= 0 ||
        static_cast<unsigned long long>(sPixels.nFrameWidth) * sPixels.nFrameHeight * nChannels > sPixels.nDataSize)
        return false;
    mImage = cv::Mat(sPixels.nFrameHeight, sPixels.nFrameWidth, CV_8UC(nChannels), sPixels.pData);
    return true;
}

// The frame both operations share: the source locked and wrapped, a surface
// of the ROI's size from the pool, locked and wrapped, fnWork(source, result,
// planes) run on them; the result is handed out only when all of it worked.
template <typename TWork>
void _RunOnRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& sRoi, IQmMapData* pIMap,
               IQmSurfacePool* pIPool, IQmSurface** ppOut, bool bSourceIsRoi, TWork&& fnWork)
{
    if (pSource == nullptr || pIMap == nullptr || pIPool == nullptr || ppOut == nullptr)
        return;
    SQmRoiPlanes sPlanes{{}, {}, sRoi};
    pIMap->QueryMapData(bySelector, sPlanes.sX, sPlanes.sY);
    if (!_IsInsidePlanes(sPlanes))
        return;
    IQmSurface::SQmSurfaceDesc sDesc;
    pSource->GetSurfaceDesc(sDesc);
    const int nChannels = QmImageUtils::GetChannelCount(sDesc.eSurfaceFormat);
    if (nChannels == 0)
        return;

    QmUniqueRef<IQmSurface> pResult;
    const bool bDone = QmOpenCVCall([&] {
        CQmSurfaceLock sSourceLock(pSource);
        cv::Mat mSource;
        if (!_WrapLocked(sSourceLock, nChannels, mSource) ||
            (bSourceIsRoi && (mSource.cols != sPlanes.Width() || mSource.rows != sPlanes.Height())))
            return;
        IQmSurface::SQmSurfaceDesc sResultDesc = sDesc;
        sResultDesc.sOriPos = {sRoi.nLeft, sRoi.nTop};
        sResultDesc.nFrameWidth = sPlanes.Width();
        sResultDesc.nFrameHeight = sPlanes.Height();
        QmUniqueRef<IQmSurface> pSurface;
        if (pIPool->QuerySurface(sResultDesc, pSurface.Put()) != 0 || !pSurface)
            return;
        {
            CQmSurfaceLock sResultLock(pSurface.Get());
            cv::Mat mResult;
            if (!_WrapLocked(sResultLock, nChannels, mResult) || mResult.cols != sPlanes.Width() ||
                mResult.rows != sPlanes.Height())
                return;
            const uchar* pResultData = mResult.data;
            fnWork(mSource, mResult, sPlanes);
            // The work writes into the surface's own pixels, never a copy.
            if (mResult.data != pResultData)
                return;
        }
        pResult = std::move(pSurface);
    });
    if (bDone && pResult)
        *ppOut = pResult.Detach();
}

// Every value of 0 (channel by channel) replaced by the 5 x 5 median of its
// neighbourhood.
cv::Mat ImagePaddingHole(const cv::Mat& mImage)
{
    cv::Mat mMedian;
    cv::medianBlur(mImage, mMedian, 5);
    cv::Mat mHoles;
    cv::compare(mImage, cv::Mat::zeros(mImage.size(), mImage.type()), mHoles, cv::CMP_EQ);
    cv::Mat mFilled = mImage.clone();
    mMedian.copyTo(mFilled, mHoles);
    return mFilled;
}

// Each source pixel goes to the floor of the position the planes give for
// its place in the ROI window, when that lies inside the planes (short of
// their last row and column) and inside the result; later pixels win.
void _ScatterRoi(const cv::Mat& mSource, cv::Mat& mResult, const SQmRoiPlanes& sPlanes)
{
    const size_t nPixelSize = mSource.elemSize();
    const double dXLimit = sPlanes.sX.nWidth - 1.0;
    const double dYLimit = sPlanes.sX.nHeight - 1.0;
    for (int i = 0; i < sPlanes.Height(); ++i) {
        for (int j = 0; j < sPlanes.Width(); ++j) {
            const long long nIndex = sPlanes.Index(j, i);
            // Tested as floats, so that NaN and far positions fail before any conversion.
            const double dX = std::floor(sPlanes.sX.pData[nIndex]);
            const double dY = std::floor(sPlanes.sY.pData[nIndex]);
            if (!(dX >= 0.0 && dX < dXLimit && dY >= 0.0 && dY < dYLimit && dX < mResult.cols && dY < mResult.rows))
                continue;
            std::memcpy(mResult.ptr(static_cast<int>(dY)) + static_cast<size_t>(dX) * nPixelSize,
                        mSource.ptr(i) + j * nPixelSize, nPixelSize);
        }
    }
}

} // namespace

void QmMatrixUtils::MapImageRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& /*sRoiA*/,
                                const SQmKPROIRect& sRoi, IQmMapData* pIMap, IQmSurfacePool* pIPool, IQmSurface** ppOut)
{
    _RunOnRoi(bySelector, pSource, sRoi, pIMap, pIPool, ppOut, false,
              [](const cv::Mat& mSource, cv::Mat& mResult, const SQmRoiPlanes& sPlanes) {
                  cv::remap(mSource, mResult, sPlanes.Window(sPlanes.sX), sPlanes.Window(sPlanes.sY), cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar::all(0));
              });
}

void QmMatrixUtils::ReMapImageRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& /*sRoiA*/,
                                  const SQmKPROIRect& sRoi, IQmMapData* pIMap, IQmSurfacePool* pIPool,
                                  IQmSurface** ppOut)
{
    _RunOnRoi(bySelector, pSource, sRoi, pIMap, pIPool, ppOut, true,
              [](const cv::Mat& mSource, cv::Mat& mResult, const SQmRoiPlanes& sPlanes) {
                  mResult.setTo(cv::Scalar::all(0));
                  if (mSource.type() == CV_8UC1 || mSource.type() == CV_8UC3)
                      _ScatterRoi(mSource, mResult, sPlanes);
                  ImagePaddingHole(mResult).copyTo(mResult);
              });
}
