#pragma once

#include <cmath>
#include <cstdint>

#include "files/QmPointLayout.h"

// The extent of a point array, shared by the depth and grey images.

// A z at or below this, or NaN, marks a point where nothing was measured.
constexpr double c_dInvalidDepth = -1000.0;

inline bool QmIsValidDepth(double dZ)
{
    return dZ > c_dInvalidDepth;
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

// False when no point has a finite x and y.
template <typename TTraits>
bool QmScanPointRange(const unsigned char* pPoints, unsigned int nCount, SQmPointRange& sRange)
{
    constexpr size_t nRecordSize = sizeof(typename TTraits::TRecord);
    bool bHasXY = false;
    sRange = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, false};
    for (unsigned int i = 0; i < nCount; ++i) {
        const SQmKP3DPoint sPoint = QmReadCoordinatesOf<TTraits>(pPoints + i * nRecordSize);
        if (!std::isfinite(sPoint.x) || !std::isfinite(sPoint.y))
            continue;
        if (!bHasXY) {
            sRange.dMinX = sRange.dMaxX = sPoint.x;
            sRange.dMinY = sRange.dMaxY = sPoint.y;
            bHasXY = true;
        } else {
            sRange.dMinX = std::fmin(sRange.dMinX, sPoint.x);
            sRange.dMaxX = std::fmax(sRange.dMaxX, sPoint.x);
            sRange.dMinY = std::fmin(sRange.dMinY, sPoint.y);
            sRange.dMaxY = std::fmax(sRange.dMaxY, sPoint.y);
        }
        if (!QmIsValidDepth(sPoint.z))
            continue;
        if (!sRange.bHasZ) {
            sRange.dMinZ = sRange.dMaxZ = sPoint.z;
            sRange.bHasZ = true;
        } else {
            sRange.dMinZ = std::fmin(sRange.dMinZ, sPoint.z);
            sRange.dMaxZ = std::fmax(sRange.dMaxZ, sPoint.z);
        }
    }
    return bHasXY;
}

// The range of a layout known only at run time; false as above, or for a
// layout outside 0 to 6 (bKnown then false).
inline bool QmScanPointRange(int nType, const void* pPoints, unsigned int nCount, SQmPointRange& sRange, bool& bKnown)
{
    bool bFound = false;
    bKnown = QmVisitLayout(nType, [&](auto sTraits) {
        bFound = QmScanPointRange<decltype(sTraits)>(static_cast<const unsigned char*>(pPoints), nCount, sRange);
    });
    return bFound;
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
