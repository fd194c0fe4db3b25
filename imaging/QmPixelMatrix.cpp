/*
 * All the wrappers end in QmWrapPixels, which compares the size with the buffer before it builds a
 * matrix header over the caller's memory. The others feed it the size and data of a record or a
 * locked surface. The matrix doesn't own the pixels, so they must outlive it.
 */
#include "imaging/QmPixelMatrix.h"

#include <climits>

#include "QmErrorCodes.h"
#include "QmImageUtils.h"

bool QmWrapPixels(unsigned char* pData, uint64_t nBytes, int64_t nWidth, int64_t nHeight, int nChannels, int nDepth,
                  cv::Mat& out)
{
    // The INT_MAX limits keep the casts to cv::Mat's int sides below from losing bits.
    if (pData == nullptr || nWidth <= 0 || nHeight <= 0 || nWidth > INT_MAX || nHeight > INT_MAX || nChannels <= 0 ||
        nChannels > CV_CN_MAX || (nDepth != CV_8U && nDepth != CV_16U))
        return false;
    const uint64_t nSampleBytes = nDepth == CV_16U ? 2 : 1;
    // Both sides are below 2^31, so the pixel count fits; the rest may not.
    uint64_t nNeeded = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nHeight);
    // 640 x 480 with 3 channels of 16 bits needs 307200 x 6 = 1843200 bytes. Without the overflow
    // test, a wrapped product could look small enough to pass.
    if (__builtin_mul_overflow(nNeeded, static_cast<uint64_t>(nChannels) * nSampleBytes, &nNeeded) || nNeeded > nBytes)
        return false;
    out = cv::Mat(static_cast<int>(nHeight), static_cast<int>(nWidth), CV_MAKETYPE(nDepth, nChannels), pData);
    return true;
}

bool QmWrapImageData(const SQmKPImageData& sData, int nChannels, int nDepth, cv::Mat& out)
{
    return QmWrapPixels(sData.pData, sData.nDataSize, sData.nWidth, sData.nHeight, nChannels, nDepth, out);
}

bool QmWrapLockedSurface(const IQmSurface::SQmLockSurface& sLock, cv::Mat& out)
{
    return QmWrapPixels(sLock.pData, sLock.nDataSize, sLock.nFrameWidth, sLock.nFrameHeight,
                        QmImageUtils::GetChannelCount(sLock.eSurfaceFormat), CV_8U, out);
}

int _KPImage2Mat(SQmKPImageData* pData, cv::Mat& out)
{
    if (pData == nullptr)
        return keErrUnsupportedImageCompress;
    const int nChannels = QmImageUtils::GetChannelCount(pData->eImageType);
    return nChannels != 0 && QmWrapImageData(*pData, nChannels, CV_8U, out) ? keErrSuccess
                                                                            : keErrUnsupportedImageCompress;
}
