// The per-record tile writers: placing a scan line's points into the tile pair,
// with the depth, grey and intensity values, and what follows each line.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "CQmPointCloudDepthAftertProcess.h"
#include "files/QmPointLayout.h"
#include "processing/QmDepthRounding.h"
#include "processing/QmRangeScan.h"

namespace {

// Where a line's smallest pair column starts: above every column.
constexpr int c_nNoColumnYet = INT_MAX;

// Where the first line's x scan starts: a range that any finite x replaces.
constexpr SQmKPRangeD c_sLineXRangeStart = {9999999.0, -9999999.0};

template <typename TTraits>
bool _IsFinite(const SQmNativeCoordinates<TTraits>& sPoint)
{
    return std::isfinite(sPoint.x) && std::isfinite(sPoint.y) && std::isfinite(sPoint.z);
}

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

// The colour bytes' mean, or the single grey byte, of the record's word.
template <typename TTraits>
struct SGrayValue
{
    template <typename TCoord>
    int operator()(TCoord, const unsigned char* pRecord, int) const
    {
        const unsigned char* pWord = pRecord + TTraits::c_nWordAt;
        return TTraits::c_eWord == kePointWord_RGBA ? (pWord[0] + pWord[1] + pWord[2]) / 3 : pWord[0];
    }
};

template <typename TValue>
constexpr bool c_bIsGrayValue = false;
template <typename TTraits>
constexpr bool c_bIsGrayValue<SGrayValue<TTraits>> = true;

// The intensity truncated toward zero, saturated to the pixel's range (NaN
// gives 0) so that a bright point never wraps round to a dark pixel.
template <typename TTraits>
struct SIntensityValue
{
    float fMaxValue;
    int nMaxValue;

    int operator()(float, const unsigned char* pRecord, int) const
    {
        float fIntensity = 0.0f;
        std::memcpy(&fIntensity, pRecord + TTraits::c_nIntensityAt, sizeof(float));
        if (!(fIntensity > 0.0f))
            return 0;
        return fIntensity >= fMaxValue ? nMaxValue : static_cast<int>(fIntensity);
    }
};

} // namespace

void CQmPointCloudDepthAftertProcess::CloudPointProc(SQmLaserLineData* pLine)
{
    if (m_bInCallBack || pLine == nullptr || !m_bRunning || pLine->nPointCount < 1 || pLine->p3DPoint == nullptr)
        return;
    const unsigned char* pBytes = pLine->p3DPoint;
    const int nCount = pLine->nPointCount;
    if (m_eProcType == kePointAfterProcType_Intensity) {
        if (m_eDataType == keResultDataType_PointXYZI)
            _CloudPointProcForXYZI(pBytes, nCount);
        return;
    }
    const bool bGray = m_eProcType == kePointAfterProcType_Gray;
    if (!bGray && m_eProcType != kePointAfterProcType_Depth)
        return;
    QmVisitLayout(m_eDataType, [&](auto sTraits) {
        using TTraits = decltype(sTraits);
        if constexpr (QmHasColourWord(TTraits::c_eWord)) {
            if (bGray) {
                _PlaceLine<TTraits>(pBytes, nCount, SGrayValue<TTraits>{});
                return;
            }
        }
        if (!bGray)
            _CloudPointProcForPlusDirect<TTraits>(pBytes, nCount);
    });
}

template <typename TTraits>
void CQmPointCloudDepthAftertProcess::_CloudPointProcForPlusDirect(const unsigned char* pBytes, int nCount)
{
    using TCoord = typename SQmNativeCoordinates<TTraits>::TCoord;
    const SDepthScale sScale{m_sRun.fZSpan, static_cast<float>(m_sRun.nMaxValue), m_sRun.nMaxValue};
    // A run laid out at all has the table of its rows in base-line mode.
    if (m_sRun.bBaseLineMode && m_pBaseLineDepth != nullptr)
        _PlaceLine<TTraits>(pBytes, nCount, SBaseLineDepthValue{m_pBaseLineDepth, sScale});
    else
        _PlaceLine<TTraits>(pBytes, nCount, SDepthValue<TCoord>{static_cast<TCoord>(m_sRun.fZMax), sScale});
}

void CQmPointCloudDepthAftertProcess::_CloudPointProcForXYZI(const unsigned char* pBytes, int nCount)
{
    using TTraits = SQmPointTraits<keResultDataType_PointXYZI>;
    const SIntensityValue<TTraits> sValue{static_cast<float>(m_sRun.nMaxValue), m_sRun.nMaxValue};
    _PlaceLine<TTraits>(pBytes, nCount, sValue);
}

template <typename TTraits, typename TValue>
void CQmPointCloudDepthAftertProcess::_PlaceLine(const unsigned char* pBytes, int nCount, const TValue& fnValue)
{
    constexpr size_t c_nStride = sizeof(typename TTraits::TRecord);
    if (m_bFirstLine) {
        SQmKPRangeD sXRange = c_sLineXRangeStart;
        for (int i = 0; i < nCount; ++i) {
            const SQmNativeCoordinates<TTraits> sPoint(pBytes + static_cast<size_t>(i) * c_nStride);
            if (_IsFinite(sPoint))
                QmExtendRange(sXRange, sPoint.x);
        }
        if (!_LayoutTiles(sXRange.dMin, sXRange.dMax, static_cast<int>(c_nStride)))
            return;
    }
    // The pixel width and the direction are fixed per run: each pair gets a
    // loop of its own. Grey tiles are always 8-bit.
    int nSmallest = 0;
    bool bPlaced = false;
    const bool bPlus = m_eRunDirect == keObjRunDirect_Plus;
    if (!c_bIsGrayValue<TValue> && m_sRun.nBitDepth == 16)
        bPlaced = bPlus ? _PlacePoints<uint16_t, true, TTraits>(pBytes, nCount, fnValue, nSmallest)
                        : _PlacePoints<uint16_t, false, TTraits>(pBytes, nCount, fnValue, nSmallest);
    else
        bPlaced = bPlus ? _PlacePoints<uint8_t, true, TTraits>(pBytes, nCount, fnValue, nSmallest)
                        : _PlacePoints<uint8_t, false, TTraits>(pBytes, nCount, fnValue, nSmallest);
    _EndLine(bPlaced, nSmallest);
}

template <typename TPixel, bool c_bPlus, typename TTraits, typename TValue>
bool CQmPointCloudDepthAftertProcess::_PlacePoints(const unsigned char* pBytes, int nCount, const TValue& fnValue,
                                                   int& nSmallest)
{
    using TCoord = typename SQmNativeCoordinates<TTraits>::TCoord;
    // 16-bit tiles fill gaps of any length and keep pair columns as lead;
    // 8-bit and grey tiles fill gaps of at most 2 pixels and keep tile columns.
    constexpr bool c_bWide = sizeof(TPixel) == 2;
    constexpr int c_nShortGap = 2;
    // A grid cell is one record: the record is copied from its coordinates
    // on, so layout 0's index and padding stay zero in the grid.
    constexpr size_t c_nStride = sizeof(typename TTraits::TRecord);
    constexpr size_t c_nCellOffset = TTraits::c_nCoordsAt;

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

    int nLineStart = c_nNoColumnYet;
    for (int i = 0; i < nCount; ++i) {
        const unsigned char* pRecord = pBytes + static_cast<size_t>(i) * c_nStride;
        const SQmNativeCoordinates<TTraits> sPoint(pRecord);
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
            std::memcpy(sTile.pGridRow0 + nCell * c_nStride + c_nCellOffset, pRecord + c_nCellOffset,
                        c_nStride - c_nCellOffset);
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
        if (nLast != c_nNoLastColumn && nGap > 0 && (c_bWide || nGap <= c_nShortGap)) {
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
