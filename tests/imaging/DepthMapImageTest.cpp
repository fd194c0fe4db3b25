/*
 * Checks the depth map and grey image functions of QmImageUtils, and its small geometry helpers,
 * against values worked out in the tests. Test points start as plain coordinates, are packed by
 * MakeRecords into the byte layout under test, and are then handed to the library. For depth maps,
 * Generate runs the size query and then the generator, and its pixels are compared with those of
 * Reference, a second and simpler implementation, or with hand-computed levels. Grey images come
 * back as surfaces from a pool whose memory blocks are counted, so a test also fails when blocks
 * are still live after it. Refusal tests fill outputs with marker values first, so that a stray
 * write shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "CountingRandomBlockPool.h"
#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "QmImageUtils.h"
#include "files/QmPointLayout.h"
#include "kernel/QmUniqueRef.h"

namespace {

// A point independent of the record layouts. The word carries the grey or colour value where a
// layout has one; its default lets the depth tests give coordinates only.
struct STestPoint
{
    double x;
    double y;
    double z;
    unsigned int nWord = 0;
};

// Records of a layout holding the points; coordinates that floats hold exactly
// make every layout give the same image. Unknown layouts get grey records.
std::vector<unsigned char> MakeRecords(int nType, const std::vector<STestPoint>& vPoints)
{
    // Falling back to a real layout keeps valid memory behind the pointer, so a test with an
    // unknown type exercises the refusal of the type and not a null or empty array.
    const SQmPointLayout& sLayout = *QmPointLayout(QmIsKnownLayout(nType) ? nType : keResultDataType_PointXYZGray);
    std::vector<unsigned char> vRecords(vPoints.size() * sLayout.nRecordSize);
    for (size_t i = 0; i < vPoints.size(); ++i)
        QmWritePoint(sLayout, vRecords.data() + i * sLayout.nRecordSize, {vPoints[i].x, vPoints[i].y, vPoints[i].z},
                     vPoints[i].nWord, static_cast<int>(i));
    return vRecords;
}

// Unit steps make one pixel a unit wide and one level a unit deep, so expected numbers can be read
// straight from the coordinates. Border and z margin are not set here; cases that need them assign
// them afterwards.
SQmDepthMapImgCtlPara MakePara(int nBitDepth, int nMode, float fZMin = 0.0f, float fZMax = 100.0f)
{
    SQmDepthMapImgCtlPara sPara;
    sPara.nBitDepth = nBitDepth;
    sPara.nMode = nMode;
    sPara.fZStep = 1.0f;
    sPara.fXYStep = 1.0f;
    sPara.fZMin = fZMin;
    sPara.fZMax = fZMax;
    return sPara;
}

// Runs the size query and the generator on exactly sized memory; the pixels
// as 32-bit values.
struct SDepthRun
{
    int nResult = -1;
    SQmKPImageData sImage;
    std::vector<unsigned int> vPixels;
};

SDepthRun Generate(int nType, const std::vector<STestPoint>& vPoints, SQmDepthMapImgCtlPara sPara)
{
    SDepthRun sRun;
    std::vector<unsigned char> vRecords = MakeRecords(nType, vPoints);
    const auto eType = static_cast<EQmResultDataType>(nType);
    const auto nCount = static_cast<unsigned int>(vPoints.size());
    unsigned int nWidth = 0;
    unsigned int nHeight = 0;
    const int nSizeResult = QmImageUtils::GetDepthMapImageSize(eType, vRecords.data(), nCount, &sPara, nWidth, nHeight);
    // A device-not-support answer is let through so that the generator gives its own verdict on
    // the same input. The size query writes nothing on failure, so both dimensions are then still
    // 0. Other errors end the run here.
    if (nSizeResult != keErrSuccess && nSizeResult != keErrDeviceNotSupport) {
        sRun.nResult = nSizeResult;
        return sRun;
    }
    const size_t nBytesPerPixel = sPara.nBitDepth == 16 ? 2 : 1;
    // The filler makes a pixel the generator fails to clear show up as 0xCD or 0xCDCD instead of
    // passing for background. At least one byte is allocated so that the data pointer is not null
    // even when the size is 0.
    std::vector<unsigned char> vBuffer(std::max<size_t>(1, nWidth * nHeight * nBytesPerPixel), 0xCD);
    sRun.sImage.pData = vBuffer.data();
    sRun.sImage.nDataSize = static_cast<unsigned int>(vBuffer.size());
    sRun.nResult = QmImageUtils::GenerateDepthMapImage(eType, vRecords.data(), nCount, &sPara, &sRun.sImage);
    if (sRun.nResult != keErrSuccess)
        return sRun;
    EXPECT_EQ(sRun.sImage.nWidth, nWidth);
    EXPECT_EQ(sRun.sImage.nHeight, nHeight);
    for (size_t i = 0; i < size_t{nWidth} * nHeight; ++i) {
        // The buffer is a byte array, so 16-bit pixels are copied out in host byte order instead
        // of being read through a cast pointer.
        uint16_t nWord = 0;
        if (nBytesPerPixel == 2)
            std::memcpy(&nWord, vBuffer.data() + 2 * i, 2);
        sRun.vPixels.push_back(nBytesPerPixel == 2 ? nWord : vBuffer[i]);
    }
    // The buffer dies with this function, so the pointer to it is cleared before the record is
    // handed back; callers read vPixels instead.
    sRun.sImage.pData = nullptr;
    return sRun;
}

// The image worked out from the rules: extent + 1 scaled for the size, the
// points at their rounded offsets, z levels over [lo, hi], gaps not drawn.
std::vector<unsigned int> Reference(const std::vector<STestPoint>& vPoints, const SQmDepthMapImgCtlPara& sPara,
                                    unsigned int& nWidth, unsigned int& nHeight)
{
    // The start values lie far outside the test coordinates, so the first finite point replaces
    // them. If no depth is valid, the z bounds stay reversed at 1e300 and -1e300.
    double dMinX = 1e300, dMaxX = -1e300, dMinY = 1e300, dMaxY = -1e300, dMinZ = 1e300, dMaxZ = -1e300;
    for (const STestPoint& p : vPoints) {
        dMinX = std::min(dMinX, p.x);
        dMaxX = std::max(dMaxX, p.x);
        dMinY = std::min(dMinY, p.y);
        dMaxY = std::max(dMaxY, p.y);
        // A gap is kept out of the z range only; its x and y still count for the extent. The
        // comparison is false for NaN as well as for -1000 itself, so one test covers both kinds
        // of gap.
        if (p.z > -1000.0) {
            dMinZ = std::min(dMinZ, p.z);
            dMaxZ = std::max(dMaxZ, p.z);
        }
    }
    // The steps are units per pixel and units per level, so their inverses are the scales: a step
    // of 0.25 gives 4 pixels a unit. The library's handling of zero and extreme steps is not
    // modelled here, so such steps must not be passed in.
    const double s = 1.0 / sPara.fXYStep;
    const double sz = 1.0 / sPara.fZStep;
    const unsigned int b = sPara.nBorder;
    // The cast drops the fraction before the border is added on both sides. An x extent of 9.5 at
    // scale 1 with border 2 gives trunc(10.5) + 4 = 14.
    nWidth = static_cast<unsigned int>((dMaxX - dMinX + 1.0) * s) + 2 * b;
    nHeight = static_cast<unsigned int>((dMaxY - dMinY + 1.0) * s) + 2 * b;
    // The range is kept in level units, not in z units, so the margin has to be scaled too: a
    // margin of 2 at z step 0.5 widens the range by 4 levels at each end.
    const double dLo = sPara.nMode == 2 ? dMinZ * sz - sPara.fZMargin * sz : sPara.fZMin * sz;
    const double dHi = sPara.nMode == 2 ? dMaxZ * sz + sPara.fZMargin * sz : sPara.fZMax * sz;
    // The scale uses the number of levels, not the highest level, so the top of the range
    // overshoots by one and is capped by dTop. For 8 bits over 0 to 100, 50 gives floor(128.5) =
    // 128 and 100 gives 256, capped to 255.
    const double dLevels = sPara.nBitDepth == 8 ? 256.0 : 65536.0;
    const double dTop = dLevels - 1.0;
    std::vector<unsigned int> vPixels(size_t{nWidth} * nHeight, 0);
    for (const STestPoint& p : vPoints) {
        if (!(p.z > -1000.0))
            continue;
        // Offsets are rounded while the size is truncated, so the farthest point can land one past
        // the last column. The cap applies to the full width including the border, so with a
        // border such a point falls in the border instead of being pulled back.
        const size_t c = std::min<size_t>(nWidth - 1, b + static_cast<size_t>(std::floor((p.x - dMinX) * s + 0.5)));
        const size_t r = std::min<size_t>(nHeight - 1, b + static_cast<size_t>(std::floor((p.y - dMinY) * s + 0.5)));
        double v = 0.0;
        if (sPara.nBitDepth == 16 && sPara.nMode == 0) {
            // Raw mode skips the range altogether: the level itself is the pixel, rounded and held
            // to 0 to 65535.
            v = std::clamp(std::floor(p.z * sz + 0.5), 0.0, dTop);
        } else {
            // Only the 16-bit path makes the level whole first, and trunc moves towards zero, so
            // negatives shift by one: -20 becomes trunc(-19.5) = -19. Over -50 to 50 that gives 31
            // * 655.36 = 20316.16, hence 20316. Using floor here would give 19661.
            const double dLevel = sPara.nBitDepth == 8 ? p.z * sz : std::trunc(p.z * sz + 0.5);
            v = std::min(dTop, std::floor((std::clamp(dLevel, dLo, dHi) - dLo) * (dLevels / (dHi - dLo)) + 0.5));
        }
        // Points are taken in array order and simply overwrite, so the last valid point on a pixel
        // decides its value.
        vPixels[r * nWidth + c] = static_cast<unsigned int>(v);
    }
    return vPixels;
}

// Points on a quarter grid with depths inside, below and above the fixed
// range, and gaps (-1000 and NaN) that must neither be drawn nor widen mode 2.
std::vector<STestPoint> ScatteredPoints()
{
    std::vector<STestPoint> vPoints;
    for (int i = 0; i < 60; ++i) {
        // Indices 1 to 8 lie below 0 and those from 54 on lie above 100, apart from the gap at 55,
        // so both clamps of a 0 to 100 range are used.
        const double dZ = i % 11 == 0 ? -1000.0 : i % 13 == 0 ? std::nan("") : -20.0 + 2.25 * i;
        // As 71 is prime, the 60 x values are all different. Point 0 is a gap and the only point
        // with x = 0, so an implementation that left gaps out of the x extent would shift the
        // picture.
        vPoints.push_back({0.25 * ((i * 37) % 71), 0.5 * ((i * 17) % 23), dZ});
    }
    return vPoints;
}

TEST(DepthMapImageTest, EveryLayoutMatchesTheReference)
{
    struct SCase
    {
        const char* pName;
        SQmDepthMapImgCtlPara sPara;
    };
    // Margin and border are set together here, so a border pixel has to stay 0 even though the
    // lowest drawn depth sits above 0 because of the margin.
    SQmDepthMapImgCtlPara sData8 = MakePara(8, 2);
    sData8.fZMargin = 5.0f;
    sData8.nBorder = 3;
    SQmDepthMapImgCtlPara sData16 = MakePara(16, 2);
    sData16.fZMargin = 2.0f;
    // A z step other than 1 together with a margin shows whether the margin is scaled along with
    // the depths.
    sData16.fZStep = 0.5f;
    SQmDepthMapImgCtlPara sFine8 = MakePara(8, 1, -10.0f, 80.0f);
    sFine8.fXYStep = 0.25f;
    SQmDepthMapImgCtlPara sRaw16 = MakePara(16, 0);
    sRaw16.fZStep = 0.25f;
    sRaw16.nBorder = 1;
    const SCase aCases[] = {
        {"8 bits, fixed range", MakePara(8, 1)},
        {"8 bits, data range and border", sData8},
        {"8 bits, four pixels a unit", sFine8},
        {"16 bits, raw levels", sRaw16},
        {"16 bits, fixed range", MakePara(16, 1, -50.0f, 50.0f)},
        {"16 bits, data range", sData16},
    };
    const std::vector<STestPoint> vPoints = ScatteredPoints();
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        unsigned int nWidth = 0;
        unsigned int nHeight = 0;
        // The picture does not depend on the layout, so one reference serves the whole inner loop.
        // The points span 17.5 by 11, which gives 18 x 12 pixels at step 1, 24 x 18 with border 3
        // and 74 x 48 at step 0.25.
        const std::vector<unsigned int> vExpected = Reference(vPoints, sCase.sPara, nWidth, nHeight);
        // The loop walks the enum by number, so a layout is covered only if its value lies between
        // these two ends.
        for (int nType = keResultDataType_3DPosition; nType <= keResultDataType_PointRGBA_D; ++nType) {
            SCOPED_TRACE(nType);
            if (nType == keResultDataType_PointXYZRGBA && sCase.sPara.nBitDepth != 8)
                continue; // the size query refuses it; checked below
            const SDepthRun sRun = Generate(nType, vPoints, sCase.sPara);
            ASSERT_EQ(sRun.nResult, keErrSuccess);
            EXPECT_EQ(sRun.sImage.nWidth, nWidth);
            EXPECT_EQ(sRun.sImage.nHeight, nHeight);
            EXPECT_EQ(sRun.sImage.byChannels, 1);
            EXPECT_EQ(sRun.sImage.byBitDepth, sCase.sPara.nBitDepth);
            EXPECT_EQ(sRun.sImage.eImageType, keImageType_Custom);
            EXPECT_EQ(sRun.vPixels, vExpected);
        }
    }
}

TEST(DepthMapImageTest, SizesFollowTheStepAndBorder)
{
    struct SCase
    {
        const char* pName;
        std::vector<STestPoint> vPoints;
        float fXYStep;
        unsigned int nBorder;
        unsigned int nWidth;
        unsigned int nHeight;
    };
    // The fractional extent tells truncation from rounding: 9.5 + 1 = 10.5 must give 10 columns,
    // and at 100 pixels a unit the same half counts in full as 1050.
    const std::vector<STestPoint> vSpan = {{0.0, 0.0, 1.0}, {9.5, 2.0, 1.0}};
    // The non-finite case has y = 50 in the point with infinite x. A height of 1 shows that the
    // whole point is dropped, not just its bad coordinate. In the step 1000 case the border comes
    // after truncation: 3 + 2 columns and 1 + 2 rows.
    const SCase aCases[] = {
        {"one point", {{3.0, 4.0, 5.0}}, 1.0f, 0, 1, 1},
        {"x from 0 to 9.5, border 2", vSpan, 1.0f, 2, 14, 7},
        {"step 0.001 is held to 100 a unit", vSpan, 0.001f, 0, 1050, 300},
        // 350 * 0.01f lies just below 3.5.
        {"step 1000 is held to 0.01 a unit", {{0.0, 0.0, 1.0}, {349.0, 149.0, 1.0}}, 1000.0f, 1, 5, 3},
        {"step 0 is one a unit", vSpan, 0.0f, 0, 10, 3},
        {"a point with a non-finite x is left out", {{0.0, 0.0, 1.0}, {INFINITY, 50.0, 1.0}}, 1.0f, 0, 1, 1},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        std::vector<unsigned char> vRecords = MakeRecords(keResultDataType_PointXYZ, sCase.vPoints);
        SQmDepthMapImgCtlPara sPara = MakePara(8, 1);
        sPara.fXYStep = sCase.fXYStep;
        sPara.nBorder = sCase.nBorder;
        unsigned int nWidth = 0;
        unsigned int nHeight = 0;
        ASSERT_EQ(QmImageUtils::GetDepthMapImageSize(keResultDataType_PointXYZ, vRecords.data(),
                                                     static_cast<unsigned int>(sCase.vPoints.size()), &sPara, nWidth,
                                                     nHeight),
                  keErrSuccess);
        EXPECT_EQ(nWidth, sCase.nWidth);
        EXPECT_EQ(nHeight, sCase.nHeight);
    }
}

// The known values of single points, the last point on a pixel winning.
TEST(DepthMapImageTest, LevelsOfSinglePoints)
{
    struct SCase
    {
        const char* pName;
        SQmDepthMapImgCtlPara sPara;
        double dZ;
        unsigned int nLevel;
    };
    // At z step 0.5 a depth of 10 is level 20, and -3 would be level -6, which raw mode holds at
    // 0.
    SQmDepthMapImgCtlPara sRawHalf = MakePara(16, 0);
    sRawHalf.fZStep = 0.5f;
    const SCase aCases[] = {
        {"8 bits, top of the range", MakePara(8, 1), 100.0, 255},
        {"8 bits, middle", MakePara(8, 1), 50.0, 128},
        {"8 bits, below the range", MakePara(8, 1), -5.0, 0},
        {"16 bits raw, z step 0.5", sRawHalf, 10.0, 20},
        {"16 bits raw, below 0", sRawHalf, -3.0, 0},
        {"16 bits, top of the range", MakePara(16, 1), 100.0, 65535},
        {"16 bits, middle", MakePara(16, 1), 50.0, 32768},
        {"16 bits, bottom", MakePara(16, 1), 0.0, 0},
        {"16 bits, a negative level", MakePara(16, 1, -50.0f, 50.0f), -20.0, 20316},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        // An earlier point on the same pixel is overwritten; a gap draws nothing.
        const SDepthRun sRun = Generate(keResultDataType_3DPointF,
                                        {{0.0, 0.0, 77.0}, {0.0, 0.0, sCase.dZ}, {0.0, 0.0, -1000.0}}, sCase.sPara);
        ASSERT_EQ(sRun.nResult, keErrSuccess);
        // The three points share x and y, so the extent is 0 and the extra unit makes exactly one
        // pixel.
        ASSERT_EQ(sRun.vPixels.size(), 1u);
        EXPECT_EQ(sRun.vPixels[0], sCase.nLevel);
    }
}

TEST(DepthMapImageTest, PointAtTheFarEdgeStaysInside)
{
    // x extent 9.5: width trunc(10.5) = 10, and the last point rounds to column 10.
    const SDepthRun sRun = Generate(keResultDataType_3DPointF, {{0.0, 0.0, 10.0}, {9.5, 0.0, 90.0}}, MakePara(8, 1));
    ASSERT_EQ(sRun.nResult, keErrSuccess);
    ASSERT_EQ(sRun.vPixels.size(), 10u);
    // The last column, 9, takes the point that rounds to column 10. Its level is 90 * 2.56 + 0.5 =
    // 230.9, so 230.
    EXPECT_EQ(sRun.vPixels[9], 230u);
}

// The ranges are scanned several points at a time: a point that sets a bound,
// or must be left out of them, does so at every place in arrays of every
// length around a group, in a float and a double layout.
TEST(DepthMapImageTest, EveryPlaceInTheArrayCountsForTheRanges)
{
    for (int nType : {keResultDataType_3DPointF, keResultDataType_3DPosition})
        for (size_t nCount = 2; nCount <= 9; ++nCount)
            for (size_t j = 0; j < nCount; ++j) {
                SCOPED_TRACE(testing::Message() << "layout " << nType << ", " << nCount << " points, at " << j);
                // The point at j alone holds the x and y maximum and one z bound.
                for (const bool bHighest : {true, false}) {
                    std::vector<STestPoint> vPoints(nCount, {0.0, 0.0, bHighest ? 10.0 : 40.0});
                    // The extents of 9.5 and 2 give 10 x 3 = 30 pixels. The point at j rounds to
                    // column 10, is held to 9 and lies in row 2, so its index is 2 * 10 + 9 = 29.
                    // The others share pixel 0.
                    vPoints[j] = {9.5, 2.0, bHighest ? 40.0 : 10.0};
                    const SDepthRun sRun = Generate(nType, vPoints, MakePara(8, 2));
                    ASSERT_EQ(sRun.nResult, keErrSuccess);
                    ASSERT_EQ(sRun.vPixels.size(), 30u);
                    // The data range is 10 to 40, so whichever end the point at j holds maps to
                    // 255 or 0 and the other points get the opposite end. A missed bound would
                    // change these values or the size.
                    EXPECT_EQ(sRun.vPixels[29], bHighest ? 255u : 0u);
                    EXPECT_EQ(sRun.vPixels[0], bHighest ? 0u : 255u);
                }
                // A point at j with a non-finite x or y widens nothing.
                for (const STestPoint& sOut : {STestPoint{std::nan(""), 50.0, 1.0}, STestPoint{50.0, -INFINITY, 1.0}}) {
                    // The remaining points sit at the origin, so the result must be 1 x 1. If the
                    // finite 50 of the odd point were counted, one side would grow to 51.
                    std::vector<STestPoint> vPoints(nCount, {0.0, 0.0, 1.0});
                    vPoints[j] = sOut;
                    std::vector<unsigned char> vRecords = MakeRecords(nType, vPoints);
                    SQmDepthMapImgCtlPara sPara = MakePara(8, 1);
                    unsigned int nWidth = 0;
                    unsigned int nHeight = 0;
                    ASSERT_EQ(QmImageUtils::GetDepthMapImageSize(static_cast<EQmResultDataType>(nType), vRecords.data(),
                                                                 static_cast<unsigned int>(nCount), &sPara, nWidth,
                                                                 nHeight),
                              keErrSuccess);
                    EXPECT_EQ(nWidth, 1u);
                    EXPECT_EQ(nHeight, 1u);
                }
            }
}

TEST(DepthMapImageTest, DataRangeWithoutValidDepthDrawsNothing)
{
    // There is no depth to take a range from, yet the call succeeds. The x and y of the gaps still
    // give 3 x 2 pixels, and the zeros show that the filler was cleared.
    const SDepthRun sRun =
        Generate(keResultDataType_PointXYZ, {{0.0, 0.0, -1000.0}, {2.0, 1.0, std::nan("")}}, MakePara(16, 2));
    ASSERT_EQ(sRun.nResult, keErrSuccess);
    EXPECT_EQ(sRun.vPixels, std::vector<unsigned int>(6, 0));
}

TEST(DepthMapImageTest, RefusalsLeaveTheRecordAlone)
{
    const std::vector<STestPoint> vPoints = {{0.0, 0.0, 10.0}, {3.0, 1.0, 20.0}};
    std::vector<unsigned char> vRecords = MakeRecords(keResultDataType_PointXYZ, vPoints);
    // A width of 3000000001 still fits in 32 unsigned bits but not in an int, so this input
    // reaches the INT_MAX limit without wrapping first.
    std::vector<unsigned char> vHuge = MakeRecords(keResultDataType_PointXYZ, {{0.0, 0.0, 1.0}, {3e9, 1.0, 1.0}});
    // Both sides, 70001, are harmless alone, but their product of 4900140001 bytes is more than 32
    // bits hold. Wrapped, it would pass for only 605172705.
    std::vector<unsigned char> vSquare = MakeRecords(keResultDataType_PointXYZ, {{0.0, 0.0, 1.0}, {70000, 70000, 1.0}});
    // The points make 4 x 2 pixels, so 16 bytes are an exact fit for 16 bits and 8 would be for 8
    // bits; the short cases offer 15 and 7.
    unsigned char aBuffer[16];
    struct SCase
    {
        const char* pName;
        SQmDepthMapImgCtlPara sPara;
        int nType;
        unsigned char* pRecords;
        unsigned int nCount;
        unsigned char* pData;
        unsigned int nDataSize;
        int nResult;
    };
    // Adds the z step to MakePara for the scale case: the inverse of 1e-45f is too large for a
    // float and becomes infinite.
    const auto fnPara = [](int nBitDepth, int nMode, float fMin, float fMax, float fZStep = 1.0f) {
        SQmDepthMapImgCtlPara sPara = MakePara(nBitDepth, nMode, fMin, fMax);
        sPara.fZStep = fZStep;
        return sPara;
    };
    // The two oversized cases offer a buffer of 0 bytes but expect the parameter error, not the
    // memory error, so the size has to be judged before the buffer.
    const SCase aCases[] = {
        {"no points", MakePara(8, 1), 2, vRecords.data(), 0, aBuffer, 16, keErrInvalidParam_2},
        {"null points", MakePara(8, 1), 2, nullptr, 2, aBuffer, 16, keErrInvalidParam_2},
        {"bit depth 12", MakePara(12, 1), 2, vRecords.data(), 2, aBuffer, 16, keErrDeviceNotSupport},
        {"bit depth 0", MakePara(0, 1), 2, vRecords.data(), 2, aBuffer, 16, keErrDeviceNotSupport},
        {"unknown layout", MakePara(8, 1), 9, vRecords.data(), 2, aBuffer, 16, keErrUnsupportedPointType},
        {"no buffer", MakePara(8, 1), 2, vRecords.data(), 2, nullptr, 0, keErrNoMemory},
        {"8-bit buffer one byte short", MakePara(8, 1), 2, vRecords.data(), 2, aBuffer, 7, keErrNoMemory},
        {"16-bit buffer one byte short", MakePara(16, 1), 2, vRecords.data(), 2, aBuffer, 15, keErrNoMemory},
        {"empty fixed range", fnPara(8, 1, 50.0f, 50.0f), 2, vRecords.data(), 2, aBuffer, 16, keErrInvalidParam_2},
        {"reversed fixed range", fnPara(16, 1, 50.0f, 0.0f), 2, vRecords.data(), 2, aBuffer, 16, keErrInvalidParam_2},
        {"z scale infinite", fnPara(8, 1, 0.0f, 100.0f, 1e-45f), 2, vRecords.data(), 2, aBuffer, 16,
         keErrInvalidParam_2},
        {"width beyond INT_MAX", MakePara(8, 1), 2, vHuge.data(), 2, aBuffer, 0, keErrInvalidParam_2},
        {"buffer beyond 4 GiB", MakePara(8, 1), 2, vSquare.data(), 2, aBuffer, 0, keErrInvalidParam_2},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        // The buffer is shared by the cases, so it is refilled before each call; 16 untouched
        // filler bytes afterwards prove that nothing was written.
        std::memset(aBuffer, 0xCD, sizeof(aBuffer));
        SQmKPImageData sImage;
        sImage.pData = sCase.pData;
        sImage.nDataSize = sCase.nDataSize;
        // A marker no case would produce: a refused call must leave the record's width as it found
        // it.
        sImage.nWidth = 99;
        SQmDepthMapImgCtlPara sPara = sCase.sPara;
        EXPECT_EQ(QmImageUtils::GenerateDepthMapImage(static_cast<EQmResultDataType>(sCase.nType), sCase.pRecords,
                                                      sCase.nCount, &sPara, &sImage),
                  sCase.nResult);
        EXPECT_EQ(sImage.nWidth, 99u);
        EXPECT_EQ(sImage.eImageType, keImageType_None);
        EXPECT_EQ(std::count(aBuffer, aBuffer + sizeof(aBuffer), 0xCD), 16);
    }
    // The size query refuses coloured points for 16 bits and writes nothing on failure.
    std::vector<unsigned char> vColoured = MakeRecords(keResultDataType_PointXYZRGBA, vPoints);
    // Both calls below ask for 16 bits. The first fails on the layout and the second on the size,
    // and the markers of 7 must survive both.
    SQmDepthMapImgCtlPara sPara = MakePara(16, 1);
    unsigned int nWidth = 7;
    unsigned int nHeight = 7;
    EXPECT_EQ(
        QmImageUtils::GetDepthMapImageSize(keResultDataType_PointXYZRGBA, vColoured.data(), 2, &sPara, nWidth, nHeight),
        keErrDeviceNotSupport);
    EXPECT_EQ(QmImageUtils::GetDepthMapImageSize(keResultDataType_PointXYZ, vHuge.data(), 2, &sPara, nWidth, nHeight),
              keErrInvalidParam_2);
    EXPECT_EQ(nWidth, 7u);
    EXPECT_EQ(nHeight, 7u);
}

// Gives each test its own surface pool on top of a block pool that counts live blocks and can be
// told to refuse.
class GrayImageTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QmCreateSurfacePool(&m_memPool, m_pPool.Put())); }
    void TearDown() override
    {
        // The surface pool must let go of its blocks before the count is read, otherwise blocks it
        // still holds would look like leaks.
        m_pPool.Reset();
        EXPECT_EQ(m_memPool.LiveBlocks(), 0);
    }

    // The grey surface's pixels row by row, or empty when none was made.
    std::vector<unsigned char> Gray(int nType, const std::vector<STestPoint>& vPoints, float fRatio, int& nWidth,
                                    int& nHeight, int nExpected = keErrSuccess)
    {
        // fRatio is a by-value copy on purpose: the function under test can write to its ratio
        // argument, and the caller's value should not change.
        std::vector<unsigned char> vRecords = MakeRecords(nType, vPoints);
        QmUniqueRef<IQmSurface> pSurface;
        EXPECT_EQ(QmImageUtils::GenerateGrayImage(static_cast<EQmResultDataType>(nType), vRecords.data(),
                                                  static_cast<unsigned int>(vPoints.size()), fRatio, m_pPool.Get(),
                                                  pSurface.Put()),
                  nExpected);
        // On a refusal the width and height are left as they were, so callers should look only at
        // the empty result.
        if (!pSurface)
            return {};
        IQmSurface::SQmLockSurface sLock;
        EXPECT_TRUE(pSurface->LockSurface(sLock));
        EXPECT_EQ(sLock.eSurfaceFormat, keImageType_Gray);
        nWidth = sLock.nFrameWidth;
        nHeight = sLock.nFrameHeight;
        // The pixels are copied while the lock is held, because the surface is released when
        // pSurface leaves scope.
        std::vector<unsigned char> vPixels(sLock.pData, sLock.pData + sLock.nDataSize);
        pSurface->UnLockSurface();
        return vPixels;
    }

    // Declared before the surface pool, so it is destroyed after it and outlives the object that
    // takes blocks from it.
    CountingRandomBlockPool m_memPool;
    QmUniqueRef<IQmSurfacePool> m_pPool;
};

// Colour words hold red, green, blue, alpha in memory order.
unsigned int Rgba(unsigned int r, unsigned int g, unsigned int b)
{
    // Red goes in the lowest byte, which comes first in memory on a little-endian host: Rgba(10,
    // 20, 31) is 0xFF1F140A. Arguments must stay below 256 or they spill into the next channel.
    return r | g << 8 | b << 16 | 0xFFu << 24;
}

TEST_F(GrayImageTest, PixelsTakeTheMeanOfTheirPoints)
{
    struct SCase
    {
        const char* pName;
        int nType;
        std::vector<STestPoint> vPoints;
        std::vector<unsigned char> vPixels; // 3 x 2 at ratio 1
    };
    // The point at x = 0.5 shares column 0, so positions are truncated here, not rounded as in
    // depth maps. Grey 0 then 80 expects 80, not 40: a point of value 0 does not pull the mean
    // down. A colour's grey is the plain mean of its channels, (10 + 20 + 31) / 3 = 20, and a
    // depth of -5000 does not remove a point.
    const SCase aCases[] = {
        {"grey 100 then 50",
         keResultDataType_PointXYZGray,
         {{0.0, 0.0, 1.0, 100}, {0.5, 0.0, 1.0, 50}, {2.0, 1.0, 1.0, 9}},
         {75, 0, 0, 0, 0, 9}},
        {"grey 0 then 80",
         keResultDataType_PointXYZGray,
         {{0.0, 0.0, 1.0, 0}, {0.0, 0.0, 1.0, 80}, {2.0, 1.0, 1.0, 1}},
         {80, 0, 0, 0, 0, 1}},
        {"colour means",
         keResultDataType_PointXYZRGBA,
         {{0.0, 0.0, 1.0, Rgba(10, 20, 31)}, {1.0, 1.0, -5000.0, Rgba(255, 0, 0)}, {2.0, 1.0, 1.0, Rgba(3, 3, 3)}},
         {20, 0, 0, 0, 85, 3}},
        {"intensity records",
         keResultDataType_PointXYZI,
         {{1.0, 0.0, 1.0, Rgba(90, 90, 90)}, {0.0, 1.0, 1.0, Rgba(0, 0, 30)}, {2.0, 1.0, 1.0, Rgba(3, 6, 9)}},
         {0, 90, 0, 10, 0, 6}},
        {"double records",
         keResultDataType_PointRGBA_D,
         {{0.0, 0.0, 1.0, Rgba(60, 60, 60)}, {0.0, 0.0, 1.0, Rgba(20, 20, 20)}, {2.9, 1.9, 1.0, Rgba(7, 7, 7)}},
         {40, 0, 0, 0, 0, 7}},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        int nWidth = 0;
        int nHeight = 0;
        EXPECT_EQ(Gray(sCase.nType, sCase.vPoints, 1.0f, nWidth, nHeight), sCase.vPixels);
        EXPECT_EQ(nWidth, 3);
        EXPECT_EQ(nHeight, 2);
    }
    // Half a unit a pixel: x from 0 to 2 gives trunc(3 / 0.5) = 6 columns.
    int nWidth = 0;
    int nHeight = 0;
    // The ratio is units per pixel, so 0.5 doubles both sides; the height is trunc(2 / 0.5) = 4.
    Gray(keResultDataType_PointXYZGray, {{0.0, 0.0, 1.0, 5}, {2.0, 1.0, 1.0, 5}}, 0.5f, nWidth, nHeight);
    EXPECT_EQ(nWidth, 6);
    EXPECT_EQ(nHeight, 4);
}

TEST_F(GrayImageTest, RatioZeroAsksForTheExtent)
{
    std::vector<unsigned char> vRecords =
        MakeRecords(keResultDataType_PointXYZGray, {{1.0, 2.0, 3.0, 5}, {4.5, 9.25, 3.0, 5}});
    float fRatio = 0.0f;
    IQmSurface* pSurface = nullptr;
    EXPECT_EQ(QmImageUtils::GenerateGrayImage(keResultDataType_PointXYZGray, vRecords.data(), 2, fRatio, m_pPool.Get(),
                                              &pSurface),
              keErrSuccess);
    // The ratio is also an output: given 0, it receives the larger of the extents, 3.5 in x and
    // 7.25 in y, without the extra unit used for image sizes. No surface is made.
    EXPECT_EQ(fRatio, 7.25f);
    EXPECT_EQ(pSurface, nullptr);
}

TEST_F(GrayImageTest, Refusals)
{
    const std::vector<STestPoint> vPoints = {{0.0, 0.0, 1.0, 5}, {2.0, 1.0, 1.0, 5}};
    int nWidth = 0;
    int nHeight = 0;
    // Type 2 is accepted by the depth map functions but refused here.
    for (int nType : {0, 1, 2, 7, -1})
        EXPECT_TRUE(Gray(nType, vPoints, 1.0f, nWidth, nHeight, keErrUnsupportedPointType).empty());
    Gray(keResultDataType_PointXYZGray, vPoints, -1.0f, nWidth, nHeight, keErrInvalidParam_2);
    // NaN needs its own case because a plain check for ratios below 0 is false for it.
    Gray(keResultDataType_PointXYZGray, vPoints, std::nanf(""), nWidth, nHeight, keErrInvalidParam_2);
    // With the block pool refusing, valid input fails only for want of a surface. The flag is
    // cleared again so that the last check cannot fail for the same reason.
    m_memPool.m_bRefuse = true;
    Gray(keResultDataType_PointXYZGray, vPoints, 1.0f, nWidth, nHeight, keErrGetImage);
    m_memPool.m_bRefuse = false;
    float fRatio = 1.0f;
    IQmSurface* pSurface = nullptr;
    EXPECT_EQ(
        QmImageUtils::GenerateGrayImage(keResultDataType_PointXYZGray, nullptr, 2, fRatio, m_pPool.Get(), &pSurface),
        keErrInvalidParam_2);
    EXPECT_EQ(pSurface, nullptr);
}

TEST(PointGeometryTest, FusionAreaOfShiftedProfiles)
{
    std::vector<SQmKP3DPosition> vFirst(10);
    std::vector<SQmKP3DPosition> vSecond(10);
    for (int i = 0; i < 10; ++i) {
        // Only y orders the profiles: the first runs from 0 to 9 and the second, once transformed,
        // from shift to shift + 9.
        vFirst[i].s3DPoint = {0.0, static_cast<double>(i), 5.0};
        // The transform swaps x and y and lifts the result: y' = x + shift.
        vSecond[i].s3DPoint = {static_cast<double>(i), 100.0, -3.0};
    }
    struct SCase
    {
        double dShift;
        int nResult;
        int aIndices[4]; // first begin, first end, second begin, second end
        bool bFirstLeads;
    };
    // At shift 5 the second profile covers 5 to 14. The first starts at index 6, its first y above
    // 5, and the second ends at index 5, whose y of 10 is the first beyond 9. Shift -5 mirrors
    // this. Equal starts and disjoint profiles both fail, yet still set the indices to the full
    // ranges.
    const SCase aCases[] = {
        {5.0, keErrSuccess, {6, 9, 0, 5}, true},
        {-5.0, keErrSuccess, {0, 5, 6, 9}, false},
        {0.0, keErrUnknown, {0, 9, 0, 9}, false},
        {20.0, keErrUnknown, {0, 9, 0, 9}, false},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.dShift);
        double aTransform[3][4] = {{0, 1, 0, 0}, {1, 0, 0, sCase.dShift}, {0, 0, 1, 0}};
        int aIndices[4] = {-7, -7, -7, -7};
        // The flag starts as the opposite of the expected value, so a success that forgets to set
        // it is caught; on failure it has to keep this start value.
        bool bFirstLeads = !sCase.bFirstLeads;
        const bool bLeadsBefore = bFirstLeads;
        EXPECT_EQ(QmImageUtils::GetFusionArea(aTransform, vFirst.data(), 10, vSecond.data(), 10, aIndices[0],
                                              aIndices[1], aIndices[2], aIndices[3], bFirstLeads),
                  sCase.nResult);
        EXPECT_EQ(std::vector<int>(aIndices, aIndices + 4), std::vector<int>(sCase.aIndices, sCase.aIndices + 4));
        EXPECT_EQ(bFirstLeads, sCase.nResult == keErrSuccess ? sCase.bFirstLeads : bLeadsBefore);
    }
    double aTransform[3][4] = {};
    // One variable stands in for the four index outputs, since only the result code matters in
    // these calls.
    int n = 0;
    bool b = false;
    EXPECT_EQ(QmImageUtils::GetFusionArea(nullptr, vFirst.data(), 10, vSecond.data(), 10, n, n, n, n, b), keErrUnknown);
    EXPECT_EQ(QmImageUtils::GetFusionArea(aTransform, nullptr, 10, vSecond.data(), 10, n, n, n, n, b), keErrUnknown);
    EXPECT_EQ(QmImageUtils::GetFusionArea(aTransform, vFirst.data(), 0, vSecond.data(), 10, n, n, n, n, b),
              keErrUnknown);
}

TEST(PointGeometryTest, DisparityAndPixelWidth)
{
    double aQ[16] = {};
    // With these entries the distance is aQ[11] / (aQ[14] * d + aQ[15]), so 1000 = 500 / (0.01 *
    // d) gives d = 50.
    aQ[11] = 500.0;
    aQ[14] = 0.01;
    aQ[15] = 0.0;
    EXPECT_EQ(QmImageUtils::CalcDisparityFromDistance(1000.0, aQ), 50);
    EXPECT_EQ(QmImageUtils::CalcDisparityFromDistance(0.0, aQ), 0);
    EXPECT_EQ(QmImageUtils::CalcDisparityFromDistance(1000.0, nullptr), 0);
    // The disparity would be 1e29, and -1e29 with the sign turned below; neither fits an int, and
    // 0 is expected instead.
    aQ[11] = 1e30;
    EXPECT_EQ(QmImageUtils::CalcDisparityFromDistance(1000.0, aQ), 0);
    aQ[14] = -0.01;
    EXPECT_EQ(QmImageUtils::CalcDisparityFromDistance(1000.0, aQ), 0);

    double aP[12] = {};
    aP[10] = 2.0;
    // The result is distance * aP[10] / width: 20 / 4 = 5, and 20 / 3 = 6.67 becomes 7. For -4 the
    // expected value is -4, not -5, which matches adding 0.5 and then dropping the fraction. A
    // width of 1e-300 would overflow an int and gives 0.
    EXPECT_EQ(QmImageUtils::CalcPixelWidthFromPhysicalWidth(4.0, 10.0, aP), 5);
    EXPECT_EQ(QmImageUtils::CalcPixelWidthFromPhysicalWidth(3.0, 10.0, aP), 7);
    EXPECT_EQ(QmImageUtils::CalcPixelWidthFromPhysicalWidth(-4.0, 10.0, aP), -4);
    EXPECT_EQ(QmImageUtils::CalcPixelWidthFromPhysicalWidth(0.0, 10.0, aP), 0);
    EXPECT_EQ(QmImageUtils::CalcPixelWidthFromPhysicalWidth(1e-300, 10.0, aP), 0);
    EXPECT_EQ(QmImageUtils::CalcPixelWidthFromPhysicalWidth(4.0, 10.0, nullptr), 0);
}

} // namespace
