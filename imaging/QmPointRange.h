#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "files/QmPointLayout.h"

// The extent of a point array, shared by the depth and grey images.

// A z at or below this, or NaN, marks a point where nothing was measured.
constexpr double c_dInvalidDepth = -1000.0;

template <typename TCoord>
inline bool QmIsValidDepth(TCoord tZ)
{
    return tZ > static_cast<TCoord>(c_dInvalidDepth);
}

struct SQmPointRange
{
    // Over the points whose x and y are finite.
    double dMinX;
    double dMaxX;
    double dMinY;
    double dMaxY;
    // Over those of them whose z is valid; bHasZ tells whether there are any.
    double dMinZ;
    double dMaxZ;
    bool bHasZ;
};

// False when no point has a finite x and y. The z range is scanned only when
// asked for (bHasZ is false otherwise). The scan compares in the records' own
// type: the smallest and largest value do not change when widened.
template <typename TTraits, bool bWithZ>
bool QmScanPointRange(const unsigned char* pPoints, unsigned int nCount, SQmPointRange& sRange)
{
    using TCoord = decltype(TTraits::TCoords::x);
    constexpr size_t c_nRecordSize = sizeof(typename TTraits::TRecord);
    using SCoords = SQmNativeCoordinates<TTraits>;
    const auto fnRead = [pPoints](unsigned int i) { return SCoords(pPoints + i * c_nRecordSize); };
    const auto fnHasXY = [](const SCoords& sPoint) { return std::isfinite(sPoint.x) && std::isfinite(sPoint.y); };
    unsigned int nFirst = 0;
    while (nFirst < nCount && !fnHasXY(fnRead(nFirst)))
        ++nFirst;
    if (nFirst == nCount)
        return false;
    // Written without branches: a point that does not count offers the
    // neutral bounds.
    constexpr TCoord c_tInfinity = std::numeric_limits<TCoord>::infinity();
    constexpr TCoord c_tLargest = std::numeric_limits<TCoord>::max();
    const SCoords sFirst = fnRead(nFirst);
    TCoord aMin[3] = {sFirst.x, sFirst.y, c_tInfinity};
    TCoord aMax[3] = {sFirst.x, sFirst.y, -c_tInfinity};
    for (unsigned int i = nFirst; i < nCount; ++i) {
        const SCoords sPoint = fnRead(i);
        const bool bXY = (std::fabs(sPoint.x) <= c_tLargest) & (std::fabs(sPoint.y) <= c_tLargest);
        aMin[0] = std::min(aMin[0], bXY ? sPoint.x : c_tInfinity);
        aMax[0] = std::max(aMax[0], bXY ? sPoint.x : -c_tInfinity);
        aMin[1] = std::min(aMin[1], bXY ? sPoint.y : c_tInfinity);
        aMax[1] = std::max(aMax[1], bXY ? sPoint.y : -c_tInfinity);
        if constexpr (bWithZ) {
            const bool bZ = bXY & QmIsValidDepth(sPoint.z);
            aMin[2] = std::min(aMin[2], bZ ? sPoint.z : c_tInfinity);
            aMax[2] = std::max(aMax[2], bZ ? sPoint.z : -c_tInfinity);
        }
    }
    // A valid z of +infinity still counts: the range then has no finite width.
    const bool bHasZ = aMin[2] <= aMax[2];
    sRange = {aMin[0], aMax[0], aMin[1], aMax[1], bHasZ ? double{aMin[2]} : 0.0, bHasZ ? double{aMax[2]} : 0.0, bHasZ};
    return true;
}

// The range of a layout known only at run time; false as above, or for a
// layout outside 0 to 6 (bKnown then false).
inline bool QmScanPointRange(int nType, const void* pPoints, unsigned int nCount, bool bWithZ, SQmPointRange& sRange,
                             bool& bKnown)
{
    bool bFound = false;
    bKnown = QmVisitLayout(nType, [&](auto sTraits) {
        using TTraits = decltype(sTraits);
        const unsigned char* pRecords = static_cast<const unsigned char*>(pPoints);
        bFound = bWithZ ? QmScanPointRange<TTraits, true>(pRecords, nCount, sRange)
                        : QmScanPointRange<TTraits, false>(pRecords, nCount, sRange);
    });
    return bFound;
}

// Truncation toward zero through an integer conversion, which x86-64 has in
// one instruction and std::trunc has not; values beyond 2^52 are integral.
inline double QmTrunc(double v)
{
    return std::fabs(v) < 4503599627370496.0 ? static_cast<double>(static_cast<int64_t>(v)) : v;
}

// trunc(v + 0.5) for v from -0.5 up to far inside int64_t: the rounding of
// grey levels and pixel cells. The sum is rounded to a double before it is
// truncated, as those rules ask; std::lround would take 0.5 - 2^-54 to 0.
inline int64_t QmTruncHalfUp(double v)
{
    const double dShifted = v + 0.5;
    return static_cast<int64_t>(dShifted);
}

// trunc(dSpan) + 2 * nBorder pixels; false when that passes INT_MAX (or dSpan is NaN).
inline bool QmPixelCount(double dSpan, unsigned int nBorder, unsigned int& nPixels)
{
    if (!(dSpan >= 0.0 && dSpan < 2147483648.0))
        return false;
    const int64_t nCount = static_cast<int64_t>(dSpan) + 2 * static_cast<int64_t>(nBorder);
    if (nCount > INT32_MAX)
        return false;
    nPixels = static_cast<unsigned int>(nCount);
    return true;
}
