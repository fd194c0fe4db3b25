/*
 * Checks the calibration of a swinging laser line and the byte package for panel records.
 * Synthetic sweeps with a known crossing point and offset curve go through the calibration, whose
 * result must give those numbers back; what it prints to standard output is captured and compared
 * as well. Each capture has to be closed before the next one starts. The package tests write
 * records behind a header, compare the bytes and parse them again, then give the parser bad
 * headers and sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "QmCalibrationUtils.h"
#include "QmErrorCodes.h"
#include "SwingMotorCalibrator.h"

namespace {

// The lines of standard output that start with the prefix.
std::vector<std::string> Lines(const std::string& sOutput, const std::string& sPrefix)
{
    std::vector<std::string> v;
    std::istringstream stream(sOutput);
    for (std::string s; std::getline(stream, s);)
        if (s.rfind(sPrefix, 0) == 0)
            v.push_back(s);
    return v;
}

// A laser swept through (12.5, -40) in the x-z plane: at motor angle a the
// line stands at a + offset(a) degrees, offset(a) = 0.001·a² + 0.02·a + 120.
// Two points per angle, 50 apart in x.
struct Sweep
{
    std::vector<SQmKPPosition> vPoints;
    std::vector<double> vAngles;
};

double Offset(double a)
{
    return 0.001 * a * a + 0.02 * a + 120.0;
}

Sweep MakeSweep(const std::vector<double>& vMotorAngles)
{
    const double dCrossX = 12.5, dCrossZ = -40.0;
    Sweep s;
    for (const double a : vMotorAngles) {
        // The line is z = b - k x with k = tan(line angle), and b makes it pass through the
        // crossing. For a = 0 the line stands at 120 degrees: k = -1.732, b = -61.65, and the
        // point at x = 42.5 gets z = 11.96. The sweeps used here give line angles from 100 to
        // 173.5 degrees, clear of the pole of tan at 90.
        const double k = std::tan((a + Offset(a)) * M_PI / 180.0), b = dCrossZ + k * dCrossX;
        for (const double x : {dCrossX + 30.0, dCrossX + 80.0}) {
            SQmKPPosition p;
            p.x = x;
            p.y = 1.0;
            p.z = b - k * x;
            s.vPoints.push_back(p);
            s.vAngles.push_back(a);
        }
    }
    return s;
}

TEST(SwingMotor, SweepGivesTheCrossingPointAndTheOffsetCurve)
{
    // Symmetric motor angles make the first column's largest element sit in
    // the last row of the normal equations.
    const std::vector<std::vector<double>> vSweeps = {{-20, -10, 0, 10, 20}, {-15, -5, 0, 10, 25}};
    for (const std::vector<double>& vAngles : vSweeps) {
        SCOPED_TRACE(vAngles.front());
        Sweep s = MakeSweep(vAngles);
        testing::internal::CaptureStdout();
        const SQmCalibResult r = QmCalibrationUtils::CalibrateSwingMotor(s.vPoints, s.vAngles);
        const std::string sOutput = testing::internal::GetCapturedStdout();
        // dStartAngle is the plain mean of the offsets, not the constant of the curve. For -20 to
        // 20 the linear part cancels and the squares average 200, so the mean is 0.2 + 120 =
        // 120.2, against 120 for dQuadC.
        double dMeanOffset = 0.0;
        for (const double a : vAngles)
            dMeanOffset += Offset(a) / static_cast<double>(vAngles.size());
        EXPECT_NEAR(r.dStartAngle, dMeanOffset, 1e-3);
        EXPECT_NEAR(r.dCrossX, 12.5, 0.01);
        EXPECT_NEAR(r.dCrossZ, -40.0, 0.01);
        EXPECT_NEAR(r.dQuadA, 0.001, 1e-5);
        EXPECT_NEAR(r.dQuadB, 0.02, 1e-4);
        EXPECT_NEAR(r.dQuadC, 120.0, 1e-3);

        EXPECT_EQ(Lines(sOutput, "PolyFit X_").size(), vAngles.size());
        const std::vector<std::string> vResult = Lines(sOutput, "PolyFit Result: ");
        ASSERT_EQ(vResult.size(), 1u);
        // The prefix is 16 characters long. The classic locale fixes the point as decimal
        // separator, so the commas can only split the numbers.
        std::istringstream stream(vResult[0].substr(16));
        stream.imbue(std::locale::classic());
        double a = 0, b = 0, c = 0;
        char chComma1 = 0, chComma2 = 0;
        stream >> a >> chComma1 >> b >> chComma2 >> c;
        EXPECT_EQ(chComma1, ',');
        EXPECT_EQ(chComma2, ',');
        EXPECT_NEAR(a, r.dQuadA, 1e-5 * std::fabs(r.dQuadA));
        EXPECT_NEAR(c, r.dQuadC, 1e-5 * std::fabs(r.dQuadC));
    }
}

RecordPoint Point(float x, float z, float fAngle)
{
    return {7, 8, x, 0.0f, z, fAngle};
}

TEST(SwingMotor, PairsLinesAndPrintedFits)
{
    // Pairs (10, 12) at 11 and (30, 31) at 30.5 give the lines with k = 1
    // (45 degrees) and k = -1 (135 degrees); the point at 50 has no partner.
    const std::vector<RecordPoint> vPoints = {Point(10, 10, 31), Point(0, 0, 10), Point(5, 5, 50), Point(0, 0, 30),
                                              Point(10, -10, 12)};
    testing::internal::CaptureStdout();
    const SQmCalibResult r = SwingMotorCalibrator::CalibrateStartAngle(vPoints);
    const std::string sOutput = testing::internal::GetCapturedStdout();
    // Each printed line gives the mean motor angle of a pair and the line's angle minus that mean:
    // 45 - 11 = 34 and 135 - 30.5 = 104.5. The points are given out of order, so this also needs
    // pairing by angle and not by position.
    EXPECT_EQ(sOutput.substr(0, sOutput.find("PolyFit Result: ")), "PolyFit X_11, Y_34\nPolyFit X_30.5, Y_104.5\n");
    EXPECT_NEAR(r.dStartAngle, (34.0 + 104.5) / 2, 1e-6);
    EXPECT_NEAR(r.dCrossX, 0.0, 1e-9);
    EXPECT_NEAR(r.dCrossZ, 0.0, 1e-9);

    // None of these has a crossing.
    struct Case
    {
        const char* szName;
        std::vector<RecordPoint> vPoints;
        double dStartAngle;
        size_t nLines;
    };
    // Points 0.05 apart in x count as one x and give no line. In the parallel case both lines
    // stand at 45 degrees, so the offsets are 45 - 11 = 34 and 45 - 30.5 = 14.5. In the last case
    // the points at 10 and 12 still meet across the one without an angle; NaN compares false with
    // everything and cannot take part in an ordering.
    const Case aCases[] = {
        {"empty", {}, 0, 0},
        {"one pair with the same x", {Point(3, 0, 10), Point(3.05f, 5, 11)}, 0, 0},
        // The second pair is skipped: one line.
        {"same x beside a line", {Point(0, 0, 10), Point(10, -10, 12), Point(3, 0, 40), Point(3, 5, 41)}, 34, 1},
        // Parallel lines z = -x and z = -x - 10.
        {"parallel",
         {Point(0, 0, 10), Point(10, -10, 12), Point(0, -10, 30), Point(10, -20, 31)},
         (34.0 + 14.5) / 2,
         2},
        // A point without an angle pairs with nothing.
        {"no angle",
         {Point(0, 0, 10), Point(10, 0, std::numeric_limits<float>::quiet_NaN()), Point(10, -10, 12)},
         34,
         1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        testing::internal::CaptureStdout();
        const SQmCalibResult s = SwingMotorCalibrator::CalibrateStartAngle(c.vPoints);
        const std::string sPrinted = testing::internal::GetCapturedStdout();
        EXPECT_NEAR(s.dStartAngle, c.dStartAngle, 1e-6);
        EXPECT_EQ(s.dCrossX, 0.0);
        EXPECT_EQ(s.dCrossZ, 0.0);
        EXPECT_EQ(Lines(sPrinted, "PolyFit X_").size(), c.nLines);
        // Without a line nothing is printed and the curve stays zero. With one or two lines the
        // curve is not compared, since they cannot settle three coefficients.
        if (c.nLines == 0) {
            EXPECT_EQ(sPrinted, "");
            EXPECT_EQ(std::vector<double>({s.dQuadA, s.dQuadB, s.dQuadC}), std::vector<double>(3, 0.0));
        }
    }
}

TEST(SwingMotor, FewerAnglesThanPointsUsesTheAnglesThereAre)
{
    // Five angles give ten points. Both variants keep the first eight angle entries; s also has
    // two points more than angles, and these must not change the result, not even in the last bit.
    Sweep s = MakeSweep({30, 35, 40, 45, 50});
    Sweep sShort = s;
    sShort.vPoints.resize(8);
    sShort.vAngles.resize(8);
    // Two further points without angles.
    s.vPoints.resize(8);
    s.vAngles.resize(8);
    s.vPoints.push_back(s.vPoints[0]);
    s.vPoints.push_back(s.vPoints[1]);
    testing::internal::CaptureStdout();
    const SQmCalibResult r = QmCalibrationUtils::CalibrateSwingMotor(s.vPoints, s.vAngles);
    const SQmCalibResult rShort = QmCalibrationUtils::CalibrateSwingMotor(sShort.vPoints, sShort.vAngles);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::memcmp(&r, &rShort, sizeof(r)), 0);
    EXPECT_NEAR(r.dCrossX, 12.5, 0.01);
}

TEST(SwingMotor, PredictedColumnFollowsTheOffsetAndTheDepth)
{
    // The fixed offset is 10 and the constant of the curve is 20, so the printed number tells
    // which was used. 35 + 10 and 25 + 20 both make 45 degrees, which gives 100 - 8 = 92; 0 + 20
    // gives 100 - 8 / tan(20 degrees) = 78.02.
    const SQmCalibResult r{10.0, 0.0, 0.0, 0.0, 0.0, 20.0};
    struct Case
    {
        int nAngle;
        bool bQuadratic;
        double dExpected;
        const char* szPrinted;
    };
    // At 45 degrees the laser's x at depth z is -z: centre - scale.
    const Case aCases[] = {
        {35, false, 100.0 - 8.0, "PolyFit start_angle: 10\n"},
        {25, true, 100.0 - 8.0, "PolyFit start_angle: 20\n"},
        {0, true, 100.0 - 8.0 / std::tan(20.0 * M_PI / 180.0), "PolyFit start_angle: 20\n"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.nAngle);
        // Both values must give the same column, so the result may not depend on this argument
        // here.
        for (const double dC : {0.0, 55.0}) {
            testing::internal::CaptureStdout();
            EXPECT_NEAR(SwingMotorCalibrator::PredictPostion(r, 8.0, 100.0, dC, 250.0, c.nAngle, c.bQuadratic),
                        c.dExpected, 1e-6);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.szPrinted);
        }
    }
}

TEST(SwingPanelPackage, GoldenBytesAndTheirParse)
{
    const SQmPanelCalibData asRecords[3] = {{1, 0.5f, 1.5f, 2.5f}, {-2, 3.0f, 4.0f, 5.0f}, {3, 6.0f, 7.0f, 8.0f}};
    unsigned int nLength = 0;
    // A null buffer asks for the length alone: 16 bytes of header and 3 records of 16 make 64.
    ASSERT_EQ(QmCalibrationUtils::PackageSwingPanelCalibData(asRecords, 3, 0.25f, nullptr, nLength), keErrSuccess);
    EXPECT_EQ(nLength, 64u);
    // Aligned for the records the parser points at.
    SQmPanelCalibData asBuffer[5];
    unsigned char* pBuffer = reinterpret_cast<unsigned char*>(asBuffer);
    // The 0xEE fill shows which bytes are not written: 12 to 15, between the count and the first
    // record, and 64 to 79, behind the last one.
    std::memset(pBuffer, 0xEE, sizeof(asBuffer));
    ASSERT_EQ(QmCalibrationUtils::PackageSwingPanelCalibData(asRecords, 3, 0.25f, pBuffer, nLength), keErrSuccess);
    unsigned char aExpected[80];
    std::memset(aExpected, 0xEE, sizeof(aExpected));
    const unsigned char aHeader[12] = {1, 0, 0, 0, 0x00, 0x00, 0x80, 0x3E, 3, 0, 0, 0}; // 0.25f = 0x3E800000
    std::memcpy(aExpected, aHeader, sizeof(aHeader));
    std::memcpy(aExpected + 16, asRecords, sizeof(asRecords));
    EXPECT_EQ(std::memcmp(pBuffer, aExpected, sizeof(aExpected)), 0);

    float fStep = 0.0f;
    SQmPanelCalibData* pRecords = nullptr;
    unsigned int nCount = 0;
    ASSERT_EQ(QmCalibrationUtils::ParseSwingPanelCalibData(pBuffer, 64, fStep, &pRecords, nCount), keErrSuccess);
    EXPECT_EQ(fStep, 0.25f);
    EXPECT_EQ(nCount, 3u);
    // The parser hands out a pointer into the buffer and copies nothing, so the records are valid
    // just as long as the buffer is.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(pRecords), pBuffer + 16);
    EXPECT_EQ(pRecords[1].nValue, -2);
    // Version 0 is read as well.
    pBuffer[0] = 0;
    EXPECT_EQ(QmCalibrationUtils::ParseSwingPanelCalibData(pBuffer, 64, fStep, &pRecords, nCount), keErrSuccess);
}

TEST(SwingPanelPackage, RefusalsWriteNoOutput)
{
    SQmPanelCalibData asBuffer[5] = {};
    unsigned char* pBuffer = reinterpret_cast<unsigned char*>(asBuffer);
    const SQmPanelCalibData asRecords[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const SQmPanelCalibData& sRecord = asRecords[0];
    unsigned int nLength = 0;
    QmCalibrationUtils::PackageSwingPanelCalibData(asRecords, 3, 1.0f, pBuffer, nLength);
    // Patches version and count in the valid package and leaves the step and the records alone.
    auto header = [&](int32_t nVersion, uint32_t nCount) {
        std::memcpy(pBuffer, &nVersion, 4);
        std::memcpy(pBuffer + 8, &nCount, 4);
    };
    struct Case
    {
        const char* szName;
        int32_t nVersion;
        uint32_t nCount;
        unsigned int nSize;
    };
    // In 32-bit arithmetic (0xFFFFFFFF + 1) x 16 wraps to 0 and (0x10000000 + 1) x 16 wraps to 16.
    // Both are within 64, so a size computed in 32 bits would accept these counts. A package
    // without records still needs its 16 header bytes, so 15 is one short.
    const Case aCases[] = {
        {"one byte short", 1, 3, 63},
        {"version 2", 2, 3, 64},
        {"version -1", -1, 3, 64},
        {"header cut", 1, 0, 15},
        {"count wraps 32 bits", 1, 0xFFFFFFFF, 64},
        {"count past the data", 1, 0x10000000, 64},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        header(c.nVersion, c.nCount);
        float fStep = -1.0f;
        SQmPanelCalibData* pRecords = nullptr;
        unsigned int nCount = 77;
        EXPECT_EQ(QmCalibrationUtils::ParseSwingPanelCalibData(pBuffer, c.nSize, fStep, &pRecords, nCount),
                  keErrInvalidParam_3);
        EXPECT_EQ(fStep, -1.0f);
        EXPECT_EQ(pRecords, nullptr);
        EXPECT_EQ(nCount, 77u);
    }
    float fStep = 0;
    unsigned int nCount = 0;
    EXPECT_EQ(QmCalibrationUtils::ParseSwingPanelCalibData(nullptr, 64, fStep, nullptr, nCount), keErrInvalidParam_3);

    // (count + 1) x 16 must fit 32 bits; a refused package writes nothing.
    unsigned char aOut[32];
    std::memset(aOut, 0x5A, sizeof(aOut));
    nLength = 99;
    // 268435455 + 1 is 2^28, and times 16 that is 2^32, just too large; one record fewer gives
    // 0xFFFFFFF0, which fits. The refusal has to come before any copying, since just three records
    // exist behind the pointer.
    EXPECT_EQ(QmCalibrationUtils::PackageSwingPanelCalibData(&sRecord, 268435455u, 1.0f, aOut, nLength),
              keErrInvalidParam_3);
    // The length is set to 0 on this refusal, unlike the parser's outputs, which keep their
    // values.
    EXPECT_EQ(nLength, 0u);
    EXPECT_EQ(QmCalibrationUtils::PackageSwingPanelCalibData(nullptr, 1, 1.0f, aOut, nLength), keErrInvalidParam_3);
    EXPECT_EQ(aOut[0], 0x5A);
    EXPECT_EQ(QmCalibrationUtils::PackageSwingPanelCalibData(nullptr, 268435454u, 1.0f, nullptr, nLength),
              keErrSuccess);
    EXPECT_EQ(nLength, 0xFFFFFFF0u);
}

} // namespace
