// The per-record tile writers: placing a scan line's points into the tile pair,
// with the depth, grey and intensity values, and what follows each line.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "processing/CQmPointCloudDepthAftertProcess.h"
#include "processing/QmDepthRounding.h"

namespace {

// The first three coordinates of a record, read field by field: line buffers
// need not be aligned for the record type.
template <typename TPoint>
struct SCoordinates
{
    using TCoord = decltype(TPoint::x);
    TCoord x;
    TCoord y;
    TCoord z;

    explicit SCoordinates(const unsigned char* pRecord)
    {
        std::memcpy(&x, pRecord + offsetof(TPoint, x), sizeof(TCoord));
        std::memcpy(&y, pRecord + offsetof(TPoint, y), sizeof(TCoord));
        std::memcpy(&z, pRecord + offsetof(TPoint, z), sizeof(TCoord));
    }

    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

// Levels below the reference depth: 0 at the reference, the largest level one
// z span below it. The difference is formed in the wider precision of its two
// operands, the scaling in single precision.
struct SDepthScale
{
    float fSpan;
    float fMaxValue;
    int nMaxValue;

    int Level(float fDepth) const
    {
        // Rounded half away from zero, then clamped: every value at or below 0
        // ends as 0, so only positive values need the rounding.
        const float fLevel = fDepth / fSpan * fMaxValue;
        if (!(fLevel > 0.0f))
            return 0;
        const float fRounded = fLevel + 0.5f;
        return fRounded >= fMaxValue ? nMaxValue : static_cast<int>(fRounded);
    }
};

// One reference depth for every row: the top of the z range.
template <typename TCoord>
struct SDepthValue
{
    TCoord fReference;
    SDepthScale sScale;

    int operator()(TCoord fZ, const unsigned char*, int) const
    {
        return sScale.Level(static_cast<float>(fReference - fZ));
    }
};

// The row's reference depth from the base line, in double precision.
struct SBaseLineDepthValue
{
    const double* pRowDepth;
    SDepthScale sScale;

    template <typename TCoord>
    int operator()(TCoord fZ, const unsigned char*, int nRow) const
    {
        return sScale.Level(static_cast<float>(pRowDepth[nRow] - static_cast<double>(fZ)));
    }
};

// The colour bytes' mean, or the single grey byte, at the record's attribute.
struct SGrayValue
{
    int nAttrOffset;
    bool bColor;

    template <typename TCoord>
    int operator()(TCoord, const unsigned char* pRecord, int) const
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

    int operator()(float, const unsigned char* pRecord, int) const
    {
        float fIntensity = 0.0f;
        std::memcpy(&fIntensity, pRecord + offsetof(SQmKPPointXYZI, fIntensity), sizeof(float));
        if (!(fIntensity > 0.0f))
            return 0;
        return fIntensity >= fMaxValue ? nMaxValue : static_cast<int>(fIntensity);
    }
};

// Distance between the records of a line, which is also the grid cell size:
// the point record itself, except in layout 0, whose point lies 8 bytes into a
// 32-byte position record. Known at compile time, so the placing loop can
// address records and cells without a multiplication.
template <typename TPoint>
constexpr int c_nRecordStride =
    std::is_same_v<TPoint, SQmKP3DPoint> ? static_cast<int>(sizeof(SQmKP3DPosition)) : static_cast<int>(sizeof(TPoint));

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
    const unsigned char* pBytes = pLine->p3DPoint;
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
                                         c_nRecordStride<SQmKP3DPoint>, 0, false, false);
        break;
    case keResultDataType_3DPointF:
        if (!bGray)
            _CloudPointProcForPlusDirect(_PointsAt<SQmKP3DPointF>(pBytes), nCount, c_nRecordStride<SQmKP3DPointF>, 0,
                                         false, false);
        break;
    case keResultDataType_PointXYZ:
        if (!bGray)
            _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointXYZ>(pBytes), nCount, c_nRecordStride<SQmKPPointXYZ>, 0,
                                         false, false);
        break;
    case keResultDataType_PointXYZRGBA:
        _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointXYZRGBA>(pBytes), nCount, c_nRecordStride<SQmKPPointXYZRGBA>,
                                     12, bGray, true);
        break;
    case keResultDataType_PointXYZGray:
        _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointXYZGray>(pBytes), nCount, c_nRecordStride<SQmKPPointXYZGray>,
                                     12, bGray, false);
        break;
    case keResultDataType_PointXYZI:
        _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointXYZI>(pBytes), nCount, c_nRecordStride<SQmKPPointXYZI>, 12,
                                     bGray, true);
        break;
    case keResultDataType_PointRGBA_D:
        _CloudPointProcForPlusDirect(_PointsAt<SQmKPPointRGBA_D>(pBytes), nCount, c_nRecordStride<SQmKPPointRGBA_D>,
                                     24, bGray, true);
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
    const SDepthScale sScale{m_sRun.fZSpan, static_cast<float>(m_sRun.nMaxValue), m_sRun.nMaxValue};
    // A run laid out at all has the table of its rows in base-line mode.
    if (m_sRun.bBaseLineMode && m_pBaseLineDepth != nullptr)
        _PlaceLine(pPoints, nCount, nStride, SBaseLineDepthValue{m_pBaseLineDepth, sScale});
    else
        _PlaceLine(pPoints, nCount, nStride, SDepthValue<TCoord>{static_cast<TCoord>(m_sRun.fZMax), sScale});
}

void CQmPointCloudDepthAftertProcess::_CloudPointProcForXYZI(const SQmKPPointXYZI* pPoints, int nCount)
{
    _PlaceLine(pPoints, nCount, c_nRecordStride<SQmKPPointXYZI>,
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
            const SCoordinates<TPoint> sPoint(pBytes + static_cast<size_t>(i) * nStride);
            if (!sPoint.IsFinite())
                continue;
            if (sPoint.x < dMinX)
                dMinX = sPoint.x;
            if (sPoint.x > dMaxX)
                dMaxX = sPoint.x;
        }
        if (!_LayoutTiles(dMinX, dMaxX, nStride))
            return;
    }
    // The pixel width and the direction are fixed per run: each pair gets a
    // loop of its own. Grey tiles are always 8-bit.
    int nSmallest = 0;
    bool bPlaced = false;
    const bool bPlus = m_eRunDirect == keObjRunDirect_Plus;
    if (!std::is_same_v<TValue, SGrayValue> && m_sRun.nBitDepth == 16)
        bPlaced = bPlus ? _PlacePoints<uint16_t, true, TPoint>(pBytes, nCount, fnValue, nSmallest)
                        : _PlacePoints<uint16_t, false, TPoint>(pBytes, nCount, fnValue, nSmallest);
    else
        bPlaced = bPlus ? _PlacePoints<uint8_t, true, TPoint>(pBytes, nCount, fnValue, nSmallest)
                        : _PlacePoints<uint8_t, false, TPoint>(pBytes, nCount, fnValue, nSmallest);
    _EndLine(bPlaced, nSmallest);
}

template <typename TPixel, bool c_bPlus, typename TPoint, typename TValue>
bool CQmPointCloudDepthAftertProcess::_PlacePoints(const unsigned char* pBytes, int nCount, const TValue& fnValue,
                                                   int& nSmallest)
{
    using TCoord = decltype(TPoint::x);
    // 16-bit tiles fill gaps of any length and keep pair columns as lead;
    // 8-bit and grey tiles fill gaps of at most 2 pixels and keep tile columns.
    constexpr bool c_bWide = sizeof(TPixel) == 2;
    constexpr int c_nShortGap = 2;
    // Points are copied to the end of their grid cell: only the position
    // record of layout 0 is longer than its point.
    constexpr size_t c_nStride = c_nRecordStride<TPoint>;
    constexpr size_t c_nCellOffset = c_nStride - sizeof(TPoint);

    // Everything the loop reads is copied into locals first: pixel and grid
    // bytes may alias anything, and would force the members to be reloaded
    // after every store.
    struct STileView
    {
        unsigned char* pImageRow0;
        unsigned char* pGridRow0;
        int* pLastColumn;
    };
    const STileView aTile[2] = {{m_sTile[0].pImageRow0, m_sTile[0].pGridRow0, m_sTile[0].pLastColumn},
                                {m_sTile[1].pImageRow0, m_sTile[1].pGridRow0, m_sTile[1].pLastColumn}};
    int anLeadColumn[2] = {m_sTile[0].nLeadColumn, m_sTile[1].nLeadColumn};
    unsigned int nWrittenTiles = 0; // bit j: tile j took a pixel of this line
    const TValue fnPointValue = fnValue;
    const int nWidth = m_nTileWidth;
    const int nRows = m_sRun.nDepthRows;
    const int nColumnOffset = m_nColumnOffset;
    const float fStep = m_sRun.fXYStep;
    const TCoord fYMin = m_sRun.fBaseLineYMin;
    const TCoord fStartX = m_fStartX;
    // Minus runs store tile columns mirrored, so x grows to the right in every tile.
    const auto fnImageColumn = [nWidth](int nColumn) { return c_bPlus ? nColumn : nWidth - 1 - nColumn; };
    // The rows of the tiles, and the run columns of the pair.
    const SQmTruncRange sRowRange = QmTruncRange(0, nRows);
    const SQmTruncRange sColumnRange = QmTruncRange(nColumnOffset, nColumnOffset + 2LL * nWidth);

    int nLineStart = INT_MAX;
    for (int i = 0; i < nCount; ++i) {
        const unsigned char* pRecord = pBytes + static_cast<size_t>(i) * c_nStride;
        const SCoordinates<TPoint> sPoint(pRecord);
        // A NaN or infinite x or y fails the range tests of its row or column.
        if (!std::isfinite(sPoint.z))
            continue;
        const float fRow = static_cast<float>(sPoint.y - fYMin) / fStep;
        if (!sRowRange.Contains(fRow))
            continue;
        const float fRunColumn = static_cast<float>(c_bPlus ? sPoint.x - fStartX : fStartX - sPoint.x) / fStep;
        if (!sColumnRange.Contains(fRunColumn))
            continue;
        const int nRow = static_cast<int>(fRow);
        const int nPairColumn = static_cast<int>(fRunColumn) - nColumnOffset;
        int nTileColumn = nPairColumn;
        int nTile = 0;
        if (nTileColumn >= nWidth) {
            nTileColumn -= nWidth;
            nTile = 1;
        }
        const STileView& sTile = aTile[nTile];
        const int nValue = fnPointValue(sPoint.z, pRecord, nRow);
        const int nImageColumn = fnImageColumn(nTileColumn);
        if (sTile.pGridRow0 != nullptr) {
            const size_t nCell = static_cast<size_t>(nRow) * nWidth + nImageColumn;
            std::memcpy(sTile.pGridRow0 + nCell * c_nStride + c_nCellOffset, pRecord, sizeof(TPoint));
        }
        TPixel* pRow = reinterpret_cast<TPixel*>(sTile.pImageRow0) + static_cast<size_t>(nRow) * nWidth;
        pRow[nImageColumn] = static_cast<TPixel>(nValue);
        nWrittenTiles |= 1u << nTile;

        if (nPairColumn < nLineStart) {
            nLineStart = nPairColumn;
            anLeadColumn[nTile] = c_bWide ? nPairColumn : nTileColumn;
        }

        int& nLast = sTile.pLastColumn[nRow];
        const int nGap = nTileColumn - nLast - 1;
        if (nLast != -1 && nGap > 0 && (c_bWide || nGap <= c_nShortGap)) {
            // Straight line from the row's last pixel to the new one, in whole levels.
            const int nFrom = pRow[fnImageColumn(nLast)];
            const bool bRising = nValue >= nFrom;
            const int nSlope = (bRising ? nValue - nFrom : nFrom - nValue) / nGap;
            for (int k = 1; k <= nGap; ++k)
                pRow[fnImageColumn(nLast + k)] = static_cast<TPixel>(bRising ? nFrom + k * nSlope : nFrom - k * nSlope);
        }
        if (nTileColumn > nLast)
            nLast = nTileColumn;
    }
    for (int j = 0; j < 2; ++j) {
        m_sTile[j].nLeadColumn = anLeadColumn[j];
        m_sTile[j].bWritten = m_sTile[j].bWritten || (nWrittenTiles >> j & 1u) != 0;
    }
    nSmallest = nLineStart;
    return nWrittenTiles != 0;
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
