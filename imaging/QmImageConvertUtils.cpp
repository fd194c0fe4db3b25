#include "QmImageConvertUtils.h"

#include <opencv2/imgproc.hpp>

#include "IQmSurfacePool.h"
#include "QmImageUtils.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmSurfaceRender.h"

namespace {

// Cells of the conversion tables besides OpenCV's colour codes (all >= 0).
constexpr int c_nSame = -1;   // nothing changes: the source itself (a record: a plain copy)
constexpr int c_nViaBGR = -2; // converted to BGR first, and that intermediate then
constexpr int c_nFails = -3;

// Target columns of the surface table. A Bayer target receives the grey
// picture: there is no mosaic step, only the label differs.
enum EQmTargetColumn
{
    keColumnRGB,
    keColumnBGR,
    keColumnBayer,
    keColumnGray,
    keColumnYUV420,
    keColumnBGRA,
    keColumnCount
};

// Rows: source formats 1 to 10.
constexpr int g_aSurfaceCodes[][keColumnCount] = {
    /* RGB */ {c_nSame, cv::COLOR_RGB2BGR, cv::COLOR_RGB2GRAY, cv::COLOR_RGB2GRAY, cv::COLOR_RGB2YUV_I420,
               cv::COLOR_RGB2BGRA},
    /* BGR */
    {cv::COLOR_BGR2RGB, c_nSame, cv::COLOR_BGR2GRAY, cv::COLOR_BGR2GRAY, cv::COLOR_BGR2YUV_I420, cv::COLOR_BGR2BGRA},
    /* Bayer GR */
    {cv::COLOR_BayerGR2RGB_EA, cv::COLOR_BayerGR2BGR_EA, c_nSame, cv::COLOR_BayerGR2GRAY, c_nViaBGR, c_nViaBGR},
    /* Bayer RG */
    {cv::COLOR_BayerRG2RGB_EA, cv::COLOR_BayerRG2BGR_EA, c_nSame, cv::COLOR_BayerRG2GRAY, c_nViaBGR, c_nViaBGR},
    /* Bayer BG */
    {cv::COLOR_BayerBG2RGB_EA, cv::COLOR_BayerBG2BGR_EA, c_nSame, cv::COLOR_BayerBG2GRAY, c_nViaBGR, c_nViaBGR},
    /* Bayer GB */
    {cv::COLOR_BayerGB2RGB_EA, cv::COLOR_BayerGB2BGR_EA, c_nSame, cv::COLOR_BayerGB2GRAY, c_nViaBGR, c_nViaBGR},
    /* grey */ {cv::COLOR_GRAY2RGB, cv::COLOR_GRAY2BGR, c_nSame, c_nSame, c_nViaBGR, cv::COLOR_GRAY2BGRA},
    /* YUV 4:2:0 */
    {cv::COLOR_YUV2RGB_IYUV, cv::COLOR_YUV2BGR_IYUV, cv::COLOR_YUV2GRAY_420, cv::COLOR_YUV2GRAY_420, c_nSame,
     cv::COLOR_YUV2BGRA_IYUV},
    /* BGRA */
    {cv::COLOR_BGRA2RGB, cv::COLOR_BGRA2BGR, cv::COLOR_BGRA2GRAY, cv::COLOR_BGRA2GRAY, cv::COLOR_BGRA2YUV_I420,
     c_nSame},
    /* YUYV */ {cv::COLOR_YUV2RGB_YUY2, cv::COLOR_YUV2BGR_YUY2, c_nFails, cv::COLOR_YUV2GRAY_YUY2, c_nFails, c_nFails},
};

int _TargetColumn(EQmKPImageType eTarget)
{
    switch (eTarget) {
    case keImageType_RGB:
        return keColumnRGB;
    case keImageType_BGR:
        return keColumnBGR;
    case keImageType_BayerGR:
    case keImageType_BayerRG:
    case keImageType_BayerBG:
    case keImageType_BayerGB:
        return keColumnBayer;
    case keImageType_Gray:
        return keColumnGray;
    case keImageType_YUV420:
        return keColumnYUV420;
    case keImageType_BGRA:
        return keColumnBGRA;
    default:
        return keColumnCount;
    }
}

int _SurfaceCode(EQmKPImageType eSource, EQmKPImageType eTarget)
{
    const int nColumn = _TargetColumn(eTarget);
    if (eSource < keImageType_RGB || eSource > keImageType_YUYV || nColumn == keColumnCount)
        return c_nFails;
    return g_aSurfaceCodes[eSource - keImageType_RGB][nColumn];
}

// Records come from outside the surface world and take a smaller table. A
// Bayer GR record is taken as grey for the colour targets; it has no code
// into grey or into the other Bayer orders, and relabelling its mosaic would
// hand out a picture that is not what its label says, so those are refused.
int _RecordCode(EQmKPImageType eData, EQmKPImageType eTarget)
{
    const int nColumn = _TargetColumn(eTarget);
    const bool bGreyTarget = nColumn == keColumnBayer || nColumn == keColumnGray;
    switch (eData) {
    case keImageType_RGB:
        return eTarget == keImageType_RGB   ? c_nSame
               : eTarget == keImageType_BGR ? cv::COLOR_RGB2BGR
               : bGreyTarget                ? cv::COLOR_RGB2GRAY
                                            : c_nFails;
    case keImageType_BGR:
        return eTarget == keImageType_RGB   ? cv::COLOR_BGR2RGB
               : eTarget == keImageType_BGR ? c_nSame
               : bGreyTarget                ? cv::COLOR_BGR2GRAY
                                            : c_nFails;
    case keImageType_BayerGR:
        return eTarget == keImageType_RGB       ? cv::COLOR_GRAY2RGB
               : eTarget == keImageType_BGR     ? cv::COLOR_GRAY2BGR
               : eTarget == keImageType_BayerGR ? c_nSame
                                                : c_nFails;
    default:
        return c_nFails;
    }
}

void _ConvertPixels(const cv::Mat& mSource, cv::Mat& mTarget, int nCode)
{
    if (nCode == c_nSame)
        mSource.copyTo(mTarget);
    else
        cv::cvtColor(mSource, mTarget, nCode, 0);
}

bool _ConvertSurface(EQmKPImageType eTarget, IQmSurfacePool* pPool, IQmSurface* pSource, IQmSurface** ppOut)
{
    if (pSource == nullptr || ppOut == nullptr)
        return false;
    IQmSurface::SQmSurfaceDesc sDesc;
    pSource->GetSurfaceDesc(sDesc);
    const int nCode = _SurfaceCode(sDesc.eSurfaceFormat, eTarget);
    if (nCode == c_nFails)
        return false;
    if (nCode == c_nSame) {
        QmHandOutSource(pSource, ppOut);
        return true;
    }
    // Refused before anything is locked: a custom surface cannot be YUV 4:2:0,
    // and OpenCV converts no picture of odd size from or into 4:2:0 (YUYV: of
    // odd width).
    if ((eTarget == keImageType_YUV420 && pPool == nullptr) ||
        !QmHasPictureMatrix(sDesc.eSurfaceFormat, sDesc.nFrameWidth, sDesc.nFrameHeight) ||
        !QmHasPictureMatrix(eTarget, sDesc.nFrameWidth, sDesc.nFrameHeight))
        return false;
    if (nCode == c_nViaBGR) {
        QmUniqueRef<IQmSurface> pBGR;
        return _ConvertSurface(keImageType_BGR, pPool, pSource, pBGR.Put()) &&
               _ConvertSurface(eTarget, pPool, pBGR.Get(), ppOut);
    }

    CQmSurfaceLock source(pSource);
    cv::Mat mSource;
    if (!source.IsLocked() || !QmWrapPicture(source.Get(), mSource))
        return false;
    const IQmSurface::SQmSurfaceDesc sTarget =
        QmResultDesc(eTarget, source.Get().nFrameWidth, source.Get().nFrameHeight, pSource->GetOriPos());
    return QmRenderSurface(
               pPool, sTarget, pSource, [&](cv::Mat& mTarget) { _ConvertPixels(mSource, mTarget, nCode); }, ppOut) ==
           keErrSuccess;
}

// A new surface of eTarget from pPool holding the record's pixels converted
// by nCode. keErrInvalidParam_2 when the record does not hold its picture.
int _RecordToSurface(const SQmKPImageData& sData, EQmKPImageType eTarget, int nCode, IQmSurfacePool* pPool,
                     IQmSurface** ppOut)
{
    cv::Mat mSource;
    if (!QmWrapPicture(sData, mSource))
        return keErrInvalidParam_2;
    const IQmSurface::SQmSurfaceDesc sTarget = QmResultDesc(
        eTarget, static_cast<int>(sData.nWidth), static_cast<int>(sData.nHeight), {sData.nOriX, sData.nOriY});
    // A record has no time stamp or encode counter to pass on.
    return QmRenderSurface(
        pPool, sTarget, nullptr, [&](cv::Mat& mTarget) { _ConvertPixels(mSource, mTarget, nCode); }, ppOut);
}

} // namespace

bool QmImageConvertUtils::ConvertImage(EQmKPImageType eTarget, IQmSurfacePool* pPool, IQmSurface* pSource,
                                       IQmSurface** ppOut)
{
    bool bConverted = false;
    QmOpenCVCall([&] { bConverted = _ConvertSurface(eTarget, pPool, pSource, ppOut); });
    return bConverted;
}

bool QmImageConvertUtils::ConvertImage(EQmKPImageType eTarget, IQmSurfacePool* pPool, IQmSurface* pSource,
                                       const SQmVideoResolution& sResolution, IQmSurface** ppOut)
{
    // The canvas always comes from the pool.
    if (pSource == nullptr || pPool == nullptr || ppOut == nullptr)
        return false;
    QmUniqueRef<IQmSurface> pConverted;
    if (eTarget == keImageType_None) {
        pSource->AddRef();
        pConverted.Reset(pSource);
    } else if (!ConvertImage(eTarget, pPool, pSource, pConverted.Put())) {
        return false;
    }
    return QmImageUtils::FillImage(pConverted.Get(), pPool, sResolution, ppOut) == keErrSuccess;
}

bool QmImageConvertUtils::ConvertImage(EQmKPImageType eTarget, SQmKPImageData* pData, IQmSurfacePool* pPool,
                                       IQmSurface** ppOut)
{
    if (pData == nullptr || pPool == nullptr || ppOut == nullptr)
        return false;
    const int nCode = _RecordCode(pData->eImageType, eTarget);
    if (nCode == c_nFails)
        return false;
    int nResult = keErrUnknown;
    QmOpenCVCall([&] { nResult = _RecordToSurface(*pData, eTarget, nCode, pPool, ppOut); });
    return nResult == keErrSuccess;
}

int QmImageConvertUtils::KpImage2Surface(const SQmKPImageData& sData, IQmSurfacePool* pPool, IQmSurface** ppOut)
{
    if (sData.pData == nullptr || sData.nDataSize == 0 || sData.nWidth == 0 || sData.nHeight == 0 || pPool == nullptr ||
        ppOut == nullptr)
        return keErrInvalidParam_2;
    switch (sData.eImageType) {
    case keImageType_BGR:
    case keImageType_BGRA:
    case keImageType_BayerGR:
    case keImageType_BayerRG:
    case keImageType_BayerBG:
    case keImageType_BayerGB:
    case keImageType_Gray:
        break;
    default:
        return keErrDeviceNotSupport;
    }
    int nResult = keErrUnknown;
    QmOpenCVCall([&] { nResult = _RecordToSurface(sData, sData.eImageType, c_nSame, pPool, ppOut); });
    return nResult;
}

int QmImageConvertUtils::Surface2KpImage(IQmSurface* pSurface, SQmKPImageData& sData)
{
    if (pSurface == nullptr)
        return keErrUnknown;
    IQmSurface::SQmLockSurface sLock;
    if (!pSurface->LockSurface(sLock))
        return keErrUnknown;
    const SQmKP2DPoint sOrigin = pSurface->GetOriPos();
    sData.nOriX = sOrigin.x;
    sData.nOriY = sOrigin.y;
    sData.eImageType = sLock.eSurfaceFormat;
    sData.nDataSize = sLock.nDataSize;
    sData.pData = sLock.pData;
    sData.nWidth = static_cast<unsigned int>(sLock.nFrameWidth);
    sData.nHeight = static_cast<unsigned int>(sLock.nFrameHeight);
    sData.byBitDepth = 8;
    // Formats without a channel count keep what the record held.
    const int nChannels = QmImageUtils::GetChannelCount(sLock.eSurfaceFormat);
    if (nChannels != 0)
        sData.byChannels = static_cast<unsigned char>(nChannels);
    pSurface->UnLockSurface();
    return keErrSuccess;
}
