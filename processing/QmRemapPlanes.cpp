#include "processing/QmRemapPlanes.h"

#include <algorithm>
#include <cmath>

#include "processing/QmDepthRounding.h"

namespace {

bool _IsGapValue(float fValue, EQmGapValue eValue)
{
    return eValue == keGapValue_Positive ? fValue > 0.0f : fValue >= 0.0f;
}

// A float bound of a cell's pixel range as an integer: truncated toward zero,
// NaN counting as 0, saturated at the ends of int.
long long _Bound(float fBound)
{
    return QmSaturateToInt(std::trunc(static_cast<double>(fBound)));
}

} // namespace

void QmFillGaps(float* pLine, size_t nCount, size_t nStride, EQmGapValue eValue)
{
    size_t nLast = nCount; // position of the latest value, nCount before the first
    for (size_t c = 0; c < nCount; ++c) {
        const float fValue = pLine[c * nStride];
        if (!_IsGapValue(fValue, eValue))
            continue;
        if (nLast != nCount && c - nLast > 1) {
            const float fBase = pLine[nLast * nStride];
            const float fStep = (fValue - fBase) / static_cast<float>(c - nLast);
            float fRunning = fBase;
            for (size_t p = nLast + 1; p < c; ++p) {
                fRunning += fStep;
                pLine[p * nStride] = fRunning;
            }
        }
        nLast = c;
    }
}

void QmFillPlaneGaps(float* pPlane, size_t nWidth, size_t nHeight, size_t nStride)
{
    for (size_t y = 0; y < nHeight; ++y)
        QmFillGaps(pPlane + y * nWidth * nStride, nWidth, nStride, keGapValue_Positive);
    for (size_t x = 0; x < nWidth; ++x)
        QmFillGaps(pPlane + x * nStride, nHeight, nWidth * nStride, keGapValue_NonNegative);
}

void QmFillReverseCells(const SQmKP2DPointF* pPairs, size_t nCols, size_t nRows, float* pXPlane, float* pYPlane,
                        int nMapWidth, int nMapHeight)
{
    if (nCols < 2 || nRows < 2 || nMapWidth <= 0 || nMapHeight <= 0)
        return;
    const long long nMapSize = static_cast<long long>(nMapWidth) * nMapHeight;
    for (size_t i = 0; i + 1 < nRows; ++i) {
        for (size_t j = 0; j + 1 < nCols; ++j) {
            const SQmKP2DPointF sP = pPairs[i * nCols + j];
            const SQmKP2DPointF sR = pPairs[i * nCols + j + 1];
            const SQmKP2DPointF sD = pPairs[(i + 1) * nCols + j];
            // Negative and NaN corners fail these tests.
            if (!(sP.x >= 0.0f) || !(sP.y >= 0.0f) || _Bound(sP.x) >= nMapWidth || _Bound(sP.y) >= nMapHeight)
                continue;
            // Pixels beyond the map's last index are never written, so the
            // ranges are bounded by it without changing what is written.
            const long long nKEnd = std::min(_Bound(std::floor(sR.x)), nMapSize - 1);
            const long long nLEnd = std::min(_Bound(std::floor(sD.y)), static_cast<long long>(nMapHeight) - 1);
            for (long long k = _Bound(std::ceil(sP.x)); k <= nKEnd; ++k) {
                const float fX = static_cast<float>(j) + (static_cast<float>(k) - sP.x) / (sR.x - sP.x);
                for (long long l = _Bound(std::ceil(sP.y)); l <= nLEnd; ++l) {
                    const long long nIndex = k + static_cast<long long>(nMapWidth) * l;
                    if (nIndex >= nMapSize)
                        break;
                    pXPlane[nIndex] = fX;
                    pYPlane[nIndex] = static_cast<float>(i) + (static_cast<float>(l) - sP.y) / (sD.y - sP.y);
                }
            }
        }
    }
}
