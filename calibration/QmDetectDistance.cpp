#include <algorithm>
#include <utility>

#include "QmDetectUtils.h"
#include "processing/QmDepthRounding.h"

namespace {

// Distance times disparity: Q[11] / Q[14], taken as the product with the reciprocal.
double _DisparityScale(const double* pQ)
{
    return pQ[11] * (1.0 / pQ[14]);
}

// Rounded half away from zero; false for NaN, the infinities and values whose
// rounding has no int.
bool _RoundToInt(double dValue, int& nValue)
{
    const double dRounded = QmRoundHalfAway(dValue);
    if (!(dRounded >= -2147483648.0 && dRounded <= 2147483647.0))
        return false;
    nValue = static_cast<int>(dRounded);
    return true;
}

void _OrderColumns(SQmKPROIRect& sRoi)
{
    if (sRoi.nRight < sRoi.nLeft)
        std::swap(sRoi.nLeft, sRoi.nRight);
}

} // namespace

void QmDetectUtils::QueryDistanceFromROI(const SQmKPROIRect& sLeft, const SQmKPROIRect& sRight, double* pQ, int nOffset,
                                         double& dNear, double& dFar)
{
    if (pQ == nullptr)
        return;
    const double dScale = _DisparityScale(pQ);
    // Disparities in 64 bits: edges anywhere in int cannot overflow.
    const double dA = dScale / static_cast<double>(static_cast<long long>(sLeft.nRight) - sRight.nLeft + nOffset);
    const double dB = dScale / static_cast<double>(static_cast<long long>(sLeft.nLeft) - sRight.nRight + nOffset);
    dNear = std::min(dA, dB);
    dFar = std::max(dA, dB);
    if (dNear < 0)
        dNear = 0;
}

void QmDetectUtils::QueryROIFromDistance(double dDist1, double dDist2, double* pQ, int nOffset,
                                         const SQmVideoResolution& sFrame, SQmKPROIRect& sLeft, SQmKPROIRect& sRight)
{
    if (pQ == nullptr)
        return;
    const double dScale = _DisparityScale(pQ);
    int nQuotientA = 0;
    int nQuotientB = 0;
    if (!_RoundToInt(dScale / dDist1, nQuotientA) || !_RoundToInt(dScale / dDist2, nQuotientB))
        return;
    const long long nDisparityA = static_cast<long long>(nQuotientA) - nOffset;
    const long long nDisparityB = static_cast<long long>(nQuotientB) - nOffset;
    // Halved on the unsigned difference with the width, as the frame is
    // unsigned: a disparity beyond the width wraps rather than going negative.
    const unsigned int nRightLeft =
        (sFrame.nWidth - static_cast<unsigned int>(std::min(nDisparityA, nDisparityB))) >> 1;
    const unsigned int nRightRight =
        (sFrame.nWidth - static_cast<unsigned int>(std::max(nDisparityA, nDisparityB))) >> 1;
    sRight.nLeft = static_cast<int>(nRightLeft);
    sRight.nRight = static_cast<int>(nRightRight);
    sLeft.nLeft = static_cast<int>(sFrame.nWidth - nRightLeft);
    sLeft.nRight = static_cast<int>(sFrame.nWidth - nRightRight);
    _OrderColumns(sRight);
    _OrderColumns(sLeft);
}
