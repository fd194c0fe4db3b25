/*
 * Checks how QmDetectUtils snaps regions of interest to a device's steps, judges whether they are
 * valid, and converts between them and a distance range. Bits of a device word choose the limits;
 * formatting moves the edges in place to meet them, and the validity checks return 0 or an error
 * code for the same limits. Tables of named cases pin the rounding and the borders, and a run over
 * random pairs ties the two sides together by requiring that the checks accept what formatting
 * produced. The last tests go from distances to regions through two entries of a 4 x 4 matrix and
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>

#include "QmDetectUtils.h"
#include "QmErrorCodes.h"
#include "calibration/QmDetectLimits.h"

// Found by argument lookup, so at global scope; static keeps them to this file.
static bool operator==(const SQmKPROIRect& a, const SQmKPROIRect& b)
{
    return a.nLeft == b.nLeft && a.nRight == b.nRight && a.nTop == b.nTop && a.nBottom == b.nBottom;
}

// Lets gtest print the edges of a failing rectangle. The order is left, right, top, bottom, the
// same as in the braced values of the tables.
static std::ostream& operator<<(std::ostream& os, const SQmKPROIRect& r)
{
    return os << "{" << r.nLeft << ", " << r.nRight << ", " << r.nTop << ", " << r.nBottom << "}";
}

namespace {

constexpr unsigned int c_nTallModel = 0x3000; // bits 12 and 13 set
const SQmVideoResolution c_sFrame = {1280, 1024};

TEST(DetectROITest, DeviceWordSelectsTheLimits)
{
    struct SCase
    {
        unsigned int nWord;
        _SQmDeviceROILimitRange sExpected;
    };
    // Both bits must be set for the taller limits: 0x1000 and 0x2000 have one each and get the
    // ordinary ones. 0xF3FF and 0xCFFF show that the other low bits have no say.
    const SCase aCases[] = {
        {0x3000, {32, 128, 32, 128, 64, 256, 0}}, {0xF3FF, {32, 128, 32, 128, 64, 256, 0}},
        {0x1000, {32, 32, 32, 32, 64, 128, 0}},   {0x2000, {32, 32, 32, 32, 64, 128, 0}},
        {0, {32, 32, 32, 32, 64, 128, 0}},        {0xCFFF, {32, 32, 32, 32, 64, 128, 0}},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.nWord);
        const _SQmDeviceROILimitRange s = _QueryROILimitRange(sCase.nWord);
        const _SQmDeviceROILimitRange& e = sCase.sExpected;
        EXPECT_EQ(s.nLeftStep, e.nLeftStep);
        EXPECT_EQ(s.nTopStep, e.nTopStep);
        EXPECT_EQ(s.nWidthStep, e.nWidthStep);
        EXPECT_EQ(s.nHeightStep, e.nHeightStep);
        EXPECT_EQ(s.nMinWidth, e.nMinWidth);
        EXPECT_EQ(s.nMinHeight, e.nMinHeight);
        EXPECT_EQ(s.bDiffTop, e.bDiffTop);
    }
    // A width from the caller replaces the model's 64; a null pointer keeps it.
    const unsigned int nMinWidth = 96;
    EXPECT_EQ(_QueryROILimitRange(0, &nMinWidth).nMinWidth, 96);
}

TEST(DetectROITest, FormatOneROI)
{
    unsigned int nMinWidth96 = 96;
    struct SCase
    {
        const char* szName;
        SQmVideoResolution sFrame;
        unsigned int nWord;
        unsigned char bDeviceLimit;
        unsigned int* pMinWidth;
        SQmKPROIRect sIn;
        SQmKPROIRect sExpected;
    };
    // Sizes are rounded to the nearest step, then the right and top edges are snapped and the
    // other two follow from the size. In the first case width 190 becomes 192 and the right edge
    // 200 becomes 192, so left is 0; height 295 becomes 288 from top 0. A result that leaves the
    // frame is moved back in: with a 1000 x 1000 frame, rounded down to 992, top 896 plus the
    // smallest height 128 gives 1024, so the top moves to 864.
    const SCase aCases[] = {
        {"sizes, top and right edge snap", c_sFrame, 0, 1, nullptr, {10, 200, 5, 300}, {0, 192, 0, 288}},
        {"half a step rounds up", c_sFrame, 0, 1, nullptr, {0, 192, 48, 176}, {0, 192, 64, 192}},
        {"below half a step rounds down", c_sFrame, 0, 1, nullptr, {0, 192, 47, 175}, {0, 192, 32, 160}},
        {"reversed edges", c_sFrame, 0, 1, nullptr, {200, 10, 300, 5}, {0, 192, 0, 288}},
        {"grown to the smallest size", c_sFrame, c_nTallModel, 1, nullptr, {500, 520, 100, 110}, {448, 512, 128, 384}},
        {"smallest width given by the caller", c_sFrame, 0, 1, &nMinWidth96, {500, 520, 100, 110}, {416, 512, 96, 224}},
        {"pushed up from the bottom", c_sFrame, 0, 1, nullptr, {100, 300, 950, 2000}, {96, 288, 896, 1024}},
        {"frame rounded down to the steps", {1000, 1000}, 0, 1, nullptr, {900, 1000, 900, 1000}, {896, 992, 864, 992}},
        {"steps of one without device limits", c_sFrame, 0, 0, nullptr, {10, 200, 5, 300}, {10, 200, 5, 300}},
        {"without limits the sizes stay", c_sFrame, 0, 0, nullptr, {10, 20, 5, 30}, {0, 64, 5, 133}},
        {"the full frame stays", {1000, 1000}, 0, 1, nullptr, {0, 1000, 0, 1000}, {0, 1000, 0, 1000}},
        {"edges far outside int's middle",
         c_sFrame,
         0,
         1,
         nullptr,
         {INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MAX},
         {1216, 1280, 0, 1024}},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        SQmKPROIRect sRoi = sCase.sIn;
        QmDetectUtils::FormatDetectROI(sCase.sFrame, sRoi, sCase.nWord, sCase.bDeviceLimit, sCase.pMinWidth);
        EXPECT_EQ(sRoi, sCase.sExpected);
    }
}

TEST(DetectROITest, FormatPair)
{
    struct SCase
    {
        const char* szName;
        unsigned int nWord;
        unsigned char bSameTop;
        unsigned char bDeviceLimit;
        SQmKPROIRect sLeftIn, sRightIn, sLeft, sRight;
    };
    // Both regions get one common size, which fits the smaller of the two rounded to the step. In
    // the first case the widths are 600 and 560; 560 is 17.5 steps of 32 and becomes 576. Left
    // ends at 700, snapped to 704, and starts at 128; right starts at 40, snapped to 32, and ends
    // at 608. Without device limits the tops are made equal even though bSameTop is 0: 3 and 4
    // both become 3.
    const SCase aCases[] = {
        {"common top, left keeps its right edge, right its left edge",
         c_nTallModel,
         1,
         1,
         {100, 700, 50, 500},
         {40, 600, 60, 520},
         {128, 704, 0, 512},
         {32, 608, 0, 512}},
        {"without device limits", 0, 0, 0, {3, 10, 3, 9}, {5, 12, 4, 11}, {0, 16, 3, 19}, {5, 21, 3, 19}},
        {"own tops", 0, 0, 1, {600, 800, 40, 300}, {400, 620, 200, 500}, {608, 800, 32, 288}, {416, 608, 192, 448}},
        {"right ROI held inside the frame",
         0,
         1,
         1,
         {1000, 1270, 900, 1100},
         {1200, 1400, 910, 1030},
         {1184, 1280, 896, 1024},
         {1184, 1280, 896, 1024}},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        SQmKPROIRect sLeft = sCase.sLeftIn;
        SQmKPROIRect sRight = sCase.sRightIn;
        QmDetectUtils::FormatDetectROI(c_sFrame, sLeft, sRight, sCase.bSameTop, sCase.nWord, sCase.bDeviceLimit,
                                       nullptr);
        EXPECT_EQ(sLeft, sCase.sLeft);
        EXPECT_EQ(sRight, sCase.sRight);
    }
    // A pair of full frames stays, even one the steps do not divide.
    SQmKPROIRect sLeft = {0, 1000, 0, 1000};
    SQmKPROIRect sRight = sLeft;
    // 1000 is 31.25 steps of 32, so ordinary rounding would shrink the pair to 992.
    QmDetectUtils::FormatDetectROI({1000, 1000}, sLeft, sRight, 1, 0, 1, nullptr);
    EXPECT_EQ(sLeft, (SQmKPROIRect{0, 1000, 0, 1000}));
    EXPECT_EQ(sRight, (SQmKPROIRect{0, 1000, 0, 1000}));
}

TEST(DetectROITest, ValidityOfOneROI)
{
    unsigned int nMinWidth32 = 32;
    struct SCase
    {
        const char* szName;
        SQmKPROIRect sRoi;
        SQmVideoResolution sFrame;
        unsigned int nWord;
        unsigned char bDeviceLimit;
        unsigned int* pMinWidth;
        int nExpected;
    };
    // Switching off the device limits drops the steps but not the smallest size: width 190 passes,
    // width 50 does not. A single full frame gets no exemption from the steps, unlike a pair of
    // full frames in the next test.
    const SCase aCases[] = {
        {"in steps", {0, 192, 0, 288}, c_sFrame, 0, 1, nullptr, 0},
        {"width off the step", {0, 190, 0, 288}, c_sFrame, 0, 1, nullptr, keErrInvalidROIRange},
        {"width off the step, no device limits", {0, 190, 0, 288}, c_sFrame, 0, 0, nullptr, 0},
        {"narrower than 64", {0, 50, 0, 288}, c_sFrame, 0, 1, nullptr, keErrInvalidROIRange},
        {"narrower than 64, no device limits", {0, 50, 0, 288}, c_sFrame, 0, 0, nullptr, keErrInvalidROIRange},
        {"narrow with the caller's smallest width", {0, 32, 0, 288}, c_sFrame, 0, 1, &nMinWidth32, 0},
        {"lower than 256 on the tall model", {0, 64, 0, 128}, c_sFrame, c_nTallModel, 1, nullptr, keErrInvalidROIRange},
        {"top off the tall model's step", {0, 64, 32, 288}, c_sFrame, c_nTallModel, 1, nullptr, keErrInvalidROIRange},
        {"full frame off the step", {0, 1000, 0, 1000}, {1000, 1000}, 0, 1, nullptr, keErrInvalidROIRange},
        {"full frame, no device limits", {0, 1000, 0, 1000}, {1000, 1000}, 0, 0, nullptr, 0},
        {"reaches past the frame", {1216, 1312, 0, 128}, c_sFrame, 0, 1, nullptr, keErrInvalidROIRange},
        {"below the frame", {0, 64, 1024, 1152}, c_sFrame, 0, 1, nullptr, keErrInvalidROIRange},
        {"reversed", {192, 0, 0, 288}, c_sFrame, 0, 1, nullptr, keErrInvalidROIRange},
        {"negative left", {-64, 64, 0, 128}, c_sFrame, 0, 1, nullptr, keErrInvalidROIRange},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        EXPECT_EQ(QmDetectUtils::IsValidDetectROIEx(sCase.sRoi, sCase.sFrame, sCase.nWord, sCase.bDeviceLimit,
                                                    sCase.pMinWidth),
                  sCase.nExpected);
        // The plain check has no flag and applies the device limits, so it is comparable only with
        // the cases that set the flag.
        if (sCase.bDeviceLimit != 0) {
            EXPECT_EQ(QmDetectUtils::IsValidDetectROI(sCase.sRoi, sCase.sFrame, sCase.nWord, sCase.pMinWidth),
                      sCase.nExpected);
        }
    }
}

TEST(DetectROITest, ValidityOfAPair)
{
    struct SCase
    {
        const char* szName;
        SQmKPROIRect sLeft, sRight;
        SQmVideoResolution sFrame;
        unsigned int nWord;
        int nPlain;   // IsValidDetectROI
        int nLimited; // IsValidDetectROIEx with device limits
        int nFree;    // IsValidDetectROIEx without
    };
    constexpr int c_nBad = keErrInvalidROIRange;
    // The three checks differ in two rules. The plain one wants a common top and the device's
    // steps, the limited one only the steps, the free one only the common top. So tops 0 and 128
    // pass just the limited check, and 100 x 200 regions starting at 3 pass just the free one.
    // Equal sizes and staying inside the frame are required by all three.
    const SCase aCases[] = {
        {"formatted pair", {128, 704, 0, 512}, {32, 608, 0, 512}, c_sFrame, c_nTallModel, 0, 0, 0},
        {"different tops", {128, 704, 0, 256}, {32, 608, 128, 384}, c_sFrame, c_nTallModel, c_nBad, 0, c_nBad},
        {"different widths", {128, 704, 0, 512}, {32, 640, 0, 512}, c_sFrame, c_nTallModel, c_nBad, c_nBad, c_nBad},
        {"different heights", {0, 64, 0, 128}, {0, 64, 0, 160}, c_sFrame, 0, c_nBad, c_nBad, c_nBad},
        {"off the steps", {3, 103, 3, 203}, {5, 105, 3, 203}, c_sFrame, 0, c_nBad, c_nBad, 0},
        {"16 x 16 is below the device's smallest size",
         {0, 16, 3, 19},
         {5, 21, 3, 19},
         c_sFrame,
         0,
         c_nBad,
         c_nBad,
         c_nBad},
        {"full frames of any size", {0, 1000, 0, 999}, {0, 1000, 0, 999}, {1000, 999}, 0, 0, 0, 0},
        {"one full frame off the steps", {0, 1000, 0, 1000}, {0, 64, 0, 128}, {1000, 1000}, 0, c_nBad, c_nBad, c_nBad},
        {"one ROI outside the frame", {0, 64, 0, 128}, {1280, 1344, 0, 128}, c_sFrame, 0, c_nBad, c_nBad, c_nBad},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        EXPECT_EQ(QmDetectUtils::IsValidDetectROI(sCase.sLeft, sCase.sRight, sCase.sFrame, sCase.nWord, nullptr),
                  sCase.nPlain);
        EXPECT_EQ(QmDetectUtils::IsValidDetectROIEx(sCase.sLeft, sCase.sRight, sCase.sFrame, sCase.nWord, 1, nullptr),
                  sCase.nLimited);
        EXPECT_EQ(QmDetectUtils::IsValidDetectROIEx(sCase.sLeft, sCase.sRight, sCase.sFrame, sCase.nWord, 0, nullptr),
                  sCase.nFree);
    }
}

// Whatever pair is asked for, formatting with the device's limits gives a pair
// the checks accept: with a common top the plain check, with own tops (or a
// smallest width of the caller's, in the width step) the check with device
// limits. Frames are at least the model's smallest size.
TEST(DetectROITest, EveryFormattedPairIsValid)
{
    // The fixed seed makes a failing case come back on the next run with the same standard
    // library.
    std::mt19937 sEngine(1230);
    auto fnIn = [&](int nLow, int nHigh) { return std::uniform_int_distribution<int>(nLow, nHigh)(sEngine); };
    const unsigned int aWords[] = {0, 0x1000, 0x2000, c_nTallModel};
    for (int nCase = 0; nCase < 4000; ++nCase) {
        const unsigned int nWord = aWords[nCase % 4];
        // The lower bounds 64 and 256 are the tall model's smallest size; in a smaller frame no
        // valid region would exist. Braces evaluate their elements from left to right, which keeps
        // the order of the random draws fixed, here and in fnRoi.
        const SQmVideoResolution sFrame = {static_cast<unsigned int>(fnIn(64, 2100)),
                                           static_cast<unsigned int>(fnIn(256, 1600))};
        const int nW = static_cast<int>(sFrame.nWidth);
        const int nH = static_cast<int>(sFrame.nHeight);
        auto fnRoi = [&] {
            // The edges are drawn independently and up to 50 pixels outside the frame, so reversed
            // and overhanging regions occur too.
            return SQmKPROIRect{fnIn(-50, nW + 50), fnIn(-50, nW + 50), fnIn(-50, nH + 50), fnIn(-50, nH + 50)};
        };
        const SQmKPROIRect sLeftIn = fnRoi();
        const SQmKPROIRect sRightIn = fnRoi();
        SCOPED_TRACE(testing::Message() << "case " << nCase << " word " << nWord << " frame " << nW << "x" << nH
                                        << " left " << sLeftIn << " right " << sRightIn);

        // Formatting works in place, so it gets copies: the inputs are needed again for the second
        // half and for the trace.
        SQmKPROIRect sLeft = sLeftIn;
        SQmKPROIRect sRight = sRightIn;
        QmDetectUtils::FormatDetectROI(sFrame, sLeft, sRight, 1, nWord, 1, nullptr);
        ASSERT_EQ(QmDetectUtils::IsValidDetectROI(sLeft, sRight, sFrame, nWord, nullptr), 0) << sLeft << sRight;

        unsigned int nMinWidth = 32 * static_cast<unsigned int>(fnIn(1, 2));
        // The words repeat every 4 cases and this pointer every 3, so over the run each word meets
        // both a null and a given width. The given width is 32 or 64, a multiple of the width
        // step.
        unsigned int* pMinWidth = nCase % 3 == 0 ? &nMinWidth : nullptr;
        sLeft = sLeftIn;
        sRight = sRightIn;
        QmDetectUtils::FormatDetectROI(sFrame, sLeft, sRight, 0, nWord, 1, pMinWidth);
        ASSERT_EQ(QmDetectUtils::IsValidDetectROIEx(sLeft, sRight, sFrame, nWord, 1, pMinWidth), 0) << sLeft << sRight;
    }
}

TEST(DetectROITest, DistancesAndROIsThroughQ)
{
    double aQ[16] = {};
    aQ[11] = 1000;
    aQ[14] = 0.01; // k = 100000
    SQmKPROIRect sLeft = {0, 0, 7, 70};
    SQmKPROIRect sRight = {0, 0, 8, 80};
    // A disparity is k divided by the distance: 200 for 500 and 100 for 1000. The edges lie
    // symmetrically about the middle of the 1280 wide frame: (1280 + 100) / 2 = 690 and (1280 +
    // 200) / 2 = 740 on the left, (1280 - 200) / 2 = 540 and (1280 - 100) / 2 = 590 on the right.
    // Tops and bottoms are not touched.
    QmDetectUtils::QueryROIFromDistance(500, 1000, aQ, 0, c_sFrame, sLeft, sRight);
    EXPECT_EQ(sLeft, (SQmKPROIRect{690, 740, 7, 70}));
    EXPECT_EQ(sRight, (SQmKPROIRect{540, 590, 8, 80}));
    double dNear = -1;
    double dFar = -1;
    // The way back: 740 - 540 = 200 gives the near distance 500, and 690 - 590 = 100 the far one
    // 1000.
    QmDetectUtils::QueryDistanceFromROI(sLeft, sRight, aQ, 0, dNear, dFar);
    EXPECT_DOUBLE_EQ(dNear, 500);
    EXPECT_DOUBLE_EQ(dFar, 1000);

    // The offset is taken off the rounded quotients: disparities 89 and 189;
    // 1191 and 1091 halve down, so the largest disparity of the pair is 190.
    QmDetectUtils::QueryROIFromDistance(1000, 500, aQ, 11, c_sFrame, sLeft, sRight);
    EXPECT_EQ(sLeft, (SQmKPROIRect{685, 735, 7, 70}));
    EXPECT_EQ(sRight, (SQmKPROIRect{545, 595, 8, 80}));

    // The smallest disparity plus offset is 0: the far distance is infinite.
    QmDetectUtils::QueryDistanceFromROI({600, 700, 0, 0}, {500, 600, 0, 0}, aQ, 0, dNear, dFar);
    EXPECT_DOUBLE_EQ(dNear, 500);
    EXPECT_TRUE(std::isinf(dFar) && dFar > 0);
    // Both disparities negative: the near distance is 0, the far one the larger negative value.
    QmDetectUtils::QueryDistanceFromROI({0, 100, 0, 0}, {300, 500, 0, 0}, aQ, 0, dNear, dFar);
    EXPECT_EQ(dNear, 0);
    EXPECT_DOUBLE_EQ(dFar, -200);
}

TEST(DetectROITest, QuotientsWithoutAnIntLeaveTheROIs)
{
    const double dInf = std::numeric_limits<double>::infinity();
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    struct SCase
    {
        const char* szName;
        double dK11, dK14, dDist1, dDist2;
    };
    // Converting an infinite, NaN or too large double to int is undefined in C++, so the quotient
    // has to be tested first. With k = 100000, a distance of 1e-5 gives 1e10, above int, and
    // -4.6e-5 gives about -2.17e9, just below it. One bad quotient is enough to leave both regions
    // unchanged.
    const SCase aCases[] = {
        {"zero distance", 1000, 0.01, 0, 500},          {"zero Q[14]", 1000, 0, 500, 1000},
        {"NaN distance", 1000, 0.01, 500, dNaN},        {"infinite Q[11]", dInf, 0.01, 500, 1000},
        {"quotient above int", 1000, 0.01, 1e-5, 1000}, {"quotient below int", 1000, 0.01, 500, -4.6e-5},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        double aQ[16] = {};
        aQ[11] = sCase.dK11;
        aQ[14] = sCase.dK14;
        SQmKPROIRect sLeft = {1, 2, 3, 4};
        SQmKPROIRect sRight = {5, 6, 7, 8};
        QmDetectUtils::QueryROIFromDistance(sCase.dDist1, sCase.dDist2, aQ, 0, c_sFrame, sLeft, sRight);
        EXPECT_EQ(sLeft, (SQmKPROIRect{1, 2, 3, 4}));
        EXPECT_EQ(sRight, (SQmKPROIRect{5, 6, 7, 8}));
    }
    // The largest quotient that still rounds into int is taken.
    double aQ[16] = {};
    aQ[11] = 2147483647.4;
    aQ[14] = 1;
    SQmKPROIRect sLeft = {};
    SQmKPROIRect sRight = {};
    // The quotient rounds to 2147483647, the largest int. The right region's left edge is then
    // (4294967295 - 2147483647) / 2 = 1073741824, which needs arithmetic wider than 32 signed
    // bits.
    QmDetectUtils::QueryROIFromDistance(1, 1, aQ, 0, {4294967295u, 1}, sLeft, sRight);
    EXPECT_EQ(sRight.nLeft, 1073741824);
}

} // namespace
