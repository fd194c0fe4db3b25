// Surface geometry of QmImageUtils: canvas, scale, clip and rotation.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "IQmSurfacePool.h"
#include "QmImageUtils.h"
#include "QmLogUtils.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmSurfaceRender.h"

namespace {

constexpr char c_szSizeInvalid[] = "Device Surface Size Invalid";
constexpr char c_szPositionInvalid[] = "Source Surface ROI Pos Error";
constexpr char c_szChannelsInvalid[] = "Surface Channel Count Invalid";
// Scale factors this close to 1 keep the source as it is.
constexpr float c_fUnitScaleTolerance = 1e-6f;

int _Refuse(const char* pszText, int nCode)
{
    QmLogUtils::PrintLog(keLogLevel_Failure, "%s", pszText);
    return nCode;
}

int _HandOutItself(IQmSurface* pSource, IQmSurface** ppOut)
{
    QmHandOutSource(pSource, ppOut);
    return keErrSuccess;
}

// Keeps the source locked for the whole operation and runs fnBody(matrix over
// its picture, format). Only formats with a channel count have a geometry
// here, and the memory must hold the picture.
template <typename TBody>
int _OnLockedSource(IQmSurface* pSource, TBody&& fnBody)
{
    CQmSurfaceLock source(pSource);
    if (!source.IsLocked())
        return keErrUnknown;
    const EQmKPImageType eFormat = source.Get().eSurfaceFormat;
    if (QmImageUtils::GetChannelCount(eFormat) == 0)
        return _Refuse(c_szChannelsInvalid, keErrDeviceNotSupport);
    cv::Mat mSource;
    if (!QmWrapPicture(source.Get(), mSource))
        return keErrInvalidParam_2;
    return std::forward<TBody>(fnBody)(mSource, eFormat);
}

// nValue / fScale in single precision, rounded half away from zero; false
// when the result does not fit an int.
bool _DivideRounded(int nValue, float fScale, int& nOut)
{
    const float fQuotient = static_cast<float>(nValue) / fScale;
    const float fRounded = fQuotient > 0.0f ? fQuotient + 0.5f : fQuotient - 0.5f;
    if (!(std::fabs(fRounded) < 2147483648.0f))
        return false;
    nOut = static_cast<int>(fRounded);
    return true;
}

int _Fill(IQmSurface* pSource, IQmSurfacePool* pPool, const SQmVideoResolution& sCanvas, IQmSurface** ppOut)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    pSource->GetSurfaceDesc(sDesc);
    const unsigned int nWidth = static_cast<unsigned int>(sDesc.nFrameWidth);
    const unsigned int nHeight = static_cast<unsigned int>(sDesc.nFrameHeight);
    if (sCanvas.nWidth == nWidth && sCanvas.nHeight == nHeight)
        return _HandOutItself(pSource, ppOut);
    // A canvas beyond INT_MAX could not be described as a surface at all.
    if (sCanvas.nWidth < nWidth || sCanvas.nHeight < nHeight || sCanvas.nWidth > INT_MAX || sCanvas.nHeight > INT_MAX)
        return _Refuse(c_szSizeInvalid, keErrFillImage);
    const int64_t nX = sDesc.sOriPos.x;
    const int64_t nY = sDesc.sOriPos.y;
    if (nX < 0 || nY < 0 || nX + nWidth > sCanvas.nWidth || nY + nHeight > sCanvas.nHeight)
        return _Refuse(c_szPositionInvalid, keErrFillImage);

    return _OnLockedSource(pSource, [&](const cv::Mat& mSource, EQmKPImageType eFormat) {
        const cv::Rect sPlace(static_cast<int>(nX), static_cast<int>(nY), mSource.cols, mSource.rows);
        // Black; a BGRA canvas opaque black (alpha 255).
        const cv::Scalar sBlack = eFormat == keImageType_BGRA ? cv::Scalar(0, 0, 0, 255) : cv::Scalar::all(0);
        return QmRenderSurface(
            pPool, QmResultDesc(eFormat, static_cast<int>(sCanvas.nWidth), static_cast<int>(sCanvas.nHeight), {0, 0}),
            pSource,
            [&](cv::Mat& mTarget) {
                mTarget.setTo(sBlack);
                mSource.copyTo(mTarget(sPlace));
            },
            ppOut);
    });
}

int _Scale(IQmSurface* pSource, IQmSurfacePool* pPool, float fScaleX, float fScaleY, const SQmVideoResolution& sLimit,
           IQmSurface** ppOut)
{
    if (std::fabs(fScaleX - 1.0f) < c_fUnitScaleTolerance && std::fabs(fScaleY - 1.0f) < c_fUnitScaleTolerance)
        return _HandOutItself(pSource, ppOut);
    // Factors of 0 or below, NaN or infinite give no size.
    if (!(fScaleX > 0.0f) || !(fScaleY > 0.0f) || std::isinf(fScaleX) || std::isinf(fScaleY))
        return keErrInvalidParam_2;

    return _OnLockedSource(pSource, [&](const cv::Mat& mSource, EQmKPImageType eFormat) {
        const SQmKP2DPoint sOrigin = pSource->GetOriPos();
        int nWidth = 0;
        int nHeight = 0;
        SQmKP2DPoint sNewOrigin{};
        if (!_DivideRounded(mSource.cols, fScaleX, nWidth) || !_DivideRounded(mSource.rows, fScaleY, nHeight))
            return _Refuse(c_szSizeInvalid, keErrFillImage);
        if (!_DivideRounded(sOrigin.x, fScaleX, sNewOrigin.x) || !_DivideRounded(sOrigin.y, fScaleY, sNewOrigin.y))
            return _Refuse(c_szPositionInvalid, keErrFillImage);
        // The limit is compared signed, and only the size is limited.
        nWidth = std::min(nWidth, static_cast<int>(sLimit.nWidth));
        nHeight = std::min(nHeight, static_cast<int>(sLimit.nHeight));
        if (nWidth < 1 || nHeight < 1)
            return _Refuse(c_szSizeInvalid, keErrFillImage);
        // The whole picture goes into the new size (a limited size changes the
        // aspect ratio); resize writes every pixel, so nothing is cleared.
        return QmRenderSurface(
            pPool, QmResultDesc(eFormat, nWidth, nHeight, sNewOrigin), pSource,
            [&](cv::Mat& mTarget) { cv::resize(mSource, mTarget, mTarget.size(), 0, 0, cv::INTER_LINEAR); }, ppOut);
    });
}

int _Clip(IQmSurface* pSource, IQmSurfacePool* pPool, const SQmKPROIRect& sRoi, IQmSurface** ppOut)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    pSource->GetSurfaceDesc(sDesc);
    const int64_t nWidth = int64_t{sRoi.nRight} - sRoi.nLeft;
    const int64_t nHeight = int64_t{sRoi.nBottom} - sRoi.nTop;
    // The rectangle is in the source's own pixels, so only the whole picture
    // from (0, 0) is the source itself, wherever the source lies in its frame.
    if (sRoi.nLeft == 0 && sRoi.nTop == 0 && nWidth == sDesc.nFrameWidth && nHeight == sDesc.nFrameHeight)
        return _HandOutItself(pSource, ppOut);
    if (sDesc.nFrameWidth < nWidth || sDesc.nFrameHeight < nHeight)
        return _Refuse(c_szSizeInvalid, keErrFillImage);
    if (sRoi.nRight > sDesc.nFrameWidth || sRoi.nBottom > sDesc.nFrameHeight || sRoi.nLeft < 0 || sRoi.nTop < 0 ||
        nWidth <= 0 || nHeight <= 0)
        return _Refuse(c_szPositionInvalid, keErrFillImage);

    const cv::Rect sRect(sRoi.nLeft, sRoi.nTop, static_cast<int>(nWidth), static_cast<int>(nHeight));
    return _OnLockedSource(pSource, [&](const cv::Mat& mSource, EQmKPImageType eFormat) {
        // The copy fills the whole target, so nothing is cleared first.
        return QmRenderSurface(
            pPool, QmResultDesc(eFormat, sRect.width, sRect.height, {sRoi.nLeft, sRoi.nTop}), pSource,
            [&](cv::Mat& mTarget) { mSource(sRect).copyTo(mTarget); }, ppOut);
    });
}

// Origins in the smallest frame from (0, 0) that holds the picture, as its
// full frame is not known here: a turn puts the picture against that frame's
// new edge.
SQmKP2DPoint _RotatedOrigin(EQmImageRotateType eKind, SQmKP2DPoint sOrigin)
{
    switch (eKind) {
    case keImageRotateType_Transpose:
        return {sOrigin.y, sOrigin.x};
    case keImageRotateType_Rotate90CW:
        return {0, sOrigin.x};
    case keImageRotateType_FlipHorizontal:
        return sOrigin;
    default:
        return {sOrigin.y, 0};
    }
}

void _Turn(EQmImageRotateType eKind, const cv::Mat& mSource, cv::Mat& mTarget)
{
    switch (eKind) {
    case keImageRotateType_Transpose:
        cv::transpose(mSource, mTarget);
        break;
    case keImageRotateType_Rotate90CW:
        cv::rotate(mSource, mTarget, cv::ROTATE_90_CLOCKWISE);
        break;
    case keImageRotateType_FlipHorizontal:
        cv::flip(mSource, mTarget, 1);
        break;
    default:
        // Kind 2 and every value outside the enumeration: the same pixels as
        // a transpose followed by an upside-down flip.
        cv::rotate(mSource, mTarget, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    }
}

int _Rotate(IQmSurface* pSource, EQmImageRotateType eKind, IQmSurfacePool* pPool, IQmSurface** ppOut)
{
    return _OnLockedSource(pSource, [&](const cv::Mat& mSource, EQmKPImageType eFormat) {
        const bool bKeepsSides = eKind == keImageRotateType_FlipHorizontal;
        const int nWidth = bKeepsSides ? mSource.cols : mSource.rows;
        const int nHeight = bKeepsSides ? mSource.rows : mSource.cols;
        // Every kind writes each target pixel, so nothing is cleared first.
        return QmRenderSurface(
            pPool, QmResultDesc(eFormat, nWidth, nHeight, _RotatedOrigin(eKind, pSource->GetOriPos())), pSource,
            [&](cv::Mat& mTarget) { _Turn(eKind, mSource, mTarget); }, ppOut);
    });
}

} // namespace

int QmImageUtils::FillImage(IQmSurface* pSource, IQmSurfacePool* pPool, const SQmVideoResolution& sCanvas,
                            IQmSurface** ppOut)
{
    if (pSource == nullptr || pPool == nullptr || ppOut == nullptr)
        return keErrInvalidParam_2;
    int nResult = keErrUnknown;
    QmOpenCVCall([&] { nResult = _Fill(pSource, pPool, sCanvas, ppOut); });
    return nResult;
}

int QmImageUtils::ScaleImage(IQmSurface* pSource, IQmSurfacePool* pPool, float fScaleX, float fScaleY,
                             const SQmVideoResolution& sLimit, IQmSurface** ppOut)
{
    if (pSource == nullptr || pPool == nullptr || ppOut == nullptr)
        return keErrInvalidParam_2;
    int nResult = keErrUnknown;
    QmOpenCVCall([&] { nResult = _Scale(pSource, pPool, fScaleX, fScaleY, sLimit, ppOut); });
    return nResult;
}

int QmImageUtils::ClipImage(IQmSurface* pSource, IQmSurfacePool* pPool, const SQmKPROIRect& sRoi, IQmSurface** ppOut)
{
    if (pSource == nullptr || pPool == nullptr || ppOut == nullptr)
        return keErrInvalidParam_2;
    int nResult = keErrUnknown;
    QmOpenCVCall([&] { nResult = _Clip(pSource, pPool, sRoi, ppOut); });
    return nResult;
}

int QmImageUtils::RotateImage(IQmSurface* pSource, EQmImageRotateType eKind, IQmSurfacePool* pPool, IQmSurface** ppOut)
{
    if (pSource == nullptr || pPool == nullptr || ppOut == nullptr)
        return keErrInvalidParam_2;
    int nResult = keErrUnknown;
    QmOpenCVCall([&] { nResult = _Rotate(pSource, eKind, pPool, ppOut); });
    return nResult;
}
