/*
 * Reads a memory block as four float planes, two pairs of X and Y, that give a source position for
 * each map pixel. _Init checks the block and sets up the planes; the queries then look up single
 * points or rectangles in the pair chosen by byFirst. The object holds a reference on the block
 * for as long as it lives.
 */
#include "CQmMapData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "QmSafeRelease.h"
#include "kernel/QmBlockLock.h"
#include "kernel/QmHandOut.h"
#include "processing/QmDepthRounding.h"

namespace {

constexpr unsigned int c_nPlaneCount = 4;

// A plane element as a pixel position: truncated toward zero, NaN giving 0.
int _TruncToInt(float fValue)
{
    return QmSaturateToInt(std::trunc(static_cast<double>(fValue)));
}

bool _HasValue(float fValue)
{
    // Both NaN and -1 mark an element without a position.
    return !std::isnan(fValue) && fValue != -1.0f;
}

int _ToInt(unsigned int nValue)
{
    return static_cast<int>(std::min<unsigned int>(nValue, INT_MAX));
}

// The extreme of the plane values along one border line, each compared with
// the running result converted to float and taken truncated; false when the
// line holds no value.
template <typename TWins>
bool _ScanBorder(const float* pStart, int nCount, int nStride, TWins&& fnWins, int& nResult)
{
    bool bFound = false;
    for (int n = 0; n < nCount; ++n) {
        const float fValue = pStart[static_cast<long long>(n) * nStride];
        // The first value always wins, so what nResult held before does not matter. For a minimum,
        // 7.9, 7.2, 6.5 gives 7, stays at 7 because 7.2 is not below it, then gives 6.
        if (_HasValue(fValue) && (!bFound || fnWins(fValue, static_cast<float>(nResult)))) {
            nResult = _TruncToInt(fValue);
            bFound = true;
        }
    }
    return bFound;
}

} // namespace

bool CQmMapData::CreateInstance(const SQmVideoResolution& sOriResolution, const SQmVideoResolution& sMapResolution,
                                IQmMemBlock* pIMemBlock, IQmMapData** ppOut)
{
    if (ppOut == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmMapData(), ppOut, keFailedOut_Keep,
                     [&](CQmMapData& sObject) { return sObject._Init(sOriResolution, sMapResolution, pIMemBlock); });
}

CQmMapData::~CQmMapData()
{
    QmSafeRelease(&m_pIMemBlock);
}

bool CQmMapData::_Init(const SQmVideoResolution& sOriResolution, const SQmVideoResolution& sMapResolution,
                       IQmMemBlock* pIMemBlock)
{
    // The planes store their size as int, so larger sizes are refused before the casts below.
    if (pIMemBlock == nullptr || sMapResolution.nWidth > INT_MAX || sMapResolution.nHeight > INT_MAX)
        return false;
    const unsigned long long nPlaneSize =
        static_cast<unsigned long long>(sMapResolution.nWidth) * sMapResolution.nHeight;
    CQmBlockLock sLock(pIMemBlock);
    // Dividing the block size avoids a product that could overflow: 1600 bytes hold 400 floats, so
    // 100 per plane.
    if (!sLock.IsLocked() || sLock.Get().nDataSize / sizeof(float) / c_nPlaneCount < nPlaneSize)
        return false;
    auto* pPlanes = reinterpret_cast<float*>(sLock.Get().pData);
    for (unsigned int n = 0; n < c_nPlaneCount; ++n)
        m_sMapData[n] = {pPlanes + n * nPlaneSize, static_cast<int>(sMapResolution.nWidth),
                         static_cast<int>(sMapResolution.nHeight)};
    // Taken only once every check has passed; after a failure m_pIMemBlock is not set by this
    // call.
    pIMemBlock->AddRef();
    m_pIMemBlock = pIMemBlock;
    m_sOriResolution = sOriResolution;
    m_sMapResolution = sMapResolution;
    return true;
}

void CQmMapData::QueryMapData(unsigned char byFirst, SQmMapData& sXMap, SQmMapData& sYMap)
{
    // Only the descriptors are copied. Their pointers still lead into the block, so the caller
    // must keep it alive while using them.
    const SQmMapData* pPlanes = _Planes(byFirst);
    sXMap = pPlanes[0];
    sYMap = pPlanes[1];
}

SQmKP2DPoint CQmMapData::QueryOriPoint(unsigned char byFirst, const SQmKP2DPoint& sPoint)
{
    const SQmMapData& sX = _Planes(byFirst)[0];
    const SQmMapData& sY = _Planes(byFirst)[1];
    // A point outside the map gives (0, 0), which a point inside can give as well.
    if (sPoint.x < 0 || sPoint.y < 0 || sPoint.x >= sX.nWidth || sPoint.y >= sX.nHeight)
        return {0, 0};
    const long long nIndex = static_cast<long long>(sPoint.y) * sX.nWidth + sPoint.x;
    // Bounded by the plane's own size, not the source resolution.
    return {std::clamp(_TruncToInt(sX.pData[nIndex]), 0, sX.nWidth),
            std::clamp(_TruncToInt(sY.pData[nIndex]), 0, sX.nHeight)};
}

SQmKPROIRect CQmMapData::QueryOriRect(unsigned char byFirst, const SQmKPROIRect& sRect)
{
    const SQmMapData& sX = _Planes(byFirst)[0];
    const SQmMapData& sY = _Planes(byFirst)[1];
    const int nOriWidth = _ToInt(m_sOriResolution.nWidth);
    const int nOriHeight = _ToInt(m_sOriResolution.nHeight);
    // The full map stands for the full source, without reading any plane.
    if (sRect.nLeft == 0 && sRect.nRight == sX.nWidth && sRect.nTop == 0 && sRect.nBottom == sX.nHeight)
        return {0, nOriWidth, 0, nOriHeight};

    // Only the part of the rectangle inside the planes is read.
    const int nLeft = std::max(sRect.nLeft, 0);
    const int nRight = std::min(sRect.nRight, sX.nWidth);
    const int nTop = std::max(sRect.nTop, 0);
    const int nBottom = std::min(sRect.nBottom, sX.nHeight);
    // A side keeps its full-source value when its border holds no position or the rectangle misses
    // the planes.
    SQmKPROIRect sResult{0, nOriWidth, 0, nOriHeight};
    if (nLeft < nRight && nTop < nBottom) {
        const auto fnBelow = [](float fValue, float fResult) { return fValue < fResult; };
        const auto fnAbove = [](float fValue, float fResult) { return fValue > fResult; };
        const long long nWidth = sX.nWidth;
        const int nColumns = nRight - nLeft;
        const int nRows = nBottom - nTop;
        int nValue = 0;
        // Only the four borders are read, not the inside: the top row for the smallest Y, the
        // bottom row for the largest, the left column for the smallest X, the right column for the
        // largest.
        if (_ScanBorder(sY.pData + nTop * nWidth + nLeft, nColumns, 1, fnBelow, nValue))
            sResult.nTop = nValue;
        if (_ScanBorder(sY.pData + (nBottom - 1) * nWidth + nLeft, nColumns, 1, fnAbove, nValue))
            sResult.nBottom = nValue;
        // A stride of one plane width walks down a column.
        if (_ScanBorder(sX.pData + nTop * nWidth + nLeft, nRows, sX.nWidth, fnBelow, nValue))
            sResult.nLeft = nValue;
        // Right is exclusive, so the last column is nRight - 1.
        if (_ScanBorder(sX.pData + nTop * nWidth + nRight - 1, nRows, sX.nWidth, fnAbove, nValue))
            sResult.nRight = nValue;
    }
    // Positions can lie beyond the source, so the sides are limited to it.
    sResult.nLeft = std::max(sResult.nLeft, 0);
    sResult.nTop = std::max(sResult.nTop, 0);
    sResult.nRight = std::min(sResult.nRight, nOriWidth);
    sResult.nBottom = std::min(sResult.nBottom, nOriHeight);
    return sResult;
}

void CQmMapData::QueryMapResolution(SQmVideoResolution& sResolution)
{
    sResolution = m_sMapResolution;
}
