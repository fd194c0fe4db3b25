/*
 * Checks a point-pair calibration by choosing the answer first: a known 4x4 matrix maps seeded
 * random camera points to robot points, and the calibration must get that matrix back from the two
 * lists. The recovered matrix then goes through the conversion call, which has to land on the
 * robot points again. A second test passes bad counts, flat point sets and null pointers, which
 * must be refused.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "QmErrorCodes.h"
#include "QmEyeRobotCalibUtils.h"

namespace {

// A rotation, a slight scale and a translation in millimetres.
std::vector<double> KnownTransform()
{
    cv::Matx33d R;
    cv::Rodrigues(cv::Vec3d(0.3, -0.2, 1.1), R);
    // With the scale the upper 3x3 block is no pure rotation, so a fit limited to rotation and
    // translation would miss the 1e-9 tolerance used below.
    const double dScale = 1.002, adT[3] = {350.0, -120.5, 842.25};
    std::vector<double> v(16, 0.0);
    for (int r = 0; r < 3; ++r) {
        // Row-major layout: row r, column c is v[4 * r + c], which puts the translation at 3, 7
        // and 11.
        for (int c = 0; c < 3; ++c)
            v[4 * r + c] = dScale * R(r, c);
        v[4 * r + 3] = adT[r];
    }
    v[15] = 1.0;
    return v;
}

std::vector<SQmKP3DPoint> Apply(const std::vector<double>& t, const std::vector<SQmKP3DPoint>& vIn)
{
    std::vector<SQmKP3DPoint> vOut;
    for (const SQmKP3DPoint& p : vIn)
        vOut.push_back({t[0] * p.x + t[1] * p.y + t[2] * p.z + t[3], t[4] * p.x + t[5] * p.y + t[6] * p.z + t[7],
                        t[8] * p.x + t[9] * p.y + t[10] * p.z + t[11]});
    return vOut;
}

std::vector<SQmKP3DPoint> CameraPoints(int nCount)
{
    // The generator starts from the same seed on each call, so a failure can be repeated with the
    // same points.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-300.0, 300.0), z(400.0, 900.0);
    std::vector<SQmKP3DPoint> v;
    for (int i = 0; i < nCount; ++i)
        v.push_back({d(rng), d(rng), z(rng)});
    return v;
}

TEST(EyeRobotCalib, RecoversAKnownTransformAndAppliesIt)
{
    const std::vector<double> vKnown = KnownTransform();
    for (const int nCount : {4, 12, 64}) {
        SCOPED_TRACE(nCount);
        std::vector<SQmKP3DPoint> vCamera = CameraPoints(nCount), vRobot = Apply(vKnown, vCamera);
        // No entry of the bottom row 0, 0, 0, 1 is -1, so the comparison also fails if the call
        // leaves that row unwritten.
        std::vector<double> vTransform(16, -1.0);
        ASSERT_EQ(
            QmEyeRobotCalibUtils::QmCameraToHandCalib_Process(nCount, vCamera.data(), vRobot.data(), vTransform.data()),
            keErrSuccess);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(vTransform[i], vKnown[i], i % 4 == 3 ? 1e-6 : 1e-9) << i;

        std::vector<SQmKP3DPoint> vConverted(vCamera.size());
        ASSERT_EQ(QmEyeRobotCalibUtils::CoordinateConversion_Camera2Hand(nCount, vCamera.data(), vConverted.data(),
                                                                         vTransform.data()),
                  keErrSuccess);
        for (int i = 0; i < nCount; ++i) {
            EXPECT_NEAR(vConverted[i].x, vRobot[i].x, 1e-6);
            EXPECT_NEAR(vConverted[i].y, vRobot[i].y, 1e-6);
            EXPECT_NEAR(vConverted[i].z, vRobot[i].z, 1e-6);
        }
    }
}

TEST(EyeRobotCalib, RefusesTooFewPairsAndPointsThatSpanNoVolume)
{
    const std::vector<double> vKnown = KnownTransform();
    std::vector<SQmKP3DPoint> vCamera = CameraPoints(65);
    // Points on z = 0, and on a tilted plane x + 2y + 3z = 2400 in millimetres.
    std::vector<SQmKP3DPoint> vFlat, vTilted;
    // Both sets lie in a plane, but z varies in the tilted one (x = y = 0 gives z = 800), so
    // looking for a constant z would not catch it.
    for (const SQmKP3DPoint& p : CameraPoints(20)) {
        vFlat.push_back({p.x, p.y, 0.0});
        vTilted.push_back({p.x, p.y, (2400.0 - p.x - 2.0 * p.y) / 3.0});
    }
    struct Case
    {
        const char* szName;
        int nCount;
        std::vector<SQmKP3DPoint> vCamera;
    };
    // The first three cases carry all 65 points; only the count passed differs. The first test
    // accepts 4 and 64, so 3 and 65 lie just outside the range.
    const Case aCases[] = {
        {"2 pairs", 2, vCamera}, {"3 pairs", 3, vCamera},       {"65 pairs", 65, vCamera},
        {"z = 0", 20, vFlat},    {"tilted plane", 20, vTilted},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        std::vector<SQmKP3DPoint> vIn = c.vCamera, vRobot = Apply(vKnown, c.vCamera);
        std::vector<double> vTransform(16, -1.0);
        EXPECT_EQ(
            QmEyeRobotCalibUtils::QmCameraToHandCalib_Process(c.nCount, vIn.data(), vRobot.data(), vTransform.data()),
            keErrInvalidParam);
        EXPECT_EQ(vTransform, std::vector<double>(16, -1.0));
    }
    std::vector<double> vTransform(16, 0.0);
    EXPECT_EQ(QmEyeRobotCalibUtils::QmCameraToHandCalib_Process(10, nullptr, vCamera.data(), vTransform.data()),
              keErrInvalidParam);
    EXPECT_EQ(QmEyeRobotCalibUtils::QmCameraToHandCalib_Process(10, vCamera.data(), vCamera.data(), nullptr),
              keErrInvalidParam);
    EXPECT_EQ(QmEyeRobotCalibUtils::CoordinateConversion_Camera2Hand(1, vCamera.data(), nullptr, vTransform.data()),
              keErrInvalidParam);
    // A count of zero is no error: there is nothing to convert.
    EXPECT_EQ(
        QmEyeRobotCalibUtils::CoordinateConversion_Camera2Hand(0, vCamera.data(), vCamera.data(), vTransform.data()),
        keErrSuccess);
}

} // namespace
