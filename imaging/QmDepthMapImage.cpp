// Depth images seen from above, drawn from whole point arrays into the
// caller's buffer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "QmErrorCodes.h"
#include "QmImageUtils.h"
#include "imaging/QmPointRange.h"

namespace {

constexpr float c_fSmallestXYScale = 0.01f;
constexpr float c_fLargestXYScale = 100.0f;
constexpr uint64_t c_nLargestImage = 0xFFFFFFFFu;
constexpr int c_nRangeFromData = 2; // nMode: the data's z range widened by the margin
constexpr int c_nRawDepth = 0;      // nMode for 16 bits: z levels as they are

// Pixels per world unit.
float _XYScale(float fXYStep)
{
    if (!(fXYStep > 0.0f))
        return 1.0f;
    return std::clamp(1.0f / fXYStep, c_fSmallestXYScale, c_fLargestXYScale);
}

// Grey levels per depth unit.
float _ZScale(float fZStep)
{
    return fZStep > 0.0f ? 1.0f / fZStep : 1.0f;
}

unsigned int _BytesPerPixel(int nBitDepth)
{
    return nBitDepth == 16 ? 2 : 1;
}

struct SDepthImageSize
{
    SQmPointRange sRange;
    float fScale;
    unsigned int nWidth;
    unsigned int nHeight;
};

// The one size rule of the size query and the generator: the points' extent
// plus one world unit, scaled and truncated, plus the border on each side.
// bWithZ also finds the points' z range.
int _DepthImageSize(int nType, const void* pPoints, unsigned int nCount, const SQmDepthMapImgCtlPara& sPara,
                    bool bWithZ, SDepthImageSize& sSize)
{
    bool bKnown = false;
    if (!QmScanPointRange(nType, pPoints, nCount, bWithZ, sSize.sRange, bKnown))
        return bKnown ? keErrInvalidParam_2 : keErrUnsupportedPointType;
    sSize.fScale = _XYScale(sPara.fXYStep);
    const double dScale = sSize.fScale;
    const SQmPointRange& sRange = sSize.sRange;
    if (!QmPixelCount((sRange.dMaxX - sRange.dMinX + 1.0) * dScale, sPara.nBorder, sSize.nWidth) ||
        !QmPixelCount((sRange.dMaxY - sRange.dMinY + 1.0) * dScale, sPara.nBorder, sSize.nHeight) ||
        uint64_t{sSize.nWidth} * sSize.nHeight * _BytesPerPixel(sPara.nBitDepth) > c_nLargestImage)
        return keErrInvalidParam_2;
    return keErrSuccess;
}

// The z range [dLo, dHi] that the grey levels span, in levels; false when it
// is empty or not finite.
bool _LevelRange(const SQmDepthMapImgCtlPara& sPara, const SQmPointRange& sRange, float fZScale, double& dLo,
                 double& dHi)
{
    if (sPara.nMode == c_nRangeFromData) {
        const double dMargin = sPara.fZMargin * fZScale;
        dLo = sRange.dMinZ * fZScale - dMargin;
        dHi = sRange.dMaxZ * fZScale + dMargin;
    } else {
        dLo = static_cast<double>(sPara.fZMin) * fZScale;
        dHi = static_cast<double>(sPara.fZMax) * fZScale;
    }
    const double dSpan = dHi - dLo;
    return std::isfinite(dSpan) && dSpan > 0.0;
}

// The 8-bit grey level of a depth: z scaled and held to the range.
struct S8BitLevel
{
    double dZScale;
    double dLo;
    double dHi;
    double dFactor;

    // The level is at most 256, held to 255.
    uint8_t operator()(double dZ) const
    {
        const int64_t nLevel = QmTruncHalfUp((std::clamp(dZ * dZScale, dLo, dHi) - dLo) * dFactor);
        return static_cast<uint8_t>(std::min<int64_t>(nLevel, 255));
    }
};

// The 16-bit raw level: z scaled and rounded, below 0 as 0.
struct S16BitRawLevel
{
    double dZScale;

    uint16_t operator()(double dZ) const
    {
        const double dLevel = dZ * dZScale + 0.5;
        if (!(dLevel >= 1.0))
            return 0;
        return dLevel >= 65535.0 ? 65535 : static_cast<uint16_t>(dLevel);
    }
};

// The raw level (unclamped, negative ones too) normalised to the range.
struct S16BitNormalLevel
{
    double dZScale;
    double dLo;
    double dHi;
    double dFactor;

    uint16_t operator()(double dZ) const
    {
        const double dRaw = QmTrunc(dZ * dZScale + 0.5);
        const int64_t nLevel = QmTruncHalfUp((std::clamp(dRaw, dLo, dHi) - dLo) * dFactor);
        return static_cast<uint16_t>(std::min<int64_t>(nLevel, 65535));
    }
};

// Where a point falls. The 8-bit image adds the border after rounding, the
// 16-bit one before; a point at the far edge that rounds one cell beyond the
// image is drawn on the last column or row.
struct SDepthGrid
{
    double dMinX;
    double dMinY;
    double dScale;
    double dBorder;
    size_t nBorder;
    unsigned int nWidth;
    unsigned int nHeight;
    bool bBorderAfterRounding;

    // dOffset >= 0 and the image holds (dOffset + 1) * dScale cells, so the
    // conversions truncate values far inside their range.
    size_t Cell(double dOffset, size_t nCells) const
    {
        const size_t nCell = bBorderAfterRounding ? static_cast<size_t>(QmTruncHalfUp(dOffset * dScale)) + nBorder
                                                  : static_cast<size_t>(QmTruncHalfUp(dOffset * dScale + dBorder));
        return std::min(nCell, nCells - 1);
    }
};

template <typename TTraits, typename TPixel, typename TLevel>
void _DrawDepth(const unsigned char* pPoints, unsigned int nCount, const SDepthGrid& sGrid, unsigned char* pPixels,
                const TLevel& fnLevel)
{
    if (sGrid.nWidth == 0 || sGrid.nHeight == 0)
        return;
    constexpr size_t c_nRecordSize = sizeof(typename TTraits::TRecord);
    for (unsigned int i = 0; i < nCount; ++i) {
        const SQmKP3DPoint sPoint = QmReadCoordinatesOf<TTraits>(pPoints + i * c_nRecordSize);
        if (!QmIsValidDepth(sPoint.z) || !std::isfinite(sPoint.x) || !std::isfinite(sPoint.y))
            continue;
        const size_t nPixel = sGrid.Cell(sPoint.y - sGrid.dMinY, sGrid.nHeight) * sGrid.nWidth +
                              sGrid.Cell(sPoint.x - sGrid.dMinX, sGrid.nWidth);
        const TPixel nValue = fnLevel(sPoint.z);
        std::memcpy(pPixels + nPixel * sizeof(TPixel), &nValue, sizeof(TPixel));
    }
}

} // namespace

int QmImageUtils::GetDepthMapImageSize(EQmResultDataType eType, void* pPoints, unsigned int nCount,
                                       SQmDepthMapImgCtlPara* pPara, unsigned int& nWidth, unsigned int& nHeight)
{
    if (pPoints == nullptr || nCount == 0 || pPara == nullptr)
        return keErrInvalidParam_2;
    if (pPara->nBitDepth != 8 && eType == keResultDataType_PointXYZRGBA)
        return keErrDeviceNotSupport;
    SDepthImageSize sSize{};
    const int nResult = _DepthImageSize(eType, pPoints, nCount, *pPara, false, sSize);
    if (nResult != keErrSuccess)
        return nResult;
    nWidth = sSize.nWidth;
    nHeight = sSize.nHeight;
    return keErrSuccess;
}

int QmImageUtils::GenerateDepthMapImage(EQmResultDataType eType, void* pPoints, unsigned int nCount,
                                        SQmDepthMapImgCtlPara* pPara, SQmKPImageData* pImage)
{
    if (pPoints == nullptr || nCount == 0 || pPara == nullptr || pImage == nullptr)
        return keErrInvalidParam_2;
    const int nBitDepth = pPara->nBitDepth;
    if (nBitDepth != 8 && nBitDepth != 16)
        return keErrDeviceNotSupport;
    SDepthImageSize sSize{};
    const int nResult = _DepthImageSize(eType, pPoints, nCount, *pPara, pPara->nMode == c_nRangeFromData, sSize);
    if (nResult != keErrSuccess)
        return nResult;
    const uint64_t nBytes = uint64_t{sSize.nWidth} * sSize.nHeight * _BytesPerPixel(nBitDepth);
    if (pImage->pData == nullptr || (pImage->nDataSize != 0 && pImage->nDataSize < nBytes))
        return keErrNoMemory;

    // Without a valid z the data has no z range: nothing is drawn.
    const float fZScale = _ZScale(pPara->fZStep);
    const bool bDraw = pPara->nMode != c_nRangeFromData || sSize.sRange.bHasZ;
    const bool bRaw = nBitDepth == 16 && pPara->nMode == c_nRawDepth;
    double dLo = 0.0;
    double dHi = 0.0;
    if (bDraw && !bRaw && !_LevelRange(*pPara, sSize.sRange, fZScale, dLo, dHi))
        return keErrInvalidParam_2;

    std::memset(pImage->pData, 0, nBytes);
    if (bDraw) {
        const SDepthGrid sGrid{
            sSize.sRange.dMinX, sSize.sRange.dMinY, sSize.fScale,  static_cast<double>(pPara->nBorder),
            pPara->nBorder,     sSize.nWidth,       sSize.nHeight, nBitDepth == 8};
        const double dFactor = dHi > dLo ? std::ldexp(1.0, nBitDepth) / (dHi - dLo) : 0.0;
        QmVisitLayout(eType, [&](auto sTraits) {
            using TTraits = decltype(sTraits);
            const unsigned char* pRecords = static_cast<const unsigned char*>(pPoints);
            if (nBitDepth == 8)
                _DrawDepth<TTraits, uint8_t>(pRecords, nCount, sGrid, pImage->pData,
                                             S8BitLevel{fZScale, dLo, dHi, dFactor});
            else if (bRaw)
                _DrawDepth<TTraits, uint16_t>(pRecords, nCount, sGrid, pImage->pData, S16BitRawLevel{fZScale});
            else
                _DrawDepth<TTraits, uint16_t>(pRecords, nCount, sGrid, pImage->pData,
                                              S16BitNormalLevel{fZScale, dLo, dHi, dFactor});
        });
    }
    pImage->nWidth = sSize.nWidth;
    pImage->nHeight = sSize.nHeight;
    pImage->byChannels = 1;
    pImage->byBitDepth = static_cast<unsigned char>(nBitDepth);
    pImage->eImageType = keImageType_Custom;
    pImage->nOriX = 0;
    pImage->nOriY = 0;
    return keErrSuccess;
}
