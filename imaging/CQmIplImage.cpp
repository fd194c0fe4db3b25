/*
 * Holds one legacy IplImage, which the object owns whether it was loaded, cloned or taken over.
 * New images go in through _Reset, which frees the one before, and loading or cloning finishes in
 * a local first, so a failure leaves the held image as it was. The buffer and core pointers given
 * out stay the object's property and end with the held image.
 */
#include "CQmIplImage.h"

#include <new>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include "imaging/QmOpenCVCall.h"
#include "kernel/QmHandOut.h"

CQmIplImage::~CQmIplImage()
{
    _Reset(nullptr);
}

bool CQmIplImage::CreateInstance(const char* pPath, IQmImage** ppImage)
{
    if (ppImage == nullptr || pPath == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmIplImage(), ppImage, keFailedOut_Clear,
                     [&](CQmIplImage& sObject) { return sObject.LoadImage(pPath); });
}

bool CQmIplImage::CreateInstance(IplImage* pImage, bool bClone, IQmImage** ppImage)
{
    if (ppImage == nullptr || pImage == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmIplImage(), ppImage, keFailedOut_Clear,
                     [&](CQmIplImage& sObject) { return sObject._Init(pImage, bClone); });
}

bool CQmIplImage::_Init(IplImage* pImage, bool bClone)
{
    // Without a clone the object takes the image over: it will be freed with cvReleaseImage, so
    // the caller must not free it too.
    if (!bClone) {
        _Reset(pImage);
        return true;
    }
    IplImage* pCopy = nullptr;
    if (!QmOpenCVCall([&] { pCopy = cvCloneImage(pImage); }) || pCopy == nullptr)
        return false;
    _Reset(pCopy);
    return true;
}

void CQmIplImage::_Reset(IplImage* pImage)
{
    // pImage must not be the image already held, as that one is freed here before the new pointer
    // is stored.
    if (m_pImage != nullptr)
        cvReleaseImage(&m_pImage);
    m_pImage = pImage;
}

bool CQmIplImage::LoadImage(const char* pPath)
{
    if (pPath == nullptr)
        return false;
    IplImage* pLoaded = nullptr;
    const bool bDone = QmOpenCVCall([&] {
        // As the legacy loader did, the pixels as stored: an EXIF orientation
        // tag does not turn them.
        const cv::Mat mPicture = cv::imread(pPath, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        // imread reports an unreadable file by an empty matrix; pLoaded then stays null and the
        // load is refused below.
        if (mPicture.empty())
            return;
        // A legacy image of its own, so that rows keep the legacy 4-byte padding.
        pLoaded = cvCreateImage(cvSize(mPicture.cols, mPicture.rows), IPL_DEPTH_8U, 3);
        // A header over pLoaded's own pixels. Size and type match the picture, so copyTo writes
        // into them instead of allocating a new block.
        cv::Mat mTarget = cv::cvarrToMat(pLoaded);
        mPicture.copyTo(mTarget);
    });
    // A copy that fails after cvCreateImage leaves an image nobody owns yet, so it is freed here.
    if (!bDone || pLoaded == nullptr) {
        if (pLoaded != nullptr)
            cvReleaseImage(&pLoaded);
        return false;
    }
    _Reset(pLoaded);
    return true;
}

bool CQmIplImage::SaveImage(const char* pPath)
{
    if (pPath == nullptr || m_pImage == nullptr)
        return false;
    bool bWritten = false;
    return QmOpenCVCall([&] {
               cv::Mat mPicture = cv::cvarrToMat(m_pImage);
               // The rows of a bottom-left image run upwards; files hold them
               // top down, as the legacy writer stored them.
               if (m_pImage->origin == IPL_ORIGIN_BL) {
                   // The flip goes into a matrix of its own: mPicture shares the held image's
                   // pixels, which saving must not turn.
                   cv::Mat mUpright;
                   cv::flip(mPicture, mUpright, 0);
                   mPicture = mUpright;
               }
               // imwrite can answer false without an exception, so both results count.
               bWritten = cv::imwrite(pPath, mPicture);
           }) &&
           bWritten;
}

const void* CQmIplImage::GetBuffer(unsigned int* pnSize)
{
    if (m_pImage == nullptr)
        return nullptr;
    // Row padding is included: 4 rows of 5 three-byte pixels take 4 * 16 = 64 bytes, not 60.
    if (pnSize != nullptr)
        *pnSize = static_cast<unsigned int>(m_pImage->imageSize);
    return m_pImage->imageData;
}

bool CQmIplImage::GetImageInfo(SQmImageInfo& sInfo)
{
    if (m_pImage == nullptr)
        return false;
    sInfo.nWidth = static_cast<unsigned int>(m_pImage->width);
    sInfo.nHeight = static_cast<unsigned int>(m_pImage->height);
    // Bits per channel, not per pixel: 8 for a loaded picture, though its pixels have three
    // channels.
    sInfo.nDepth = static_cast<unsigned int>(m_pImage->depth);
    // Bytes from one row to the next, padding included; step by this and not by the width.
    sInfo.nPitch = static_cast<unsigned int>(m_pImage->widthStep);
    return true;
}

bool CQmIplImage::GetImageCore(void** ppCore, EQmImageCoreType* peType)
{
    if (m_pImage == nullptr)
        return false;
    if (ppCore != nullptr)
        *ppCore = m_pImage;
    if (peType != nullptr)
        *peType = keImageCoreType_IplImage;
    return true;
}
