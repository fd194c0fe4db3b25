/*
 * Lays cv::Mat headers over locked surfaces and image records. _MatrixShape alone decides whether
 * a format and size has a matrix, and with how many rows and channels. The wrappers pass that
 * shape to QmWrapPixels, and QmStillWraps derives it again to compare with a matrix.
 */
#include "imaging/QmPictureMatrix.h"

#include <climits>

#include "QmImageUtils.h"
#include "imaging/QmPixelMatrix.h"

namespace {

struct SQmMatrixShape
{
    int64_t nRows = 0;
    int nChannels = 0;
};

bool _MatrixShape(EQmKPImageType eFormat, int64_t nWidth, int64_t nHeight, SQmMatrixShape& sShape)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > INT_MAX || nHeight > INT_MAX)
        return false;
    switch (eFormat) {
    case keImageType_YUV420:
        if (nWidth % 2 != 0 || nHeight % 2 != 0)
            return false;
        // The U and V samples follow the Y plane in the same single channel: 640x480 gives 720
        // rows of 640 bytes.
        sShape = {nHeight * 3 / 2, 1};
        break;
    case keImageType_YUYV:
        if (nWidth % 2 != 0)
            return false;
        sShape = {nHeight, 2};
        break;
    default:
        sShape = {nHeight, QmImageUtils::GetChannelCount(eFormat)};
        break;
    }
    // Zero channels means the format has no matrix. The row test catches YUV420 heights that fit
    // an int until multiplied by 3/2.
    return sShape.nChannels != 0 && sShape.nRows <= INT_MAX;
}

bool _Wrap(unsigned char* pData, uint64_t nBytes, EQmKPImageType eFormat, int64_t nWidth, int64_t nHeight,
           cv::Mat& mOut)
{
    SQmMatrixShape sShape;
    return _MatrixShape(eFormat, nWidth, nHeight, sShape) &&
           QmWrapPixels(pData, nBytes, nWidth, sShape.nRows, sShape.nChannels, CV_8U, mOut);
}

} // namespace

bool QmHasPictureMatrix(EQmKPImageType eFormat, int64_t nWidth, int64_t nHeight)
{
    SQmMatrixShape sShape;
    return _MatrixShape(eFormat, nWidth, nHeight, sShape);
}

bool QmWrapPicture(const IQmSurface::SQmLockSurface& sLock, cv::Mat& mOut)
{
    return _Wrap(sLock.pData, sLock.nDataSize, sLock.eSurfaceFormat, sLock.nFrameWidth, sLock.nFrameHeight, mOut);
}

bool QmWrapPicture(const SQmKPImageData& sData, cv::Mat& mOut)
{
    return _Wrap(sData.pData, sData.nDataSize, sData.eImageType, sData.nWidth, sData.nHeight, mOut);
}

bool QmStillWraps(const IQmSurface::SQmLockSurface& sLock, const cv::Mat& m)
{
    SQmMatrixShape sShape;
    // The address alone is not enough: a header can start at the same byte with another size or
    // type.
    return m.data == sLock.pData && _MatrixShape(sLock.eSurfaceFormat, sLock.nFrameWidth, sLock.nFrameHeight, sShape) &&
           m.rows == sShape.nRows && m.cols == sLock.nFrameWidth && m.type() == CV_MAKETYPE(CV_8U, sShape.nChannels);
}
