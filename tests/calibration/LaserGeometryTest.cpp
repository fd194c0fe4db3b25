#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "QmMatrixUtils.h"

namespace {

std::vector<SQmKP3DPosition> PlanePoints(int nCount, double a, double b, double c, double dNoise)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> xy(-50.0, 50.0), noise(-dNoise, dNoise);
    std::vector<SQmKP3DPosition> v;
    for (int i = 0; i < nCount; ++i) {
        const double x = xy(rng), y = xy(rng);
        v.push_back({i, {x, y, a * x + b * y + c + (dNoise > 0 ? noise(rng) : 0.0)}});
    }
    return v;
}

TEST(LaserPlane, FitRecoversThePlaneWithinTheNoise)
{
    std::vector<SQmKP3DPosition> v = PlanePoints(400, 0.5, -0.25, 100.0, 0.05);
    double adPlane[5] = {};
    QmMatrixUtils::ComputeLaserPlane(v.data(), static_cast<int>(v.size()), adPlane);
    EXPECT_NEAR(adPlane[0], 0.5, 1e-3);
    EXPECT_NEAR(adPlane[1], -0.25, 1e-3);
    EXPECT_NEAR(adPlane[2], 100.0, 0.02);
    EXPECT_NEAR(adPlane[3], 0.0, 0.01);
    // The norm of uniform noise of half-width 0.05 over 400 points: 0.05 / sqrt(3) * 20.
    EXPECT_NEAR(adPlane[4], 0.577, 0.1);

    std::vector<SQmKP3DPosition> vExact = PlanePoints(10, 2.0, 3.0, 4.0, 0.0);
    QmMatrixUtils::ComputeLaserPlane(vExact.data(), 10, adPlane);
    const double adExpected[5] = {2.0, 3.0, 4.0, 0.0, 0.0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(adPlane[i], adExpected[i], 0.05) << i;

    double adUntouched[5] = {9, 9, 9, 9, 9};
    QmMatrixUtils::ComputeLaserPlane(vExact.data(), 9, adUntouched);
    QmMatrixUtils::ComputeLaserPlane(nullptr, 10, adUntouched);
    EXPECT_EQ(std::vector<double>(adUntouched, adUntouched + 5), std::vector<double>(5, 9.0));
}

TEST(LaserPlane, FromANormalPointsOfThePlaneSatisfyTheResult)
{
    double adNormal[3] = {0, 0, 1};
    double adPlane[5] = {9, 9, 9, 9, 9};
    QmMatrixUtils::ComputeLaserPlane(adNormal, adPlane, 5.0, 2.0, 17.0, -3.0);
    EXPECT_EQ(std::vector<double>(adPlane, adPlane + 5), std::vector<double>({0, 0, 10, 9, 9}));

    // For X, Y on p·X + q·Y + r·Z = d, z = scale·Z lies on z = a·x + b·y + c
    // at x = X - offsetX, y = Y - offsetY.
    double adTilted[3] = {1.0, 2.0, 4.0};
    const double d = 8.0, dScale = 0.5, dOffX = 2.0, dOffY = 3.0;
    QmMatrixUtils::ComputeLaserPlane(adTilted, adPlane, d, dScale, dOffX, dOffY);
    for (const auto& [X, Y] : {std::pair{0.0, 0.0}, std::pair{10.0, -4.0}, std::pair{-7.5, 3.25}}) {
        const double Z = (d - adTilted[0] * X - adTilted[1] * Y) / adTilted[2];
        EXPECT_NEAR(adPlane[0] * (X - dOffX) + adPlane[1] * (Y - dOffY) + adPlane[2], dScale * Z, 1e-12);
    }
    QmMatrixUtils::ComputeLaserPlane(nullptr, adPlane, d, dScale, dOffX, dOffY);
}

// A reprojection matrix from OpenCV's rectification of two slightly different cameras.
std::vector<double> RectifiedQ(int nFlags)
{
    const cv::Matx33d K1(1000, 0, 640, 0, 1000, 512, 0, 0, 1), K2(1010, 0, 610, 0, 1010, 500, 0, 0, 1);
    cv::Mat R1, R2, P1, P2, Q;
    cv::Matx33d R;
    cv::Rodrigues(cv::Vec3d(0.01, -0.02, 0.005), R);
    cv::stereoRectify(K1, cv::noArray(), K2, cv::noArray(), cv::Size(1280, 1024), R, cv::Vec3d(-100, 1, 2), R1, R2, P1,
                      P2, Q, nFlags);
    return std::vector<double>(Q.begin<double>(), Q.end<double>());
}

TEST(ReprojectedY, FollowsOpenCVsReprojectionForBothRectifications)
{
    for (const int nFlags : {int{cv::CALIB_ZERO_DISPARITY}, 0}) {
        SCOPED_TRACE(nFlags);
        std::vector<double> vQ = RectifiedQ(nFlags);
        if (nFlags == 0)
            ASSERT_NE(vQ[15], 0.0);
        else
            ASSERT_EQ(vQ[15], 0.0);
        const cv::Mat mQ(4, 4, CV_64F, vQ.data());
        struct Case
        {
            SQmKPROIRect sFirst, sSecond;
        };
        // Positive and negative disparities: the second turns the order of the rows.
        const Case aCases[] = {{{300, 900, 100, 800}, {0, 420, 0, 0}}, {{300, 900, 700, 20}, {0, 150, 0, 0}}};
        for (const Case& c : aCases) {
            const double dDisparity = c.sSecond.nRight - c.sFirst.nLeft;
            std::vector<cv::Point3d> vIn = {{0, double(c.sFirst.nTop), dDisparity},
                                            {0, double(c.sFirst.nBottom), dDisparity}},
                                     vOut;
            cv::perspectiveTransform(vIn, vOut, mQ);
            const SQmKPRangeD s = QmMatrixUtils::Calc3DYValFromROI(c.sFirst, c.sSecond, vQ.data());
            EXPECT_NEAR(s.dMin, std::min(vOut[0].y, vOut[1].y), 1e-9);
            EXPECT_NEAR(s.dMax, std::max(vOut[0].y, vOut[1].y), 1e-9);
            EXPECT_LT(s.dMin, s.dMax);
        }
    }
    // No divisor: zero disparity with Q[15] = 0, or no matrix.
    std::vector<double> vQ = RectifiedQ(cv::CALIB_ZERO_DISPARITY);
    const SQmKPRangeD sZero = QmMatrixUtils::Calc3DYValFromROI({300, 900, 100, 800}, {0, 300, 0, 0}, vQ.data());
    EXPECT_EQ(sZero.dMin, 0.0);
    EXPECT_EQ(sZero.dMax, 0.0);
    const SQmKPRangeD sNull = QmMatrixUtils::Calc3DYValFromROI({300, 900, 100, 800}, {0, 400, 0, 0}, nullptr);
    EXPECT_EQ(sNull.dMax, 0.0);
}

// Points on the ellipse with semi-axis a along the angle and b across it.
std::vector<SQmKP3DPoint> EllipsePoints(double cx, double cy, double a, double b, double dDegrees)
{
    const double th = dDegrees * M_PI / 180.0;
    std::vector<SQmKP3DPoint> v;
    for (int i = 0; i < 720; ++i) {
        const double t = i * M_PI / 360.0;
        v.push_back({cx + a * std::cos(th) * std::cos(t) - b * std::sin(th) * std::sin(t),
                     cy + a * std::sin(th) * std::cos(t) + b * std::cos(th) * std::sin(t), 0.0});
    }
    return v;
}

TEST(EllipseLimits, ExtremesMatchTheAnalyticEllipse)
{
    struct Case
    {
        double cx, cy, a, b, dDegrees;
    };
    const Case aCases[] = {
        {50, 60, 10, 10, 0}, {400, 300, 200, 80, 30}, {300, 200, 100, 50, 0}, {250, 250, 60, 150, 115}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dDegrees);
        std::vector<SQmKP3DPoint> v = EllipsePoints(c.cx, c.cy, c.a, c.b, c.dDegrees);
        SQmKP2DPointD as[4] = {};
        ASSERT_TRUE(QmMatrixUtils::CalcEllipseLimitPoint(v.data(), static_cast<int>(v.size()), as));
        const double th = c.dDegrees * M_PI / 180.0, s = std::sin(th), co = std::cos(th);
        const double dHalfW = std::sqrt(c.a * c.a * co * co + c.b * c.b * s * s);
        const double dHalfH = std::sqrt(c.a * c.a * s * s + c.b * c.b * co * co);
        const double dShear = (c.a * c.a - c.b * c.b) * s * co;
        // Truncating the points to int moves the fit by up to a pixel.
        const double aExpected[4][2] = {{c.cx - dHalfW, c.cy - dShear / dHalfW},
                                        {c.cx - dShear / dHalfH, c.cy - dHalfH},
                                        {c.cx + dHalfW, c.cy + dShear / dHalfW},
                                        {c.cx + dShear / dHalfH, c.cy + dHalfH}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(as[i].x, aExpected[i][0], 1.0) << i;
            EXPECT_NEAR(as[i].y, aExpected[i][1], 1.0) << i;
        }
    }
}

TEST(EllipseLimits, UnusablePointsAreDroppedBeforeCounting)
{
    const double dNaN = std::numeric_limits<double>::quiet_NaN(), dInf = std::numeric_limits<double>::infinity();
    const std::vector<SQmKP3DPoint> vBad = {{dNaN, 1, 0}, {1, dInf, 0}, {3e9, 5, 0}, {5, -3e9, 0}};
    std::vector<SQmKP3DPoint> vGood = EllipsePoints(400, 300, 200, 80, 30);
    std::vector<SQmKP3DPoint> vMixed = vBad;
    vMixed.insert(vMixed.begin() + 2, vGood.begin(), vGood.end());
    SQmKP2DPointD asGood[4], asMixed[4];
    ASSERT_TRUE(QmMatrixUtils::CalcEllipseLimitPoint(vGood.data(), static_cast<int>(vGood.size()), asGood));
    ASSERT_TRUE(QmMatrixUtils::CalcEllipseLimitPoint(vMixed.data(), static_cast<int>(vMixed.size()), asMixed));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(asMixed[i].x, asGood[i].x);
        EXPECT_EQ(asMixed[i].y, asGood[i].y);
    }

    // Four usable points among bad ones are too few; so is a null list.
    std::vector<SQmKP3DPoint> vFew = vBad;
    vFew.insert(vFew.end(), {{10, 0, 0}, {0, 10, 0}, {-10, 0, 0}, {0, -10, 0}});
    SQmKP2DPointD asUntouched[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    EXPECT_FALSE(QmMatrixUtils::CalcEllipseLimitPoint(vFew.data(), static_cast<int>(vFew.size()), asUntouched));
    EXPECT_FALSE(QmMatrixUtils::CalcEllipseLimitPoint(nullptr, 10, asUntouched));
    EXPECT_FALSE(QmMatrixUtils::CalcEllipseLimitPoint(vGood.data(), 4, asUntouched));
    // Points that all coincide fit an ellipse of no size.
    std::vector<SQmKP3DPoint> vSame(6, SQmKP3DPoint{5, 5, 0});
    EXPECT_FALSE(QmMatrixUtils::CalcEllipseLimitPoint(vSame.data(), 6, asUntouched));
    EXPECT_EQ(asUntouched[3].x, 7.0);
}

// A camera with focal length 100 and principal point (50, 40); a disparity of
// 1000 / Z pixels.
std::vector<double> CameraQ()
{
    return {1, 0, 0, -50, 0, 1, 0, -40, 0, 0, 0, 100, 0, 0, 0.1, 0};
}

std::vector<double> Translation(double dX)
{
    return {1, 0, 0, dX, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TEST(PointRect, ProjectsMovedPointsIntoTheImage)
{
    // Corners of a square at depth 10: u = 10·X - 60 and v = 10·Y + 20 with
    // offsets (1, 2) behind the projection.
    std::vector<SQmKP3DPoint> v = {{10, 5, 10}, {20, 5, 10}, {10, 15, 10}, {20, 15, 10}};
    std::vector<double> vQ = CameraQ();
    struct Case
    {
        double dTranslation, dOffsetX;
        int nLeft, nTop;
    };
    const Case aCases[] = {{0, 0, 40, 70}, {1, 0, 50, 70}, {1, 1, 40, 70}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dTranslation + 10 * c.dOffsetX);
        std::vector<double> vRT = Translation(c.dTranslation);
        const SQmKPROIRect s = QmMatrixUtils::GetRectFromPoints(v.data(), 4, c.dOffsetX, vRT.data(), vQ.data(), 1.0f,
                                                                2.0f, nullptr, 0, 0, false);
        // The bounding box of the minimum-area rectangle takes whole pixels around it.
        EXPECT_NEAR(s.nLeft, c.nLeft, 1);
        EXPECT_NEAR(s.nRight, c.nLeft + 101, 1);
        EXPECT_NEAR(s.nTop, c.nTop, 1);
        EXPECT_NEAR(s.nBottom, c.nTop + 101, 1);
    }
}

TEST(PointRect, TableIsReadOnlyWhereThePointLiesInsideIt)
{
    // Projection (x, y, 1) -> (x, y): focal length 1, no principal point, no disparity.
    std::vector<double> vQ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1e300, 0};
    std::vector<double> vRT = Translation(0);
    // 4 x 3 entries; entry i holds (100 + i, 200 + i).
    std::vector<uint16_t> vTable;
    for (uint16_t i = 0; i < 12; ++i)
        vTable.insert(vTable.end(), {uint16_t(100 + i), uint16_t(200 + i)});
    unsigned char* pTable = reinterpret_cast<unsigned char*>(vTable.data());
    struct Case
    {
        double x, y;
        unsigned char* pTable;
        int nTableW, nTableH;
        bool bSwap;
        int nLeft, nTop;
    };
    const Case aCases[] = {
        {1.5, 2.5, pTable, 4, 3, false, 109, 209},  // index 1 + 2·4
        {-0.5, 1.2, pTable, 4, 3, false, 104, 204}, // truncated to column 0
        {-1.5, 1.5, pTable, 4, 3, false, -2, 1},    // left of the table, not the row above
        {4.2, 0.0, pTable, 4, 3, false, 4, 0},      // right of the table, not the next row
        {0.0, 3.0, pTable, 4, 3, false, 0, 3},      // below it
        {2.5, 3.5, pTable, 4, 3, true, 111, 211},   // swapped: index 2·4 + 3
        {3.5, 0.0, pTable, 4, 3, true, 3, 0},       // swapped: x runs up to the height
        {1.5, 2.5, nullptr, 4, 3, false, 1, 2},     // no table
        {1.5, 2.5, pTable, 0, 3, false, 1, 2},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.bSwap ? " swapped" : ""));
        SQmKP3DPoint sPoint{c.x, c.y, 1.0};
        const SQmKPROIRect s = QmMatrixUtils::GetRectFromPoints(&sPoint, 1, 0.0, vRT.data(), vQ.data(), 0.0f, 0.0f,
                                                                c.pTable, c.nTableW, c.nTableH, c.bSwap);
        EXPECT_EQ(s.nLeft, c.nLeft);
        EXPECT_EQ(s.nTop, c.nTop);
    }

    // Projections that are not finite or leave the int range count as no point.
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<SQmKP3DPoint> vUnusable = {{1, 1, 0}, {dNaN, 1, 1}, {3e9, 1, 1}, {1, -3e9, 1}};
    const SQmKPROIRect sNone = QmMatrixUtils::GetRectFromPoints(vUnusable.data(), 4, 0.0, vRT.data(), vQ.data(), 0.0f,
                                                                0.0f, pTable, 4, 3, false);
    EXPECT_EQ(std::vector<int>({sNone.nLeft, sNone.nRight, sNone.nTop, sNone.nBottom}), std::vector<int>(4, 0));
}

} // namespace
