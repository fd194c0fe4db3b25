/*
 * Checks the matrix conversions of QmMatrixUtils: rigid inverses, the exact identity test, axis
 * angles to 3x4 matrices and back, and rotations built from the axes of a pose. Random cases come
 * from one generator class with a fixed seed, and OpenCV's Rodrigues supplies the reference
 * rotations. Matrices are passed as row-major arrays of double, with offsets in the fourth column.
 * The tests share no state, so they can run alone or in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "QmMatrixUtils.h"

namespace {

constexpr double c_dPi = 3.141592653589793;
// Degrees come back multiplied by the ratio of the two constants for pi the
// conversions use (3.141592653589793 one way, 3.1415926 the other).
constexpr double c_dDegreeDrift = c_dPi / 3.1415926 - 1.0;

// Random rotations as 3x3 double matrices, from rotation vectors shorter than pi.
class RandomRotations
{
public:
    // The raw axis is scaled to a random length, which Rodrigues reads as the angle in radians.
    // Staying 0.01 away from both 0 and pi keeps the way back unique: near 0 the axis is poorly
    // defined, and at pi the vectors v and -v give the same rotation.
    cv::Vec3d NextVector()
    {
        std::uniform_real_distribution<double> dAxis(-1.0, 1.0);
        std::uniform_real_distribution<double> dAngle(0.01, c_dPi - 0.01);
        cv::Vec3d vAxis(dAxis(m_sEngine), dAxis(m_sEngine), dAxis(m_sEngine));
        return vAxis * (dAngle(m_sEngine) / cv::norm(vAxis));
    }
    cv::Matx33d Next()
    {
        cv::Matx33d mRotation;
        cv::Rodrigues(NextVector(), mRotation);
        return mRotation;
    }
    double Offset() { return std::uniform_real_distribution<double>(-500.0, 500.0)(m_sEngine); }

private:
    std::mt19937 m_sEngine{20261230};
};

TEST(MatrixConversionTest, InverseRTTimesRTIsTheIdentity)
{
    RandomRotations sRandom;
    for (int nCase = 0; nCase < 50; ++nCase) {
        SCOPED_TRACE(nCase);
        const cv::Matx33d mR = sRandom.Next();
        cv::Matx44d mRT = cv::Matx44d::eye();
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                mRT(i, j) = mR(i, j);
            mRT(i, 3) = sRandom.Offset();
        }
        cv::Matx44d mInverse;
        // The bottom row is not read: garbage there changes nothing.
        cv::Matx44d mInput = mRT;
        mInput(3, 0) = 7.0;
        mInput(3, 3) = -3.0;
        QmMatrixUtils::GetInverseRT(mInput.val, mInverse.val);
        // The product uses mRT with its true bottom row, not the altered mInput, so it can only be
        // the identity if the inverse writes its own bottom row as 0 0 0 1.
        const cv::Matx44d mProduct = mInverse * mRT;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(mProduct.val[i], cv::Matx44d::eye().val[i], 1e-12) << i;

        // Inverting in place gives the same.
        QmMatrixUtils::GetInverseRT(mInput.val, mInput.val);
        // With one array as source and target, a value written early could be read again as input,
        // for example while the rotation part is transposed. The bytes would then differ.
        EXPECT_EQ(std::memcmp(mInput.val, mInverse.val, sizeof(mInverse.val)), 0);
    }
}

TEST(MatrixConversionTest, InverseOfIdentityAndOfATranslation)
{
    double aIdentity[16];
    double aInverse[16];
    QmMatrixUtils::GetPositiveMatrix(aIdentity);
    QmMatrixUtils::GetInverseRT(aIdentity, aInverse);
    // The exact test also pins the signs of zero: a translation computed as the negation of 0.0
    // would be -0.0 and be refused here.
    EXPECT_TRUE(QmMatrixUtils::IsPositiveMatrix(aInverse));

    double aTranslation[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    QmMatrixUtils::GetInverseRT(aTranslation, aInverse);
    const double aExpected[16] = {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(aInverse[i], aExpected[i]) << i;
}

TEST(MatrixConversionTest, IdentityIsComparedBitForBit)
{
    double aMatrix[16];
    QmMatrixUtils::GetPositiveMatrix(aMatrix);
    EXPECT_TRUE(QmMatrixUtils::IsPositiveMatrix(aMatrix));
    EXPECT_FALSE(QmMatrixUtils::IsPositiveMatrix(nullptr));
    // -0.0 equals 0.0 under ==, so the first value is refused only by a bitwise comparison. The
    // second is the smallest positive double, which any usual tolerance would let through.
    for (const double dOff : {-0.0, std::nextafter(0.0, 1.0)}) {
        aMatrix[1] = dOff;
        EXPECT_FALSE(QmMatrixUtils::IsPositiveMatrix(aMatrix)) << dOff;
    }
    aMatrix[1] = 0.0;
    aMatrix[15] = std::nextafter(1.0, 2.0);
    EXPECT_FALSE(QmMatrixUtils::IsPositiveMatrix(aMatrix));
}

TEST(MatrixConversionTest, AxisAnglesMatchOpenCVRodriguesBothWays)
{
    RandomRotations sRandom;
    for (int nCase = 0; nCase < 50; ++nCase) {
        SCOPED_TRACE(nCase);
        const cv::Vec3d vRadians = sRandom.NextVector();
        cv::Matx33d mExpected;
        cv::Rodrigues(vRadians, mExpected);
        double aAngles[3];
        double aOffset[3];
        for (int i = 0; i < 3; ++i) {
            aAngles[i] = vRadians[i] * 180.0 / c_dPi;
            aOffset[i] = sRandom.Offset();
        }
        double aMatrix[12];
        ASSERT_EQ(QmMatrixUtils::GetMatrixFromAxisAngleAndOffset(aAngles, aOffset, aMatrix), 0);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(aMatrix[4 * i + j], mExpected(i, j), 1e-12);
            EXPECT_EQ(aMatrix[4 * i + 3], aOffset[i]);
        }

        double aBackAngles[3];
        double aBackOffset[3];
        ASSERT_EQ(QmMatrixUtils::GetAxisAngleAndOffsetFromMatrix(aMatrix, aBackAngles, aBackOffset), 0);
        for (int i = 0; i < 3; ++i) {
            // The drift is about 1.7e-8, so a component of 170 degrees comes back roughly 2.9e-6
            // too large. That is far above the tolerance of 1e-9, so the factor has to be part of
            // the expected value.
            EXPECT_NEAR(aBackAngles[i], aAngles[i] * (1.0 + c_dDegreeDrift), 1e-9);
            EXPECT_EQ(aBackOffset[i], aOffset[i]);
        }
    }
}

TEST(MatrixConversionTest, QuarterTurnAboutZ)
{
    double aAngles[3] = {0, 0, 90};
    double aOffset[3] = {1, 2, 3};
    double aMatrix[12];
    QmMatrixUtils::GetMatrixFromAxisAngleAndOffset(aAngles, aOffset, aMatrix);
    const double aExpected[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(aMatrix[i], aExpected[i], 1e-15) << i;

    double aBack[3];
    QmMatrixUtils::GetAxisAngleAndOffsetFromMatrix(aMatrix, aBack, aOffset);
    EXPECT_NEAR(aBack[0], 0.0, 1e-12);
    EXPECT_NEAR(aBack[1], 0.0, 1e-12);
    // The drift at 90 degrees is about 1.5e-6 and the tolerance is twice that. The next check
    // makes sure that the drift is really there.
    EXPECT_NEAR(aBack[2], 90.0, 90.0 * 2 * c_dDegreeDrift);
    EXPECT_NE(aBack[2], 90.0);
}

// The return value is 0 with a null pointer as well, so a caller cannot learn from it whether
// anything was written. Unchanged arrays are the evidence: aMatrix stays zero, and aValues, an
// output in the last three calls, keeps its first and last numbers.
TEST(MatrixConversionTest, AxisAngleConversionsWriteNothingWithoutAllPointers)
{
    double aValues[3] = {1, 2, 3};
    double aMatrix[12] = {};
    EXPECT_EQ(QmMatrixUtils::GetMatrixFromAxisAngleAndOffset(nullptr, aValues, aMatrix), 0);
    EXPECT_EQ(QmMatrixUtils::GetMatrixFromAxisAngleAndOffset(aValues, nullptr, aMatrix), 0);
    EXPECT_EQ(QmMatrixUtils::GetMatrixFromAxisAngleAndOffset(aValues, aValues, nullptr), 0);
    for (const double dValue : aMatrix)
        EXPECT_EQ(dValue, 0.0);
    EXPECT_EQ(QmMatrixUtils::GetAxisAngleAndOffsetFromMatrix(aMatrix, nullptr, aValues), 0);
    EXPECT_EQ(QmMatrixUtils::GetAxisAngleAndOffsetFromMatrix(aMatrix, aValues, nullptr), 0);
    EXPECT_EQ(QmMatrixUtils::GetAxisAngleAndOffsetFromMatrix(nullptr, aValues, aValues), 0);
    EXPECT_EQ(aValues[0], 1.0);
    EXPECT_EQ(aValues[2], 3.0);
}

// Narrowing the axes to float costs up to about 6e-8 per component, which the tolerance of 1e-6
// for random poses has to cover. The first point is arbitrary; the expected rotations do not
// depend on it.
SQmKP3DPosePointF PoseOf(const cv::Vec3d& vA, const cv::Vec3d& vB, const cv::Vec3d& vC)
{
    auto fnAxis = [](const cv::Vec3d& v) {
        return SQmKP3DPointF{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    };
    return {{99.0f, -99.0f, 5.0f}, fnAxis(vA), fnAxis(vB), fnAxis(vC)};
}

// Rows (-B, A, .) up to 45 degrees and (A, -B, .) above, with the third row
// the one that makes a proper rotation whichever way the pose's C points:
// A x B below, -(A x B) above (rows (A, -B, A x B) would be a mirror).
TEST(MatrixConversionTest, RotationFromPoseAxes)
{
    RandomRotations sRandom;
    for (int nCase = 0; nCase < 40; ++nCase) {
        SCOPED_TRACE(nCase);
        const cv::Matx33d mFrame = sRandom.Next();
        const cv::Vec3d vA(mFrame(0, 0), mFrame(0, 1), mFrame(0, 2));
        const cv::Vec3d vB(mFrame(1, 0), mFrame(1, 1), mFrame(1, 2));
        const cv::Vec3d vC = vA.cross(vB);
        // Odd cases turn C round, so the pose's three axes form a mirror. The expected rows stay
        // the same as for even cases, because the third row follows from A and B alone.
        const bool bLeftHanded = nCase % 2 == 1;
        const SQmKP3DPosePointF sPose = PoseOf(vA, vB, bLeftHanded ? -vC : vC);
        struct SCase
        {
            float fAngle;
            cv::Vec3d aRows[3];
        };
        // The limit is on the magnitude and includes 45 itself: 45 and -45 take the first form,
        // -46 and 90 the second.
        const SCase aCases[] = {
            {45.0f, {-vB, vA, vC}},
            {-45.0f, {-vB, vA, vC}},
            {-46.0f, {vA, -vB, -vC}},
            {90.0f, {vA, -vB, -vC}},
        };
        for (const SCase& sCase : aCases) {
            SCOPED_TRACE(sCase.fAngle);
            double aMatrix[4][4];
            QmMatrixUtils::GetMatrixFromNormal3D(sPose, sCase.fAngle, aMatrix);
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    const double dExpected = (i < 3 && j < 3) ? sCase.aRows[i][j] : (i == j ? 1.0 : 0.0);
                    EXPECT_NEAR(aMatrix[i][j], dExpected, 1e-6) << i << "," << j;
                }
            }
        }
    }
}

TEST(MatrixConversionTest, RotationFromTheUnitAxesAboveFortyFiveDegrees)
{
    // The rows (A, -B, C) = diag(1, -1, 1) are a mirror; the half turn about
    // A is the rotation that keeps A and -B.
    const SQmKP3DPosePointF sPose = PoseOf({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    double aMatrix[4][4];
    QmMatrixUtils::GetMatrixFromNormal3D(sPose, 90.0f, aMatrix);
    const double aExpected[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(aMatrix[i][j], aExpected[i][j], 1e-12) << i << "," << j;
    QmMatrixUtils::GetMatrixFromNormal3D(sPose, 90.0f, nullptr);
}

} // namespace
