/*
 * Converts rigid transforms between row-major 4 x 4 matrices, rotation vectors in degrees with an
 * offset, and the axes of a pose. The rotation sits in the top-left 3 x 3 and the offset in the
 * fourth column, at indices 3, 7 and 11. Results of the OpenCV work go to local arrays first and
 * reach the caller's memory only after QmOpenCVCall returns true.
 */
#include <cmath>
#include <cstring>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "QmMatrixUtils.h"
#include "imaging/QmOpenCVCall.h"

const double QmMatrixUtils::s_dPositiveMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

constexpr double c_dPi = 3.141592653589793;
// The shorter pi by which rotation vectors have always been turned into
// degrees; stored angles depend on it.
constexpr double c_dPiToDegrees = 3.1415926;
constexpr double c_dHalfRightAngle = 45.0;

void _SetRow(double* pRow, const SQmKP3DPointF& sAxis, double dSign)
{
    pRow[0] = dSign * sAxis.x;
    pRow[1] = dSign * sAxis.y;
    pRow[2] = dSign * sAxis.z;
}

double _Determinant(const double (&aRows)[3][3])
{
    return aRows[0][0] * (aRows[1][1] * aRows[2][2] - aRows[1][2] * aRows[2][1]) -
           aRows[0][1] * (aRows[1][0] * aRows[2][2] - aRows[1][2] * aRows[2][0]) +
           aRows[0][2] * (aRows[1][0] * aRows[2][1] - aRows[1][1] * aRows[2][0]);
}

} // namespace

// Uses the transpose as the inverse rotation, so the 3 x 3 part must be orthonormal; scale or
// shear gives a wrong result. The bottom row of pRT is not read but taken as (0, 0, 0, 1). The
// local array lets pInverse be pRT itself.
void QmMatrixUtils::GetInverseRT(double* pRT, double* pInverse)
{
    if (pRT == nullptr || pInverse == nullptr)
        return;
    double aInverse[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            aInverse[4 * i + j] = pRT[4 * j + i];
        // 0.0 - x rather than -x: a zero offset stays +0.0, so the inverse of
        // the identity is the identity bit for bit.
        aInverse[4 * i + 3] = 0.0 - (pRT[i] * pRT[3] + pRT[4 + i] * pRT[7] + pRT[8 + i] * pRT[11]);
    }
    std::memcpy(pInverse, aInverse, sizeof(aInverse));
}

bool QmMatrixUtils::IsPositiveMatrix(const double* pMatrix)
{
    // Bit for bit on purpose: -0.0 or a rounding residue is not the identity.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return pMatrix != nullptr && std::memcmp(pMatrix, s_dPositiveMatrix, sizeof(s_dPositiveMatrix)) == 0;
}

void QmMatrixUtils::GetPositiveMatrix(double* pMatrix)
{
    if (pMatrix != nullptr)
        std::memcpy(pMatrix, s_dPositiveMatrix, sizeof(s_dPositiveMatrix));
}

// Returns 0 on failure as well, so the result tells the caller nothing. Only the first three rows
// of pMatrix are written; the caller has to fill the last one.
int QmMatrixUtils::GetMatrixFromAxisAngleAndOffset(double* pAngles, double* pOffset, double* pMatrix)
{
    if (pAngles == nullptr || pOffset == nullptr || pMatrix == nullptr)
        return 0;
    double aRotation[9];
    const bool bDone = QmOpenCVCall([&] {
        cv::Mat mVector(3, 1, CV_64F);
        for (int i = 0; i < 3; ++i)
            mVector.at<double>(i) = pAngles[i] * c_dPi / 180.0;
        // The header already has the size and type of the result, so Rodrigues writes straight
        // into aRotation.
        cv::Mat mRotation(3, 3, CV_64F, aRotation);
        cv::Rodrigues(mVector, mRotation);
    });
    if (!bDone)
        return 0;
    for (size_t i = 0; i < 3; ++i) {
        std::memcpy(pMatrix + 4 * i, aRotation + 3 * i, 3 * sizeof(double));
        pMatrix[4 * i + 3] = pOffset[i];
    }
    return 0;
}

int QmMatrixUtils::GetAxisAngleAndOffsetFromMatrix(double* pMatrix, double* pAngles, double* pOffset)
{
    if (pMatrix == nullptr || pAngles == nullptr || pOffset == nullptr)
        return 0;
    double aVector[3];
    const bool bDone = QmOpenCVCall([&] {
        cv::Mat mRotation(3, 3, CV_64F);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                mRotation.at<double>(i, j) = pMatrix[4 * i + j];
        cv::Mat mVector(3, 1, CV_64F, aVector);
        cv::Rodrigues(mRotation, mVector);
    });
    if (!bDone)
        return 0;
    for (int i = 0; i < 3; ++i) {
        pOffset[i] = pMatrix[4 * i + 3];
        // Because GetMatrixFromAxisAngleAndOffset uses the longer pi, 90 degrees come back as
        // about 90.0000015.
        pAngles[i] = aVector[i] * 180.0 / c_dPiToDegrees;
    }
    return 0;
}

// Builds a pure rotation whose rows are the pose's axes; the fourth column comes from the
// identity, so the offset is zero.
void QmMatrixUtils::GetMatrixFromNormal3D(const SQmKP3DPosePointF& sPose, float fAngle, double (*pMatrix)[4])
{
    if (pMatrix == nullptr)
        return;
    double aRows[3][3];
    // Up to and including 45 degrees either way the rows start -B, A, beyond that A, -B. The swap
    // flips the determinant's sign, so for right-handed axes A, B, C the first order keeps C and
    // the second negates it below.
    if (std::fabs(fAngle) > c_dHalfRightAngle) {
        _SetRow(aRows[0], sPose.sAxisA, 1.0);
        _SetRow(aRows[1], sPose.sAxisB, -1.0);
    } else {
        _SetRow(aRows[0], sPose.sAxisB, -1.0);
        _SetRow(aRows[1], sPose.sAxisA, 1.0);
    }
    _SetRow(aRows[2], sPose.sAxisC, 1.0);
    // The nearest orthogonal matrix of a left-handed frame is a reflection,
    // which no rotation vector describes; the third axis turns it right-handed.
    if (_Determinant(aRows) < 0.0)
        _SetRow(aRows[2], sPose.sAxisC, -1.0);
    double aRotation[9];
    // Going to a rotation vector and back makes the rows orthonormal even when the float axes are
    // only nearly so.
    const bool bDone = QmOpenCVCall([&] {
        cv::Mat mVector;
        cv::Rodrigues(cv::Mat(3, 3, CV_64F, aRows), mVector);
        cv::Mat mRotation(3, 3, CV_64F, aRotation);
        cv::Rodrigues(mVector, mRotation);
    });
    if (!bDone)
        return;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            pMatrix[i][j] = (i < 3 && j < 3) ? aRotation[3 * i + j] : s_dPositiveMatrix[4 * i + j];
}
