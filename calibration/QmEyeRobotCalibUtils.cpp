#include "QmEyeRobotCalibUtils.h"

#include <opencv2/core.hpp>

#include "QmErrorCodes.h"
#include "imaging/QmOpenCVCall.h"

namespace {

// An affine transform has 12 unknowns, three equations per pair.
constexpr int c_nMinPairs = 4;
constexpr int c_nMaxPairs = 64;
// The normal matrix counts as singular when its smallest singular value is
// this small against its largest: relative, so that points in millimetres on
// a tilted plane are caught as well as points on z = 0.
constexpr double c_dSingularRatio = 1e-12;

// 4 x n: column i is (x, y, z, 1).
cv::Mat _Homogeneous(const SQmKP3DPoint* pPoints, int nCount)
{
    cv::Mat m(4, nCount, CV_64F);
    for (int i = 0; i < nCount; ++i) {
        m.at<double>(0, i) = pPoints[i].x;
        m.at<double>(1, i) = pPoints[i].y;
        m.at<double>(2, i) = pPoints[i].z;
        m.at<double>(3, i) = 1.0;
    }
    return m;
}

} // namespace

int QmEyeRobotCalibUtils::QmCameraToHandCalib_Process(int nCount, SQmKP3DPoint* pCamera, SQmKP3DPoint* pRobot,
                                                      double* pTransform)
{
    if (nCount < c_nMinPairs || nCount > c_nMaxPairs || pCamera == nullptr || pRobot == nullptr ||
        pTransform == nullptr)
        return keErrInvalidParam;
    int nResult = keErrInvalidParam;
    QmOpenCVCall([&] {
        const cv::Mat mCamera = _Homogeneous(pCamera, nCount), mRobot = _Homogeneous(pRobot, nCount);
        const cv::Mat mNormal = mCamera * mCamera.t();
        cv::Mat mSingular;
        cv::SVD::compute(mNormal, mSingular, cv::SVD::NO_UV);
        // Singular values come in descending order.
        if (!(mSingular.at<double>(3) >= c_dSingularRatio * mSingular.at<double>(0)))
            return;
        const cv::Mat mTransform = mRobot * mCamera.t() * mNormal.inv(cv::DECOMP_LU);
        for (int i = 0; i < 16; ++i)
            pTransform[i] = mTransform.at<double>(i / 4, i % 4);
        nResult = keErrSuccess;
    });
    return nResult;
}

int QmEyeRobotCalibUtils::CoordinateConversion_Camera2Hand(int nCount, SQmKP3DPoint* pIn, SQmKP3DPoint* pOut,
                                                           double* pTransform)
{
    if (pIn == nullptr || pOut == nullptr || pTransform == nullptr)
        return keErrInvalidParam;
    const double* t = pTransform;
    for (int i = 0; i < nCount; ++i) {
        const double x = pIn[i].x, y = pIn[i].y, z = pIn[i].z;
        pOut[i] = {t[0] * x + t[1] * y + t[2] * z + t[3], t[4] * x + t[5] * y + t[6] * z + t[7],
                   t[8] * x + t[9] * y + t[10] * z + t[11]};
    }
    return keErrSuccess;
}
