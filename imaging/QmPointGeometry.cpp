// Small geometry helpers beside the point images: the overlap of two
// profiles, a disparity from a distance and a pixel width.
#include <cmath>

#include "QmErrorCodes.h"
#include "QmImageUtils.h"

namespace {

// Smallest divisor CalcDisparityFromDistance accepts; smaller, zero and negative values give 0
// there.
constexpr double c_dSmallest = 1e-7;

// trunc(v + 0.5) as an int; 0 when that has no int (NaN, the infinities).
int _RoundToInt(double v)
{
    const double dRounded = std::trunc(v + 0.5);
    // Converting a double outside int's range is undefined, so the bounds come first; NaN fails
    // both comparisons and also gives 0.
    if (!(dRounded > -2147483649.0 && dRounded < 2147483648.0))
        return 0;
    return static_cast<int>(dRounded);
}

// y of M * (x, y, z, 1).
double _TransformedY(const double (*pTransform)[4], const SQmKP3DPosition& sPosition)
{
    const double* pRow = pTransform[1];
    const SQmKP3DPoint& sPoint = sPosition.s3DPoint;
    return pRow[0] * sPoint.x + pRow[1] * sPoint.y + pRow[2] * sPoint.z + pRow[3];
}

} // namespace

int QmImageUtils::GetFusionArea(double (*pTransform)[4], SQmKP3DPosition* pFirst, int nFirstCount,
                                SQmKP3DPosition* pSecond, int nSecondCount, int& nFirstBegin, int& nFirstEnd,
                                int& nSecondBegin, int& nSecondEnd, bool& bFirstLeads)
{
    if (pTransform == nullptr || pFirst == nullptr || pSecond == nullptr || nFirstCount <= 0 || nSecondCount <= 0)
        return keErrUnknown;
    nFirstBegin = 0;
    nFirstEnd = nFirstCount - 1;
    nSecondBegin = 0;
    nSecondEnd = nSecondCount - 1;
    const auto fnFirstY = [&](int i) { return pFirst[i].s3DPoint.y; };
    // Second-profile points are compared in the first profile's frame, so pTransform must map
    // second to first.
    const auto fnSecondY = [&](int j) { return _TransformedY(pTransform, pSecond[j]); };
    // The first index whose y lies above dLimit, or nNone.
    const auto fnFirstAbove = [](const auto& fnY, int nCount, double dLimit, int nNone) {
        for (int i = 0; i < nCount; ++i)
            if (fnY(i) > dLimit)
                return i;
        return nNone;
    };
    const double dA0 = fnFirstY(0);
    const double dA1 = fnFirstY(nFirstCount - 1);
    const double dB0 = fnSecondY(0);
    const double dB1 = fnSecondY(nSecondCount - 1);
    // One profile must start strictly inside the other's y span. Equal starts, disjoint spans and
    // NaN are refused, with the indices already set to the full ranges and bFirstLeads untouched.
    if (!((dA0 < dB0 && dB0 < dA1) || (dB0 < dA0 && dA0 < dB1)))
        return keErrUnknown;
    if (dA0 < dB0) {
        bFirstLeads = true;
        // With first y 0, 2, 4, 6, 8, 10 and second y 4, 6, 8, 10, 12, 14, nFirstBegin becomes 3
        // (y 6) and nSecondEnd 4 (y 12), the first point past the other's end.
        nFirstBegin = fnFirstAbove(fnFirstY, nFirstCount, dB0, nFirstBegin);
        if (dA1 < dB1)
            nSecondEnd = fnFirstAbove(fnSecondY, nSecondCount, dA1, nSecondEnd);
    } else {
        bFirstLeads = false;
        nSecondBegin = fnFirstAbove(fnSecondY, nSecondCount, dA0, nSecondBegin);
        if (dA1 > dB1)
            nFirstEnd = fnFirstAbove(fnFirstY, nFirstCount, dB1, nFirstEnd);
    }
    return keErrSuccess;
}

int QmImageUtils::CalcDisparityFromDistance(double dDistance, double* pQ)
{
    if (pQ == nullptr || pQ[14] < c_dSmallest || dDistance < c_dSmallest)
        return 0;
    // Solves distance = pQ[11] / (pQ[14] * disparity + pQ[15]) for the disparity: 1000, 0.01 and 0
    // at distance 500 give 200.
    return _RoundToInt((pQ[11] - pQ[15] * dDistance) / (pQ[14] * dDistance));
}

int QmImageUtils::CalcPixelWidthFromPhysicalWidth(double dDivisor, double dPhysicalWidth, double* pMatrix)
{
    if (pMatrix == nullptr || dDivisor == 0.0)
        return 0;
    // A tiny divisor may overflow to infinity, which _RoundToInt turns into 0.
    return _RoundToInt(pMatrix[10] * dPhysicalWidth / dDivisor);
}
