/*
 * Checks the fill, scale, clip and rotate calls that make a new surface from a source surface and
 * a pool. The matching tests run each call on each listed format, build the expected picture
 * directly with OpenCV, and demand equal pixels along with the right size, origin and source tags.
 * The refusal tests pair each bad input with its error code and with the log line it must leave,
 * or with none. When a call would change nothing it returns the source itself, which is released
 * like any other result. The last tests use pools and surfaces that misreport their size, and
 * check that locks and blocks are given back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "QmImageUtils.h"
#include "QmSafeRelease.h"
#include "SurfaceTestKit.h"

namespace {

// Every format with a channel count; the geometry works on all of them.
const EQmKPImageType c_aFormats[] = {keImageType_RGB,     keImageType_BGR,     keImageType_BayerGR, keImageType_BayerRG,
                                     keImageType_BayerBG, keImageType_BayerGB, keImageType_Gray,    keImageType_BGRA};

using Lines = std::vector<std::string>;

// Adds a way to run one call and collect what it logs. The pools and the helpers that make and
// check surfaces come from the base class.
class SurfaceGeometryTest : public SurfaceTest
{
protected:
    // Runs one call with the log captured; its level-1 lines go to *pLines.
    template <typename TCall>
    int Logged(TCall&& fnCall, Lines* pLines)
    {
        // The capture lives only for this call, so lines logged by earlier calls are not counted.
        // The lines have to be fetched before it goes out of scope.
        CQmFailureLog capture;
        EXPECT_TRUE(capture.IsOpen());
        const int nResult = fnCall();
        *pLines = capture.Failures();
        return nResult;
    }
};

TEST_F(SurfaceGeometryTest, FillMatchesOpenCVForEveryFormat)
{
    for (const EQmKPImageType eFormat : c_aFormats) {
        SCOPED_TRACE(eFormat);
        // The source is 10 x 6 at {3, 2}, away from the corner and with two different offsets, so
        // that swapped or ignored coordinates show up.
        QmUniqueRef<IQmSurface> pSource = MakeSource(eFormat, 10, 6, {3, 2});
        IQmSurface* pOut = nullptr;
        ASSERT_EQ(QmImageUtils::FillImage(pSource.Get(), m_pPool.Get(), {20, 12}, &pOut), keErrSuccess);
        QmUniqueRef<IQmSurface> pResult(pOut);
        // The result covers the whole canvas, so its origin is {0, 0}; the source's old origin has
        // become the place of its pixels inside the canvas.
        ExpectDesc(pOut, eFormat, 20, 12, {0, 0});
        ExpectSourceTags(pOut, pSource.Get());
        const cv::Mat mSource = PixelsOf(pSource.Get());
        // The canvas outside the source is black. BGRA also needs alpha 255 there, as all zeros
        // would be transparent.
        cv::Mat mExpected(12, 20, mSource.type(),
                          eFormat == keImageType_BGRA ? cv::Scalar(0, 0, 0, 255) : cv::Scalar::all(0));
        // The rectangle has the size and type of the source, so copyTo writes into the canvas and
        // does not allocate a new matrix.
        mSource.copyTo(mExpected(cv::Rect(3, 2, 10, 6)));
        EXPECT_EQ(MaxDifference(PixelsOf(pOut), mExpected), 0.0);
    }
}

TEST_F(SurfaceGeometryTest, FillOfABGRASurfaceIsOpaqueBlackOutside)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGRA, 100, 50, {10, 20});
    IQmSurface* pOut = nullptr;
    ASSERT_EQ(QmImageUtils::FillImage(pSource.Get(), m_pPool.Get(), {640, 480}, &pOut), keErrSuccess);
    QmUniqueRef<IQmSurface> pResult(pOut);
    const cv::Mat mCanvas = PixelsOf(pOut);
    const cv::Mat mSource = PixelsOf(pSource.Get());
    // The source covers columns 10 to 109 and rows 20 to 69. Three of the points lie just outside
    // its left, right and bottom edges, which catches an offset of one pixel; the other two are
    // corners of the canvas.
    for (const cv::Point sAt :
         {cv::Point(0, 0), cv::Point(9, 20), cv::Point(110, 69), cv::Point(10, 70), cv::Point(639, 479)})
        EXPECT_EQ(mCanvas.at<uint32_t>(sAt), 0xFF000000u) << sAt;
    // Here the arguments are row, then column, the reverse of the cv::Point order used above. The
    // first and last source pixels must land at the ends of the covered area.
    EXPECT_EQ(mCanvas.at<cv::Vec4b>(20, 10), mSource.at<cv::Vec4b>(0, 0));
    EXPECT_EQ(mCanvas.at<cv::Vec4b>(69, 109), mSource.at<cv::Vec4b>(49, 99));
}

TEST_F(SurfaceGeometryTest, FillRefusals)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_Gray, 100, 50, {10, 20});
    QmUniqueRef<IQmSurface> pYUV = MakeSource(keImageType_YUV420, 100, 50, {0, 0});
    // 10 x 10 BGR needs 300 bytes and the block has 299, so the description looks fine and only
    // the locked data shows the fault.
    BlockSurface shortSource(MakeDesc(keImageType_BGR, 10, 10), 10 * 10 * 3 - 1);
    // The source is 100 x 50 at {10, 20}. Widths below 100 or heights below 50 fail on size, and
    // so does 0x80000000, which does not fit into an int. A canvas of 109 x 480 is large enough
    // but fails on position, as the source ends at 10 + 100 = 110; likewise 69 is less than 20 +
    // 50 = 70.
    const struct
    {
        IQmSurface* pSurface;
        SQmVideoResolution sCanvas;
        int nResult;
        // The single line the call must log, or null when it must log nothing.
        const char* pszLine;
    } cases[] = {
        {pSource.Get(), {90, 480}, keErrFillImage, "Device Surface Size Invalid"},
        {pSource.Get(), {640, 49}, keErrFillImage, "Device Surface Size Invalid"},
        {pSource.Get(), {0x80000000u, 480}, keErrFillImage, "Device Surface Size Invalid"},
        {pSource.Get(), {109, 480}, keErrFillImage, "Source Surface ROI Pos Error"},
        {pSource.Get(), {640, 69}, keErrFillImage, "Source Surface ROI Pos Error"},
        {pYUV.Get(), {640, 480}, keErrDeviceNotSupport, "Surface Channel Count Invalid"},
        {shortSource.Get(), {20, 20}, keErrInvalidParam_2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sCanvas.nWidth << "x" << c.sCanvas.nHeight);
        IQmSurface* pOut = nullptr;
        Lines vLines;
        EXPECT_EQ(Logged([&] { return QmImageUtils::FillImage(c.pSurface, m_pPool.Get(), c.sCanvas, &pOut); }, &vLines),
                  c.nResult);
        EXPECT_EQ(pOut, nullptr);
        EXPECT_EQ(vLines, c.pszLine != nullptr ? Lines{c.pszLine} : Lines{});
    }
    EXPECT_TRUE(shortSource.Unlocked());

    // Now the canvas stays the same and the origin moves: 600 + 100 = 700 lies beyond 640. The
    // negative origin after it is refused as well.
    pSource->ResetOriPos({600, 20});
    IQmSurface* pOut = nullptr;
    EXPECT_EQ(QmImageUtils::FillImage(pSource.Get(), m_pPool.Get(), {640, 480}, &pOut), keErrFillImage);
    pSource->ResetOriPos({-1, 20});
    EXPECT_EQ(QmImageUtils::FillImage(pSource.Get(), m_pPool.Get(), {640, 480}, &pOut), keErrFillImage);
    EXPECT_EQ(QmImageUtils::FillImage(nullptr, m_pPool.Get(), {640, 480}, &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageUtils::FillImage(pSource.Get(), nullptr, {640, 480}, &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageUtils::FillImage(pSource.Get(), m_pPool.Get(), {640, 480}, nullptr), keErrInvalidParam_2);
    m_memPool.m_bRefuse = true;
    // Back to a valid origin, so that the call passes the position check and gets as far as asking
    // the pool, which now refuses.
    pSource->ResetOriPos({0, 0});
    EXPECT_EQ(QmImageUtils::FillImage(pSource.Get(), m_pPool.Get(), {640, 480}, &pOut), keErrGetImage);
    // The same size is the source itself, even for a format the fill cannot handle.
    EXPECT_EQ(QmImageUtils::FillImage(pYUV.Get(), m_pPool.Get(), {100, 50}, &pOut), keErrSuccess);
    // The pool still refuses blocks at this point, so success also shows that no new surface was
    // asked for. The result carries its own reference, released apart from the one that pYUV
    // holds.
    EXPECT_EQ(pOut, pYUV.Get());
    QmSafeRelease(&pOut);
}

TEST_F(SurfaceGeometryTest, ScaleMatchesOpenCVForEveryFormat)
{
    // The factors divide: 64 x 48 by 2 gives 32 x 24, and by 0.5 gives 128 x 96. The limit caps
    // each side on its own, so 30 x 30 turns 32 x 24 into 30 x 24. The origin {3, 5} is divided by
    // the same factors, whatever the limit does.
    const struct
    {
        float fScaleX;
        float fScaleY;
        SQmVideoResolution sLimit;
        int nWidth;
        int nHeight;
        SQmKP2DPoint sOrigin;
    } cases[] = {
        {2.0f, 2.0f, {1000, 1000}, 32, 24, {2, 3}}, // 1.5 and 2.5 round away from zero
        {2.0f, 2.0f, {30, 30}, 30, 24, {2, 3}},     // the limit changes the aspect ratio
        {0.5f, 0.5f, {1000, 1000}, 128, 96, {6, 10}},
        {3.0f, 1.0f, {1000, 1000}, 21, 48, {1, 5}},
    };
    for (const EQmKPImageType eFormat : c_aFormats) {
        QmUniqueRef<IQmSurface> pSource = MakeSource(eFormat, 64, 48, {3, 5});
        const cv::Mat mSource = PixelsOf(pSource.Get());
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << eFormat << " by " << c.fScaleX << ", " << c.fScaleY);
            IQmSurface* pOut = nullptr;
            ASSERT_EQ(QmImageUtils::ScaleImage(pSource.Get(), m_pPool.Get(), c.fScaleX, c.fScaleY, c.sLimit, &pOut),
                      keErrSuccess);
            QmUniqueRef<IQmSurface> pResult(pOut);
            ExpectDesc(pOut, eFormat, c.nWidth, c.nHeight, c.sOrigin);
            ExpectSourceTags(pOut, pSource.Get());
            cv::Mat mExpected;
            // With an explicit size the zero factors make OpenCV derive the ratio from both sizes.
            // This matters where the limit or the rounding makes it differ from the requested
            // factor, as in 64 / 3 = 21.33, which becomes 21.
            cv::resize(mSource, mExpected, cv::Size(c.nWidth, c.nHeight), 0, 0, cv::INTER_LINEAR);
            EXPECT_EQ(MaxDifference(PixelsOf(pOut), mExpected), 0.0);
        }
    }
}

TEST_F(SurfaceGeometryTest, ScaleExamples)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGR, 640, 480, {3, 5});
    IQmSurface* pOut = nullptr;
    ASSERT_EQ(QmImageUtils::ScaleImage(pSource.Get(), m_pPool.Get(), 2.0f, 2.0f, {300, 300}, &pOut), keErrSuccess);
    ExpectDesc(pOut, keImageType_BGR, 300, 240, {2, 3});
    QmSafeRelease(&pOut);
    // A factor this close to 1 counts as 1 and the source itself comes back. The limit of 1 x 1 is
    // not applied then.
    ASSERT_EQ(QmImageUtils::ScaleImage(pSource.Get(), m_pPool.Get(), 1.0000005f, 1.0f, {1, 1}, &pOut), keErrSuccess);
    EXPECT_EQ(pOut, pSource.Get());
    QmSafeRelease(&pOut);
    // Negative origins round away from zero too.
    pSource->ResetOriPos({-3, -5});
    // -3 / 2 = -1.5 becomes -2 and -5 / 2 = -2.5 becomes -3. Rounding by adding 0.5 and cutting
    // off would give -1 and -2.
    ASSERT_EQ(QmImageUtils::ScaleImage(pSource.Get(), m_pPool.Get(), 2.0f, 2.0f, {640, 480}, &pOut), keErrSuccess);
    ExpectDesc(pOut, keImageType_BGR, 320, 240, {-2, -3});
    QmSafeRelease(&pOut);
}

TEST_F(SurfaceGeometryTest, ScaleRefusals)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_Gray, 8, 6);
    QmUniqueRef<IQmSurface> pYUV = MakeSource(keImageType_YUV420, 8, 6);
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    // Factors that are zero, negative or not finite are invalid parameters. NaN needs care, since
    // every ordered comparison with it is false. The others pass as factors but give unusable
    // sizes: 8 / 20 = 0.4 rounds to a width of 0, 8 / 1e-30 is far beyond an int, and a limit of 0
    // x 0 leaves nothing.
    const struct
    {
        IQmSurface* pSurface;
        float fScaleX;
        float fScaleY;
        SQmVideoResolution sLimit;
        int nResult;
        const char* pszLine;
    } cases[] = {
        {pSource.Get(), 0.0f, 1.0f, {100, 100}, keErrInvalidParam_2, nullptr},
        {pSource.Get(), 2.0f, 0.0f, {100, 100}, keErrInvalidParam_2, nullptr},
        {pSource.Get(), -2.0f, 2.0f, {100, 100}, keErrInvalidParam_2, nullptr},
        {pSource.Get(), fNaN, 2.0f, {100, 100}, keErrInvalidParam_2, nullptr},
        {pSource.Get(), 2.0f, fInf, {100, 100}, keErrInvalidParam_2, nullptr},
        {pSource.Get(), 20.0f, 2.0f, {100, 100}, keErrFillImage, "Device Surface Size Invalid"},
        {pSource.Get(), 1e-30f, 2.0f, {100, 100}, keErrFillImage, "Device Surface Size Invalid"},
        {pSource.Get(), 2.0f, 2.0f, {0, 0}, keErrFillImage, "Device Surface Size Invalid"},
        {pYUV.Get(), 2.0f, 2.0f, {100, 100}, keErrDeviceNotSupport, "Surface Channel Count Invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fScaleX << ", " << c.fScaleY);
        IQmSurface* pOut = nullptr;
        Lines vLines;
        EXPECT_EQ(Logged(
                      [&] {
                          return QmImageUtils::ScaleImage(c.pSurface, m_pPool.Get(), c.fScaleX, c.fScaleY, c.sLimit,
                                                          &pOut);
                      },
                      &vLines),
                  c.nResult);
        EXPECT_EQ(pOut, nullptr);
        EXPECT_EQ(vLines, c.pszLine != nullptr ? Lines{c.pszLine} : Lines{});
    }
    IQmSurface* pOut = nullptr;
    EXPECT_EQ(QmImageUtils::ScaleImage(nullptr, m_pPool.Get(), 2, 2, {9, 9}, &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageUtils::ScaleImage(pSource.Get(), nullptr, 2, 2, {9, 9}, &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageUtils::ScaleImage(pSource.Get(), m_pPool.Get(), 2, 2, {9, 9}, nullptr), keErrInvalidParam_2);
}

TEST_F(SurfaceGeometryTest, ClipMatchesOpenCVForEveryFormat)
{
    for (const EQmKPImageType eFormat : c_aFormats) {
        SCOPED_TRACE(eFormat);
        QmUniqueRef<IQmSurface> pSource = MakeSource(eFormat, 64, 48, {30, 40});
        IQmSurface* pOut = nullptr;
        // The rectangle is left, right, top, bottom, with right and bottom excluded: 30 - 10 = 20
        // wide and 15 - 5 = 10 high. The result's origin is the rectangle's corner {10, 5}; the
        // source's own {30, 40} is not added.
        ASSERT_EQ(QmImageUtils::ClipImage(pSource.Get(), m_pPool.Get(), {10, 30, 5, 15}, &pOut), keErrSuccess);
        QmUniqueRef<IQmSurface> pResult(pOut);
        ExpectDesc(pOut, eFormat, 20, 10, {10, 5});
        ExpectSourceTags(pOut, pSource.Get());
        EXPECT_EQ(MaxDifference(PixelsOf(pOut), PixelsOf(pSource.Get())(cv::Rect(10, 5, 20, 10))), 0.0);
    }
}

TEST_F(SurfaceGeometryTest, ClipReturnsTheSourceOnlyForItsWholePicture)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGR, 640, 480, {0, 0});
    IQmSurface* pOut = nullptr;
    ASSERT_EQ(QmImageUtils::ClipImage(pSource.Get(), m_pPool.Get(), {100, 300, 50, 150}, &pOut), keErrSuccess);
    ExpectDesc(pOut, keImageType_BGR, 200, 100, {100, 50});
    QmSafeRelease(&pOut);
    ASSERT_EQ(QmImageUtils::ClipImage(pSource.Get(), m_pPool.Get(), {0, 640, 0, 480}, &pOut), keErrSuccess);
    EXPECT_EQ(pOut, pSource.Get());
    QmSafeRelease(&pOut);

    // A source that lies elsewhere in its frame: the rectangle is still in its
    // own pixels, so its origin as a rectangle is no whole picture.
    pSource->ResetOriPos({10, 20});
    ASSERT_EQ(QmImageUtils::ClipImage(pSource.Get(), m_pPool.Get(), {0, 640, 0, 480}, &pOut), keErrSuccess);
    EXPECT_EQ(pOut, pSource.Get());
    QmSafeRelease(&pOut);
    // This rectangle is 640 x 480 as well, so it passes the size check, but its right edge 650
    // lies outside the 640 columns of the source.
    EXPECT_EQ(QmImageUtils::ClipImage(pSource.Get(), m_pPool.Get(), {10, 650, 20, 500}, &pOut), keErrFillImage);
    EXPECT_EQ(pOut, nullptr);
}

TEST_F(SurfaceGeometryTest, ClipRefusals)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_Gray, 640, 480);
    QmUniqueRef<IQmSurface> pYUV = MakeSource(keImageType_YUV420, 64, 48);
    // The size is judged before the position: 0 to 641 is too wide, while 600 to 700 has a fitting
    // width and fails only for where it lies. Empty and reversed rectangles count as position
    // errors. The INT_MIN and INT_MAX cases need a 64-bit width: in 32 bits INT_MAX - INT_MIN
    // would wrap to -1 and INT_MIN - INT_MAX to 1, which would look like a valid width.
    const struct
    {
        IQmSurface* pSurface;
        SQmKPROIRect sRoi;
        int nResult;
        const char* pszLine;
    } cases[] = {
        {pSource.Get(), {600, 700, 0, 10}, keErrFillImage, "Source Surface ROI Pos Error"},
        {pSource.Get(), {0, 10, 475, 481}, keErrFillImage, "Source Surface ROI Pos Error"},
        {pSource.Get(), {-1, 10, 0, 10}, keErrFillImage, "Source Surface ROI Pos Error"},
        {pSource.Get(), {10, 10, 0, 10}, keErrFillImage, "Source Surface ROI Pos Error"},
        {pSource.Get(), {20, 10, 0, 10}, keErrFillImage, "Source Surface ROI Pos Error"},
        {pSource.Get(), {0, 641, 0, 10}, keErrFillImage, "Device Surface Size Invalid"},
        {pSource.Get(), {INT_MIN, INT_MAX, 0, 10}, keErrFillImage, "Device Surface Size Invalid"},
        {pSource.Get(), {INT_MAX, INT_MIN, 0, 10}, keErrFillImage, "Source Surface ROI Pos Error"},
        {pYUV.Get(), {0, 10, 0, 10}, keErrDeviceNotSupport, "Surface Channel Count Invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sRoi.nLeft << ", " << c.sRoi.nRight << ", " << c.sRoi.nTop << ", "
                                        << c.sRoi.nBottom);
        IQmSurface* pOut = nullptr;
        Lines vLines;
        EXPECT_EQ(Logged([&] { return QmImageUtils::ClipImage(c.pSurface, m_pPool.Get(), c.sRoi, &pOut); }, &vLines),
                  c.nResult);
        EXPECT_EQ(pOut, nullptr);
        EXPECT_EQ(vLines, c.pszLine != nullptr ? Lines{c.pszLine} : Lines{});
    }
    IQmSurface* pOut = nullptr;
    EXPECT_EQ(QmImageUtils::ClipImage(nullptr, m_pPool.Get(), {0, 1, 0, 1}, &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageUtils::ClipImage(pSource.Get(), nullptr, {0, 1, 0, 1}, &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageUtils::ClipImage(pSource.Get(), m_pPool.Get(), {0, 1, 0, 1}, nullptr), keErrInvalidParam_2);
}

TEST_F(SurfaceGeometryTest, RotateMatchesOpenCVForEveryKindAndFormat)
{
    // The origin turns with the picture. A transpose swaps {30, 40} to {40, 30}; the quarter turns
    // keep one swapped coordinate and set the other to 0. The values 0 and 99 are not refused:
    // they expect the same size and origin as the counter-clockwise turn.
    const struct
    {
        int nKind;
        bool bSwapsSides;
        SQmKP2DPoint sOrigin; // of a source at {30, 40}
    } cases[] = {
        {keImageRotateType_Transpose, true, {40, 30}},
        {keImageRotateType_Rotate90CCW, true, {40, 0}},
        {keImageRotateType_Rotate90CW, true, {0, 30}},
        {keImageRotateType_FlipHorizontal, false, {30, 40}},
        {0, true, {40, 0}},
        {99, true, {40, 0}},
    };
    for (const EQmKPImageType eFormat : c_aFormats) {
        QmUniqueRef<IQmSurface> pSource = MakeSource(eFormat, 20, 12, {30, 40});
        const cv::Mat mSource = PixelsOf(pSource.Get());
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << eFormat << " kind " << c.nKind);
            IQmSurface* pOut = nullptr;
            ASSERT_EQ(QmImageUtils::RotateImage(pSource.Get(), static_cast<EQmImageRotateType>(c.nKind), m_pPool.Get(),
                                                &pOut),
                      keErrSuccess);
            QmUniqueRef<IQmSurface> pResult(pOut);
            // The source is 20 x 12, so each kind but the horizontal flip gives 12 x 20.
            ExpectDesc(pOut, eFormat, c.bSwapsSides ? 12 : 20, c.bSwapsSides ? 20 : 12, c.sOrigin);
            ExpectSourceTags(pOut, pSource.Get());
            cv::Mat mExpected;
            switch (c.nKind) {
            case keImageRotateType_Transpose:
                cv::transpose(mSource, mExpected);
                break;
            case keImageRotateType_Rotate90CCW:
                cv::rotate(mSource, mExpected, cv::ROTATE_90_COUNTERCLOCKWISE);
                break;
            case keImageRotateType_Rotate90CW:
                cv::rotate(mSource, mExpected, cv::ROTATE_90_CLOCKWISE);
                break;
            case keImageRotateType_FlipHorizontal:
                // Flip code 1 mirrors left and right, whereas the 0 used below turns the picture
                // upside down.
                cv::flip(mSource, mExpected, 1);
                break;
            default: // a transpose, then upside down
                cv::transpose(mSource, mExpected);
                cv::flip(mExpected, mExpected, 0);
                break;
            }
            EXPECT_EQ(MaxDifference(PixelsOf(pOut), mExpected), 0.0);
        }
    }
}

TEST_F(SurfaceGeometryTest, RotateRefusals)
{
    QmUniqueRef<IQmSurface> pYUV = MakeSource(keImageType_YUV420, 8, 6);
    // One byte less than the 192 that 8 x 6 BGRA pixels need. The source has to be locked to find
    // this out, hence the check that it is unlocked again.
    BlockSurface shortSource(MakeDesc(keImageType_BGRA, 8, 6), 8 * 6 * 4 - 1);
    IQmSurface* pOut = nullptr;
    Lines vLines;
    EXPECT_EQ(
        Logged([&] { return QmImageUtils::RotateImage(pYUV.Get(), keImageRotateType_Transpose, m_pPool.Get(), &pOut); },
               &vLines),
        keErrDeviceNotSupport);
    EXPECT_EQ(vLines, Lines{"Surface Channel Count Invalid"});
    EXPECT_EQ(QmImageUtils::RotateImage(shortSource.Get(), keImageRotateType_Transpose, m_pPool.Get(), &pOut),
              keErrInvalidParam_2);
    EXPECT_TRUE(shortSource.Unlocked());
    EXPECT_EQ(QmImageUtils::RotateImage(nullptr, keImageRotateType_Transpose, m_pPool.Get(), &pOut),
              keErrInvalidParam_2);
    EXPECT_EQ(QmImageUtils::RotateImage(pYUV.Get(), keImageRotateType_Transpose, nullptr, &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageUtils::RotateImage(pYUV.Get(), keImageRotateType_Transpose, m_pPool.Get(), nullptr),
              keErrInvalidParam_2);
    // None of the refused calls above may have left a pointer behind.
    EXPECT_EQ(pOut, nullptr);
}

// A pool that hands out surfaces of the wrong width: what OpenCV would have
// written elsewhere is never reported as a result, and the surface goes back.
TEST_F(SurfaceGeometryTest, ResultsOpenCVDidNotWriteAreNotHandedOut)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGR, 20, 12, {1, 1});
    MiswidthPool pool(m_pPool.Get());
    IQmSurface* pOut = nullptr;
    EXPECT_NE(QmImageUtils::ClipImage(pSource.Get(), &pool, {0, 10, 0, 10}, &pOut), keErrSuccess);
    EXPECT_NE(QmImageUtils::RotateImage(pSource.Get(), keImageRotateType_Rotate90CW, &pool, &pOut), keErrSuccess);
    // The canvas has room for the source, as 1 + 20 = 21 fits into 22 and 1 + 12 = 13 into 14. The
    // failure therefore comes from the pool's surface and not from the placement checks.
    EXPECT_NE(QmImageUtils::FillImage(pSource.Get(), &pool, {22, 14}, &pOut), keErrSuccess);
    EXPECT_EQ(pOut, nullptr);
    // The one block still in use is the source's own, so the surfaces taken for the three failed
    // calls went back.
    EXPECT_EQ(m_memPool.LiveBlocks(), 1);
}

// A surface that describes another picture than it locks makes OpenCV throw
// inside: the call fails with keErrUnknown, the source is unlocked and the
// result given back.
TEST_F(SurfaceGeometryTest, OpenCVExceptionsStayInside)
{
    BlockSurface real(MakeDesc(keImageType_BGR, 8, 6), 8 * 6 * 3);
    // It claims 4 x 4 at {2, 2}, which fits into the 8 x 8 canvas because 2 + 4 = 6, so the checks
    // on the description pass. The picture it locks is 8 x 6, and the mismatch surfaces only
    // inside OpenCV.
    QmUniqueRef<IQmSurface> pLiar(new MisdescribedSurface(real.Get(), MakeDesc(keImageType_BGR, 4, 4, {2, 2})));
    IQmSurface* pOut = nullptr;
    EXPECT_EQ(QmImageUtils::FillImage(pLiar.Get(), m_pPool.Get(), {8, 8}, &pOut), keErrUnknown);
    EXPECT_EQ(pOut, nullptr);
    EXPECT_TRUE(real.Unlocked());
    // The real surface lives in a block of its own outside the pool, so 0 means that the result
    // taken for the failed fill was given back.
    EXPECT_EQ(m_memPool.LiveBlocks(), 0);
}

} // namespace
