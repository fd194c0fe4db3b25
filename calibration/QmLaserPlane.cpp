// The laser plane fitted to points or rewritten from a normal, and the y range
// of a stereo ROI pair.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>

#include "QmMatrixUtils.h"
#include "imaging/QmOpenCVCall.h"

namespace {

constexpr int c_nMinPlanePoints = 10;

} // namespace

// Fits z = pPlane[0]·x + pPlane[1]·y + pPlane[2] by least squares of the distance at right angles
// to the plane, not along z. pPlane[3] is the mean z residual and pPlane[4] the root of the summed
// squares, which grows with nCount. pPlane keeps its contents unless QmOpenCVCall returns true.
void QmMatrixUtils::ComputeLaserPlane(SQmKP3DPosition* pPoints, int nCount, double* pPlane)
{
    if (pPoints == nullptr || pPlane == nullptr || nCount < c_nMinPlanePoints)
        return;
    double adPlane[5];
    const bool bFitted = QmOpenCVCall([&] {
        cv::Mat mPoints(nCount, 3, CV_32F);
        for (int i = 0; i < nCount; ++i) {
            float* pRow = mPoints.ptr<float>(i);
            pRow[0] = static_cast<float>(pPoints[i].s3DPoint.x);
            pRow[1] = static_cast<float>(pPoints[i].s3DPoint.y);
            pRow[2] = static_cast<float>(pPoints[i].s3DPoint.z);
        }
        cv::Mat mMean;
        cv::reduce(mPoints, mMean, 0, cv::REDUCE_AVG);
        // Dᵀ·P equals Dᵀ·D, the scatter of the centred points.
        cv::Mat mCentred = mPoints - cv::repeat(mMean, nCount, 1);
        cv::Mat mScatter;
        // The columns of D sum to zero, so the mean's share of P drops out and centring one factor
        // is enough.
        cv::gemm(mCentred, mPoints, 1.0, cv::noArray(), 0.0, mScatter, cv::GEMM_1_T);
        cv::Mat mW, mU, mVt;
        cv::SVD::compute(mScatter, mW, mU, mVt);
        // The normal is the direction of the smallest singular value.
        const float fNx = mVt.at<float>(2, 0), fNy = mVt.at<float>(2, 1), fNz = mVt.at<float>(2, 2);
        const float fK = fNx * mMean.at<float>(0) + fNy * mMean.at<float>(1) + fNz * mMean.at<float>(2);
        const double dNx = fNx, dNy = fNy, dNz = fNz, dK = fK;
        double dSum = 0.0, dSquares = 0.0;
        for (int i = 0; i < nCount; ++i) {
            const SQmKP3DPoint& s = pPoints[i].s3DPoint;
            const double dResidual = (dK - dNx * s.x - dNy * s.y) / dNz - s.z;
            dSum += dResidual;
            dSquares += dResidual * dResidual;
        }
        // Dividing by dNz cancels the arbitrary sign of the normal: (0, 0, -1) through a mean z of
        // 500 gives dK = -500 and still z = 500.
        adPlane[0] = -dNx / dNz;
        adPlane[1] = -dNy / dNz;
        adPlane[2] = dK / dNz;
        adPlane[3] = dSum / nCount;
        adPlane[4] = std::sqrt(dSquares);
    });
    if (bFitted)
        std::copy(adPlane, adPlane + 5, pPlane);
}

// Gives z = dScale·(dDistance - P·(x + dOffsetX) - Q·(y + dOffsetY)) / R for the normal (P, Q, R);
// only three values are written, against five in the fit.
void QmMatrixUtils::ComputeLaserPlane(double* pNormal, double* pPlane, double dDistance, double dScale, double dOffsetX,
                                      double dOffsetY)
{
    if (pNormal == nullptr || pPlane == nullptr)
        return;
    const double dP = pNormal[0], dQ = pNormal[1], dR = pNormal[2];
    pPlane[0] = -dP * dScale / dR;
    pPlane[1] = -dQ * dScale / dR;
    pPlane[2] = -dP * dOffsetX * dScale / dR - dQ * dOffsetY * dScale / dR + dDistance * dScale / dR;
}

// With pQ[7] = -240, pQ[14] = 0.25, pQ[15] = 0, a disparity of 8 and rows 200 to 300, dW is 2 and
// the range -20 to 30.
SQmKPRangeD QmMatrixUtils::Calc3DYValFromROI(const SQmKPROIRect& sFirst, const SQmKPROIRect& sSecond, double* pQ)
{
    if (pQ == nullptr)
        return {0.0, 0.0};
    // Widened before subtracting, so that the difference cannot overflow an int.
    const double dDisparity = static_cast<double>(int64_t{sSecond.nRight} - sFirst.nLeft);
    const double dW = pQ[14] * dDisparity + pQ[15];
    const double dY1 = (sFirst.nTop + pQ[7]) / dW;
    const double dY2 = (sFirst.nBottom + pQ[7]) / dW;
    if (dW == 0.0 || !std::isfinite(dY1) || !std::isfinite(dY2))
        return {0.0, 0.0};
    // A negative dW reverses the order of the two values.
    return {std::min(dY1, dY2), std::max(dY1, dY2)};
}
