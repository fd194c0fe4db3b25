// Image files: records, surfaces and encoded bytes written to JPEG, PNG, BMP
// and PGM files, and files or encoded bytes read back into surfaces.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "IQmSurface.h"
#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "QmImageUtils.h"
#include "QmLogUtils.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmPixelMatrix.h"
#include "imaging/QmSurfaceLock.h"

namespace {

const char* const c_aszRecordExtensions[] = {".jpg", ".png", ".bmp", ".pgm"};
// The formats among those that store 16-bit samples as they are.
const char* const c_aszSixteenBitExtensions[] = {".png", ".pgm"};

// The last four characters in lower case; empty for shorter names.
std::string _Extension(const char* pPath)
{
    const size_t nLength = std::strlen(pPath);
    if (nLength < 4)
        return std::string();
    std::string strExt(pPath + nLength - 4);
    std::transform(strExt.begin(), strExt.end(), strExt.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return strExt;
}

template <size_t N>
bool _IsOneOf(const std::string& strExt, const char* const (&aszList)[N])
{
    return std::any_of(std::begin(aszList), std::end(aszList), [&](const char* pExt) { return strExt == pExt; });
}

// Whether OpenCV has a writer for the name, asked before anything is locked
// or decoded, so that an unknown extension costs nothing and throws nothing.
bool _HasWriter(const char* pPath)
{
    bool bHas = false;
    return QmOpenCVCall([&] { bHas = cv::haveImageWriter(pPath); }) && bHas;
}

bool _Write(const char* pPath, const cv::Mat& mPicture)
{
    bool bWritten = false;
    return QmOpenCVCall([&] { bWritten = cv::imwrite(pPath, mPicture); }) && bWritten;
}

// Files hold colour in B, G, R order: an RGB record is written from a
// converted copy, every other one straight from its pixels.
bool _InFileOrder(const cv::Mat& mPixels, EQmKPImageType eType, cv::Mat& mOut)
{
    if (eType != keImageType_RGB) {
        mOut = mPixels;
        return true;
    }
    return QmOpenCVCall([&] { cv::cvtColor(mPixels, mOut, cv::COLOR_RGB2BGR); });
}

cv::Mat _Decode(const unsigned char* pBuffer, unsigned int nLength)
{
    cv::Mat mPicture;
    QmOpenCVCall([&] {
        const std::vector<unsigned char> vBytes(pBuffer, pBuffer + nLength);
        mPicture = cv::imdecode(vBytes, cv::IMREAD_COLOR);
    });
    return mPicture;
}

// A new surface of the picture's size (from the pool, or a custom one without
// a pool) holding a copy of its pixels. 0, the pool's code, or keErrUnknown.
int _SurfaceFromPicture(const cv::Mat& mPicture, EQmKPImageType eFormat, const SQmKP2DPoint& sOrigin,
                        IQmSurfacePool* pPool, IQmSurface** ppSurface)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = mPicture.cols;
    sDesc.nFrameHeight = mPicture.rows;
    sDesc.eSurfaceFormat = eFormat;
    sDesc.sOriPos = sOrigin;
    IQmSurface* pSurface = nullptr;
    if (pPool != nullptr) {
        const int nResult = pPool->QuerySurface(sDesc, &pSurface);
        if (nResult != keErrSuccess)
            return nResult;
    } else if (!QmCreateCustomSurface(sDesc, &pSurface)) {
        return keErrUnknown;
    }
    bool bCopied = false;
    {
        const CQmSurfaceLock lock(pSurface);
        cv::Mat mTarget;
        // A target of the picture's size and type is written in place, never
        // reallocated; a surface that does not hold the picture is refused.
        bCopied = lock.IsLocked() && QmWrapLockedSurface(lock.Get(), mTarget) && mTarget.size == mPicture.size &&
                  mTarget.type() == mPicture.type() && QmOpenCVCall([&] { mPicture.copyTo(mTarget); });
    }
    if (!bCopied) {
        pSurface->Release();
        return keErrUnknown;
    }
    *ppSurface = pSurface;
    return keErrSuccess;
}

// Places the picture at sOrigin on a black canvas; false when it does not lie
// inside the canvas.
bool _OnCanvas(const cv::Mat& mPicture, const SQmKP2DPoint& sOrigin, const SQmVideoResolution& sCanvas, cv::Mat& mOut)
{
    if (sOrigin.x < 0 || sOrigin.y < 0 || sCanvas.nWidth > INT_MAX || sCanvas.nHeight > INT_MAX ||
        static_cast<int64_t>(sOrigin.x) + mPicture.cols > sCanvas.nWidth ||
        static_cast<int64_t>(sOrigin.y) + mPicture.rows > sCanvas.nHeight)
        return false;
    return QmOpenCVCall([&] {
        mOut = cv::Mat::zeros(static_cast<int>(sCanvas.nHeight), static_cast<int>(sCanvas.nWidth), mPicture.type());
        mPicture.copyTo(mOut(cv::Rect(sOrigin.x, sOrigin.y, mPicture.cols, mPicture.rows)));
    });
}

} // namespace

int QmImageUtils::SaveImage(const char* pPath, const SQmKPImageData* pData)
{
    if (pPath == nullptr || pData == nullptr) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "File Name Is Null Or Image Data Is Null");
        return keErrInvalidFileParam;
    }
    if (std::strlen(pPath) <= 3) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "File Name Length Is Invalid");
        return keErrInvalidFileParam;
    }
    if (!_IsOneOf(_Extension(pPath), c_aszRecordExtensions)) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "UnSupport This Ext");
        return keErrUnsupportedImageCompress;
    }
    const int nChannels =
        pData->eImageType == keImageType_Custom ? pData->byChannels : GetChannelCount(pData->eImageType);
    if (nChannels == 0) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "UnSupport This Format");
        return keErrUnsupportedImageCompress;
    }
    if (pData->byChannels != nChannels) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "Channels & ImageType Not Match");
        return keErrUnsupportedImageCompress;
    }
    if (pData->byBitDepth != 8 && pData->byBitDepth != 16) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "UnSupport This Depth");
        return keErrUnsupportedImageCompress;
    }
    cv::Mat mPixels;
    if (!QmWrapImageData(*pData, nChannels, pData->byBitDepth == 16 ? CV_16U : CV_8U, mPixels)) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "Image Data Size Is Invalid");
        return keErrInvalidFileParam;
    }
    cv::Mat mFile;
    if (!_InFileOrder(mPixels, pData->eImageType, mFile) || !_Write(pPath, mFile)) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "Compress %s Failed", pPath);
        return keErrSaveImage;
    }
    return keErrSuccess;
}

int QmImageUtils::SaveScaleImage(const char* pPath, SQmKPImageData* pData, SQmVideoResolution* pSize)
{
    if (pPath == nullptr || pData == nullptr || pSize == nullptr || std::strlen(pPath) <= 3)
        return keErrInvalidFileParam;
    const std::string strExt = _Extension(pPath);
    if (!_IsOneOf(strExt, c_aszRecordExtensions))
        return keErrUnsupportedImageCompress;
    const int nChannels = GetChannelCount(pData->eImageType);
    if (nChannels == 0)
        return keErrUnsupportedImageCompress;
    // Records that leave the depth unset have always been taken as 8-bit.
    const bool bSixteenBit = pData->byBitDepth == 16;
    if (bSixteenBit && !_IsOneOf(strExt, c_aszSixteenBitExtensions))
        return keErrUnknown;
    cv::Mat mPixels;
    if (pSize->nWidth == 0 || pSize->nHeight == 0 || pSize->nWidth > INT_MAX || pSize->nHeight > INT_MAX ||
        !QmWrapImageData(*pData, nChannels, bSixteenBit ? CV_16U : CV_8U, mPixels))
        return keErrInvalidFileParam;
    cv::Mat mFile;
    if (!_InFileOrder(mPixels, pData->eImageType, mFile))
        return keErrSaveImage;
    const cv::Size sTarget(static_cast<int>(pSize->nWidth), static_cast<int>(pSize->nHeight));
    if (sTarget != mFile.size()) {
        cv::Mat mScaled;
        if (!QmOpenCVCall([&] { cv::resize(mFile, mScaled, sTarget, 0, 0, cv::INTER_LINEAR); }))
            return keErrSaveImage;
        mFile = mScaled;
    }
    return _Write(pPath, mFile) ? keErrSuccess : keErrSaveImage;
}

int QmImageUtils::SaveImage(const char* pPath, IQmSurface* pSurface, SQmVideoResolution* pCanvas)
{
    if (pPath == nullptr || pSurface == nullptr)
        return keErrInvalidParam_2;
    if (!_HasWriter(pPath))
        return keErrUnsupportedImageCompress;
    const SQmKP2DPoint sOrigin = pSurface->GetOriPos();
    const CQmSurfaceLock lock(pSurface);
    cv::Mat mPixels;
    // A failed lock reports format 0, which has no channels either.
    if (GetChannelCount(lock.Get().eSurfaceFormat) == 0 || !QmWrapLockedSurface(lock.Get(), mPixels))
        return keErrSaveImage;
    const bool bPlace = pCanvas != nullptr &&
                        (static_cast<int64_t>(pCanvas->nWidth) != mPixels.cols ||
                         static_cast<int64_t>(pCanvas->nHeight) != mPixels.rows || sOrigin.x != 0 || sOrigin.y != 0);
    if (!bPlace)
        return _Write(pPath, mPixels) ? keErrSuccess : keErrCompressImage;
    cv::Mat mCanvas;
    if (!_OnCanvas(mPixels, sOrigin, *pCanvas, mCanvas))
        return keErrFillImage;
    return _Write(pPath, mCanvas) ? keErrSuccess : keErrCompressImage;
}

int QmImageUtils::SaveImage(const char* pPath, unsigned char* pBuffer, unsigned int nLength)
{
    if (pBuffer == nullptr || pPath == nullptr || nLength == 0)
        return keErrInvalidFileParam;
    if (!_HasWriter(pPath))
        return keErrUnsupportedImageCompress;
    const cv::Mat mPicture = _Decode(pBuffer, nLength);
    return !mPicture.empty() && _Write(pPath, mPicture) ? keErrSuccess : keErrSaveImage;
}

int QmImageUtils::LoadImage(const char* pPath, IQmSurfacePool* pPool, IQmSurface** ppSurface)
{
    if (ppSurface == nullptr || pPath == nullptr)
        return keErrUnknown;
    cv::Mat mPicture;
    if (!QmOpenCVCall([&] { mPicture = cv::imread(pPath, cv::IMREAD_UNCHANGED); }) || mPicture.empty())
        return keErrUnknown;
    // Surfaces hold 8-bit samples: a 16-bit file is refused rather than cut.
    if (mPicture.depth() != CV_8U || (mPicture.channels() != 1 && mPicture.channels() != 3))
        return keErrImageChannel;
    const EQmKPImageType eFormat = mPicture.channels() == 1 ? keImageType_Gray : keImageType_BGR;
    return _SurfaceFromPicture(mPicture, eFormat, SQmKP2DPoint{0, 0}, pPool, ppSurface);
}

bool QmImageUtils::CompressData2Surface(unsigned char* pBuffer, unsigned int nLength, const SQmKP2DPoint& sOrigin,
                                        IQmSurfacePool* pPool, IQmSurface** ppSurface)
{
    if (pBuffer == nullptr || nLength == 0 || ppSurface == nullptr)
        return false;
    const cv::Mat mPicture = _Decode(pBuffer, nLength);
    return !mPicture.empty() &&
           _SurfaceFromPicture(mPicture, keImageType_BGR, sOrigin, pPool, ppSurface) == keErrSuccess;
}
