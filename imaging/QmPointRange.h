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
    constexpr TCoord c_tInfinity = std::numeric_limits<TCoord>::infinity();
    // Four points at a time, one coordinate of each in a lane of a vector,
    // and a bound per lane.
    constexpr unsigned int c_nLanes = 4;
    using TLanes __attribute__((vector_size(c_nLanes * sizeof(TCoord)))) = TCoord;
    constexpr unsigned int c_nAxes = bWithZ ? 3 : 2;
    TLanes aMin[c_nAxes];
    TLanes aMax[c_nAxes];
    for (unsigned int a = 0; a < c_nAxes; ++a) {
        aMin[a] = TLanes{} + c_tInfinity;
        aMax[a] = TLanes{} - c_tInfinity;
    }
    // Written without branches: a point that does not count offers the
    // neutral bounds, so that no NaN reaches a comparison.
    const auto fnTake = [&](unsigned int a, TLanes vValue, auto vCounts) {
        const TLanes vLow = vCounts ? vValue : TLanes{} + c_tInfinity;
        const TLanes vHigh = vCounts ? vValue : TLanes{} - c_tInfinity;
        aMin[a] = vLow < aMin[a] ? vLow : aMin[a];
        aMax[a] = vHigh > aMax[a] ? vHigh : aMax[a];
    };
    // The c_nLanes records from pGroup on.
    const auto fnTakeGroup = [&](const unsigned char* pGroup) {
        const auto fnPoint = [pGroup](unsigned int k) {
            return SQmNativeCoordinates<TTraits>(pGroup + k * c_nRecordSize);
        };
        const SQmNativeCoordinates<TTraits> a0 = fnPoint(0), a1 = fnPoint(1), a2 = fnPoint(2), a3 = fnPoint(3);
        const TLanes vX = {a0.x, a1.x, a2.x, a3.x};
        const TLanes vY = {a0.y, a1.y, a2.y, a3.y};
        // v - v is 0 for a finite v and NaN for an infinite or NaN one.
        const auto vXY = (vX - vX == 0) & (vY - vY == 0);
        fnTake(0, vX, vXY);
        fnTake(1, vY, vXY);
        if constexpr (bWithZ) {
            const TLanes vZ = {a0.z, a1.z, a2.z, a3.z};
            fnTake(2, vZ, vXY & (vZ > static_cast<TCoord>(c_dInvalidDepth)));
        }
    };
    const unsigned int nWhole = nCount - nCount % c_nLanes;
    for (unsigned int i = 0; i < nWhole; i += c_nLanes)
        fnTakeGroup(pPoints + size_t{i} * c_nRecordSize);
    if (nWhole < nCount) {
        // The last records, the last of them repeated to a whole group.
        unsigned char aGroup[c_nLanes * c_nRecordSize];
        for (unsigned int k = 0; k < c_nLanes; ++k)
            std::memcpy(aGroup + k * c_nRecordSize, pPoints + size_t{std::min(nWhole + k, nCount - 1)} * c_nRecordSize,
                        c_nRecordSize);
        fnTakeGroup(aGroup);
    }
    TCoord aBound[2][c_nAxes];
    for (unsigned int a = 0; a < c_nAxes; ++a) {
        aBound[0][a] = aMin[a][0];
        aBound[1][a] = aMax[a][0];
        for (unsigned int k = 1; k < c_nLanes; ++k) {
            aBound[0][a] = std::min(aBound[0][a], aMin[a][k]);
            aBound[1][a] = std::max(aBound[1][a], aMax[a][k]);
        }
    }
    // A counted x is finite, so the bounds cross only when none counted.
    if (!(aBound[0][0] <= aBound[1][0]))
        return false;
    // Which lane's zero wins is of no meaning: a bound of zero is +0.
    const auto fnBound = [](TCoord tBound) { return double{tBound} + 0.0; };
    bool bHasZ = false;
    double dMinZ = 0.0;
    double dMaxZ = 0.0;
    if constexpr (bWithZ) {
        // A valid z of +infinity still counts: the range then has no finite width.
        bHasZ = aBound[0][2] <= aBound[1][2];
        dMinZ = bHasZ ? fnBound(aBound[0][2]) : 0.0;
        dMaxZ = bHasZ ? fnBound(aBound[1][2]) : 0.0;
    }
    sRange = {fnBound(aBound[0][0]),
              fnBound(aBound[1][0]),
              fnBound(aBound[0][1]),
              fnBound(aBound[1][1]),
              dMinZ,
              dMaxZ,
              bHasZ};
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
