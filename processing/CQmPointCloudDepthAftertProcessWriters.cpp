// The per-record tile writers: placing a scan line's points into the tile pair,
// with the depth, grey and intensity values, and what follows each line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "processing/CQmPointCloudDepthAftertProcess.h"
#include "processing/QmDepthRounding.h"

namespace {

template <typename TPoint>
bool _IsFinite(const TPoint& sPoint)
{
    return std::isfinite(sPoint.x) && std::isfinite(sPoint.y) && std::isfinite(sPoint.z);
}

template <typename TPoint>
TPoint _ReadPoint(const unsigned char* pRecord)
{
    // Line buffers need not be aligned for the record type.
    TPoint sPoint;
    std::memcpy(&sPoint, pRecord, sizeof(TPoint));
    return sPoint;
}

// Levels below the reference depth: 0 at the reference, the largest level one
// z span below it. The difference is formed in the wider precision of its two
// operands, the scaling in single precision.
template <typename TCoord>
struct SDepthValue
{
    const double* pRowDepth; // per-row reference depths in base-line mode, else null
    TCoord fReference;
    float fSpan;
    float fMaxValue;
    int nMaxValue;

    template <typename TPoint>
    int operator()(const TPoint& sPoint, const unsigned char*, int nRow) const
    {
        const float fDepth = pRowDepth != nullptr ? static_cast<float>(pRowDepth[nRow] - static_cast<double>(sPoint.z))
                                                  : static_cast<float>(fReference - sPoint.z);
        const float fLevel = QmRoundHalfAway(fDepth / fSpan * fMaxValue);
        if (fLevel >= fMaxValue)
            return nMaxValue;
        return fLevel > 0.0f ? static_cast<int>(fLevel) : 0;
    }
};

// The colour bytes' mean, or the single grey byte, at the record's attribute.
struct SGrayValue
{
    int nAttrOffset;
    bool bColor;

    template <typename TPoint>
    int operator()(const TPoint&, const unsigned char* pRecord, int) const
    {
        const unsigned char* pAttr = pRecord + nAttrOffset;
        return bColor ? (pAttr[0] + pAttr[1] + pAttr[2]) / 3 : pAttr[0];
    }
};

// The intensity truncated toward zero, saturated to the pixel's range (NaN
// gives 0) so that a bright point never wraps round to a dark pixel.
struct SIntensityValue
{
    float fMaxValue;
    int nMaxValue;

    int operator()(const SQmKPPointXYZI& sPoint, const unsigned char*, int) const
    {
        const float fIntensity = sPoint.fIntensity;
        if (!(fIntensity > 0.0f))
            return 0;
        return fIntensity >= fMaxValue ? nMaxValue : static_cast<int>(fIntensity);
    }
};

template <typename TPoint>
const TPoint* _PointsAt(const unsigned char* pBytes, size_t nOffset = 0)
{
    return reinterpret_cast<const TPoint*>(pBytes + nOffset);
}

} // namespace

void CQmPointCloudDepthAftertProcess::CloudPointProc(SQmLaserLineData* pLine)
{
    if (m_bInCallBack || pLine == nullptr || !m_bRunning || pLine->nPointCount < 1 || pLine->p3DPoint == nullptr)
        return;
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pLine->p3DPoint);
    const int nCount = pLine->nPointCount;
    if (m_eProcType == kePointAfterProcType_Intensity) {
        if (m_eDataType == keResultDataType_PointXYZI)
            _CloudPointProcForXYZI(_PointsAt<SQmKPPointXYZI>(pBytes), nCount);
        return;
    }
    const bool bGray = m_eProcType == kePointAfterProcType_Gray;
    if (!bGray && m_eProcType != kePointAfterProcType_Depth)
        return;
    switch (m_eDataType) {
    case keResultDataType_3DPosition:
        if (!bGray)
            _CloudPointProcForPlusDirect(_PointsAt<SQmKP3DPoint>(pBytes, offsetof(SQmKP3DPosition, s3DPoint)), nCount,
                                         32, 0, false, false);
        break;
    case keResultDataType_3DPointF:
        if (!bGray)
            _CloudPointProcForPlusDirect(_PointsAt<SQmKP3DPointF>(pBytes), nCount, 12, 0, false, false);
        break;
    case keResultDataType_PointXYZ:
        if (!bGray)
            _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointXYZ>(pBytes), nCount, 16, 0, false, false);
        break;
    case keResultDataType_PointXYZRGBA:
        _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointXYZRGBA>(pBytes), nCount, 16, 12, bGray, true);
        break;
    case keResultDataType_PointXYZGray:
        _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointXYZGray>(pBytes), nCount, 16, 12, bGray, false);
        break;
    case keResultDataType_PointXYZI:
        _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointXYZI>(pBytes), nCount, 32, 12, bGray, true);
        break;
    case keResultDataType_PointRGBA_D:
        _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointRGBA_D>(pBytes), nCount, 32, 24, bGray, true);
        break;
    default:
        break;
    }
}

template <typename TPoint>
void CQmPointCloudDepthAftertProcess::_CloudPointProcForPlusDirect(const TPoint* pPoints, int nCount, int nStride,
                                                                   int nAttrOffset, bool bGray, bool bColor)
{
    using TCoord = decltype(TPoint::x);
    if (bGray) {
        _PlaceLine(pPoints, nCount, nStride, SGrayValue{nAttrOffset, bColor});
        return;
    }
    const double* pRowDepth = m_sRun.bBaseLineMode ? m_pBaseLineDepth : nullptr;
    _PlaceLine(pPoints, nCount, nStride,
               SDepthValue<TCoord>{pRowDepth, static_cast<TCoord>(m_sRun.fZMax), m_sRun.fZSpan,
                                   static_cast<float>(m_sRun.nMaxValue), m_sRun.nMaxValue});
}

void CQmPointCloudDepthAftertProcess::_CloudPointProcForXYZI(const SQmKPPointXYZI* pPoints, int nCount)
{
    _PlaceLine(pPoints, nCount, static_cast<int>(sizeof(SQmKPPointXYZI)),
               SIntensityValue{static_cast<float>(m_sRun.nMaxValue), m_sRun.nMaxValue});
}

template <typename TPoint, typename TValue>
void CQmPointCloudDepthAftertProcess::_PlaceLine(const TPoint* pPoints, int nCount, int nStride, const TValue& fnValue)
{
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pPoints);
    if (m_bFirstLine) {
        double dMinX = 9999999.0;
        double dMaxX = -9999999.0;
        for (int i = 0; i < nCount; ++i) {
            const TPoint sPoint = _ReadPoint<TPoint>(pBytes + static_cast<size_t>(i) * nStride);
            if (!_IsFinite(sPoint))
                continue;
            if (sPoint.x < dMinX)
                dMinX = sPoint.x;
            if (sPoint.x > dMaxX)
                dMaxX = sPoint.x;
        }
        if (!_LayoutTiles(dMinX, dMaxX, nStride))
            return;
    }
    int nSmallest = 0;
    const bool bWide = m_eProcType != kePointAfterProcType_Gray && m_sRun.nBitDepth == 16;
    const bool bPlaced = bWide ? _PlacePoints<uint16_t, TPoint>(pBytes, nCount, nStride, fnValue, nSmallest)
                               : _PlacePoints<uint8_t, TPoint>(pBytes, nCount, nStride, fnValue, nSmallest);
    _EndLine(bPlaced, nSmallest);
}

template <typename TPixel, typename TPoint, typename TValue>
bool CQmPointCloudDepthAftertProcess::_PlacePoints(const unsigned char* pBytes, int nCount, int nStride,
                                                   const TValue& fnValue, int& nSmallest)
{
    using TCoord = decltype(TPoint::x);
    // 16-bit tiles fill gaps of any length and keep pair columns as lead;
    // 8-bit and grey tiles fill gaps of at most 2 pixels and keep tile columns.
    constexpr bool c_bWide = sizeof(TPixel) == 2;
    constexpr int c_nShortGap = 2;

    const int nWidth = m_nTileWidth;
    const int nRows = m_sRun.nDepthRows;
    const int nColumnOffset = m_nColumnOffset;
    const float fStep = m_sRun.fXYStep;
    const TCoord fYMin = m_sRun.fBaseLineYMin;
    const TCoord fStartX = m_fStartX;
    const bool bPlus = m_eRunDirect == keObjRunDirect_Plus;
    // Minus runs store tile columns mirrored, so x grows to the right in every tile.
    const int nColumnBase = bPlus ? 0 : nWidth - 1;
    const int nColumnStep = bPlus ? 1 : -1;
    const size_t nCellOffset = static_cast<size_t>(nStride) - sizeof(TPoint);

    bool bPlaced = false;
    for (int i = 0; i < nCount; ++i) {
        const unsigned char* pRecord = pBytes + static_cast<size_t>(i) * nStride;
        const TPoint sPoint = _ReadPoint<TPoint>(pRecord);
        if (!_IsFinite(sPoint))
            continue;
        int nRow = 0;
        if (!QmTruncToInt(static_cast<float>(sPoint.y - fYMin) / fStep, nRow) || nRow < 0 || nRow >= nRows)
            continue;
        const TCoord fRunX = bPlus ? sPoint.x - fStartX : fStartX - sPoint.x;
        int nRunColumn = 0;
        if (!QmTruncToInt(static_cast<float>(fRunX) / fStep, nRunColumn) || nRunColumn < nColumnOffset)
            continue;
        const int nPairColumn = nRunColumn - nColumnOffset;
        int nTileColumn = nPairColumn;
        int nTile = 0;
        if (nTileColumn >= nWidth) {
            nTileColumn -= nWidth;
            if (nTileColumn >= nWidth)
                continue;
            nTile = 1;
        }
        SQmDepthTile& sTile = m_sTile[nTile];
        const int nValue = fnValue(sPoint, pRecord, nRow);
        const int nImageColumn = nColumnBase + nColumnStep * nTileColumn;
        if (sTile.pGridRow0 != nullptr) {
            const size_t nCell = static_cast<size_t>(nRow) * nWidth + nImageColumn;
            std::memcpy(sTile.pGridRow0 + nCell * nStride + nCellOffset, pRecord, sizeof(TPoint));
        }
        TPixel* pRow = reinterpret_cast<TPixel*>(sTile.pImageRow0) + static_cast<size_t>(nRow) * nWidth;
        pRow[nImageColumn] = static_cast<TPixel>(nValue);
        sTile.bWritten = true;

        if (!bPlaced || nPairColumn < nSmallest) {
            bPlaced = true;
            nSmallest = nPairColumn;
            sTile.nLeadColumn = c_bWide ? nPairColumn : nTileColumn;
        }

        int& nLast = sTile.pLastColumn[nRow];
        const int nGap = nTileColumn - nLast - 1;
        if (nLast != -1 && nGap > 0 && (c_bWide || nGap <= c_nShortGap)) {
            // Straight line from the row's last pixel to the new one, in whole levels.
            const int nFrom = pRow[nColumnBase + nColumnStep * nLast];
            const bool bRising = nValue >= nFrom;
            const int nSlope = (bRising ? nValue - nFrom : nFrom - nValue) / nGap;
            for (int k = 1; k <= nGap; ++k)
                pRow[nColumnBase + nColumnStep * (nLast + k)] =
                    static_cast<TPixel>(bRising ? nFrom + k * nSlope : nFrom - k * nSlope);
        }
        if (nTileColumn > nLast)
            nLast = nTileColumn;
    }
    return bPlaced;
}

void CQmPointCloudDepthAftertProcess::_EndLine(bool bPlaced, int nSmallest)
{
    if (!bPlaced) {
        // The pair ends here; what it holds is delivered, once, before the
        // next line starts a new pair at its own position.
        _HandOverWrittenTiles();
        m_sTile[0] = SQmDepthTile{};
        m_sTile[1] = SQmDepthTile{};
        m_bFirstLine = true;
        m_nColumnOffset = 0;
        return;
    }
    if (nSmallest > m_nTileWidth) {
        // The scan has left tile 0: deliver it, recycle it as the new tile 1.
        m_nColumnOffset += m_nTileWidth;
        _HandOver(m_sTile[0]);
        _ClearTile(m_sTile[0]);
        std::swap(m_sTile[0], m_sTile[1]);
    }
}
