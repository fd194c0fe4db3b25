/*
 * Holds one cv::Mat, filled from a file, encoded bytes, another matrix, a surface or a pixel
 * description. Each CreateInstance checks its arguments and has the matching _Init or LoadImage
 * fill the new object as part of handing it out. Some sources are copied and others shared, which
 * decides how long the caller has to keep the pixels.
 */
#include "CQmMatImage.h"

#include <new>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "IQmSurface.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmPixelMatrix.h"
#include "imaging/QmSurfaceLock.h"
#include "kernel/QmHandOut.h"

// A constructor cannot answer a failed allocation, so the pointer may stay null and the methods
// that use the matrix test it first.
CQmMatImage::CQmMatImage() : m_pMatrix(new (std::nothrow) cv::Mat()) {}

CQmMatImage::~CQmMatImage() = default;

bool CQmMatImage::CreateInstance(const char* pPath, IQmImage** ppImage)
{
    if (ppImage == nullptr || pPath == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmMatImage(), ppImage, keFailedOut_Clear,
                     [&](CQmMatImage& sObject) { return sObject.LoadImage(pPath); });
}

bool CQmMatImage::CreateInstance(cv::Mat* pMatrix, bool bClone, IQmImage** ppImage)
{
    if (ppImage == nullptr || pMatrix == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmMatImage(), ppImage, keFailedOut_Clear,
                     [&](CQmMatImage& sObject) { return sObject._Init(pMatrix, bClone); });
}

bool CQmMatImage::CreateInstance(unsigned char* pBuffer, unsigned int nLength, IQmImage** ppImage)
{
    if (ppImage == nullptr || pBuffer == nullptr || nLength == 0)
        return false;
    return QmHandOut(new (std::nothrow) CQmMatImage(), ppImage, keFailedOut_Clear,
                     [&](CQmMatImage& sObject) { return sObject._Init(pBuffer, nLength); });
}

bool CQmMatImage::CreateInstance(IQmSurface* pSurface, IQmImage** ppImage)
{
    if (ppImage == nullptr || pSurface == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmMatImage(), ppImage, keFailedOut_Clear,
                     [&](CQmMatImage& sObject) { return sObject._Init(pSurface); });
}

bool CQmMatImage::CreateInstance(SQmKPImageData* pData, IQmImage** ppImage)
{
    if (ppImage == nullptr || pData == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmMatImage(), ppImage, keFailedOut_Clear,
                     [&](CQmMatImage& sObject) { return sObject._Init(pData); });
}

bool CQmMatImage::_Init(cv::Mat* pMatrix, bool bClone)
{
    if (!bClone) {
        // Ownership of the cv::Mat object passes to this image, so it must come from new and the
        // caller must not delete it. The matrix made by the constructor is dropped.
        m_pMatrix.reset(pMatrix);
        return true;
    }
    // clone copies the pixels; a plain assignment would share them with the caller's matrix, and
    // drawing on one would show in the other.
    return m_pMatrix != nullptr && QmOpenCVCall([&] { *m_pMatrix = pMatrix->clone(); });
}

bool CQmMatImage::_Init(unsigned char* pBuffer, unsigned int nLength)
{
    // Bytes that do not decode leave the matrix empty, which is refused.
    return m_pMatrix != nullptr && QmOpenCVCall([&] {
               // Decoding reads from this copy and produces pixels of its own, so the caller may
               // free pBuffer after the call.
               const std::vector<unsigned char> vBytes(pBuffer, pBuffer + nLength);
               *m_pMatrix = cv::imdecode(vBytes, cv::IMREAD_COLOR);
           }) &&
           !m_pMatrix->empty();
}

bool CQmMatImage::_Init(IQmSurface* pSurface)
{
    if (m_pMatrix == nullptr)
        return false;
    // The lock is held only while the header is made: the pixels' address is
    // fixed for as long as the surface keeps its block.
    const CQmSurfaceLock lock(pSurface);
    // The lock is tested before Get is used. The matrix refers to the surface's pixels rather than
    // to a copy, so the surface has to keep its block while the image is in use.
    return lock.IsLocked() && QmWrapLockedSurface(lock.Get(), *m_pMatrix);
}

bool CQmMatImage::_Init(SQmKPImageData* pData)
{
    // Here 0 means success, the reverse of the bool answers around it.
    return m_pMatrix != nullptr && _KPImage2Mat(pData, *m_pMatrix) == 0;
}

bool CQmMatImage::LoadImage(const char* pPath)
{
    if (pPath == nullptr || m_pMatrix == nullptr)
        return false;
    // imread reports a missing or undecodable file by an empty matrix rather than an exception,
    // hence the second test. These flags leave the EXIF orientation in force, so a tagged picture
    // comes in turned, unlike in CQmIplImage.
    return QmOpenCVCall([&] { *m_pMatrix = cv::imread(pPath, cv::IMREAD_COLOR); }) && !m_pMatrix->empty();
}

bool CQmMatImage::SaveImage(const char* pPath)
{
    if (pPath == nullptr || m_pMatrix == nullptr)
        return false;
    bool bWritten = false;
    // The picture format follows from the extension of pPath. An exception and a plain false from
    // imwrite both end as false.
    return QmOpenCVCall([&] { bWritten = cv::imwrite(pPath, *m_pMatrix); }) && bWritten;
}

const void* CQmMatImage::GetBuffer(unsigned int* pnSize)
{
    // A missing matrix and one without pixels are treated alike: the answer is null and the size,
    // when asked for, is set to 0.
    const bool bEmpty = m_pMatrix == nullptr || m_pMatrix->empty();
    if (pnSize != nullptr)
        *pnSize = bEmpty ? 0 : static_cast<unsigned int>(m_pMatrix->total());
    return bEmpty ? nullptr : m_pMatrix->data;
}

bool CQmMatImage::GetImageInfo(SQmImageInfo&)
{
    return false;
}

bool CQmMatImage::GetImageCore(void** ppCore, EQmImageCoreType* peType)
{
    // True says that a matrix object exists, not that it has pixels. The pointer is borrowed: the
    // image still owns the matrix, and each output may be null when it is not wanted.
    if (m_pMatrix == nullptr)
        return false;
    if (ppCore != nullptr)
        *ppCore = m_pMatrix.get();
    if (peType != nullptr)
        *peType = keImageCoreType_Mat;
    return true;
}
