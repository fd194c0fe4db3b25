/*
 * Compares what IQmGraphics draws with what OpenCV draws directly on an identical picture, pixel
 * for pixel. A table pairs each drawing call with its OpenCV counterpart, or with nothing where
 * the call must leave the picture alone, and one parameterised test runs through it.
 * CDrawingOnCopy supplies the image and drawing object for those runs and releases them
 * afterwards. Separate tests cover the channel order, the reduced behaviour on IplImage pictures
 * and the reference counts between image and drawing object.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include "CQmIplImage.h"
#include "CQmMatImage.h"
#include "IQmGraphics.h"
#include "ImagingTestFiles.h"
#include "QmSafeRelease.h"

namespace {

// Passed as a thickness this asks for a filled shape; as a signed int it is -1, the value OpenCV
// uses for filling.
constexpr unsigned int c_nFill = 0xFFFFFFFF;
// OpenCV pixels are ordered blue, green, red, so the bytes appear reversed compared with the
// 0xAARRGGBB colours passed to IQmGraphics.
const cv::Scalar c_sRed(0, 0, 255, 0);
const cv::Scalar c_sTeal(0x40, 0x80, 0x10, 0); // from 0x..108040

struct SDrawCase
{
    const char* pName;
    std::function<void(IQmGraphics*)> draw;
    // What the same drawing does through OpenCV on a copy; empty: nothing.
    std::function<void(cv::Mat&)> expected;
};

// Must stay the same three corners as Triangle() below, which supplies them in the form OpenCV
// takes.
const SQmKP2DPoint c_aTriangle[] = {{5, 5}, {40, 10}, {20, 35}};

std::vector<std::vector<cv::Point>> Triangle()
{
    return {{cv::Point(5, 5), cv::Point(40, 10), cv::Point(20, 35)}};
}

const SDrawCase c_aDrawCases[] = {
    {"line",
     [](IQmGraphics* p) {
         p->DrawLine(0xFFFF0000, {2, 3}, {50, 30}, 2);
     },
     [](cv::Mat& m) {
         cv::line(m, {2, 3}, {50, 30}, c_sRed, 2, 8, 0);
     }},
    {"any non-zero alpha draws opaque",
     [](IQmGraphics* p) {
         p->DrawLine(0x01FF0000, {2, 3}, {50, 30}, 1);
     },
     [](cv::Mat& m) {
         cv::line(m, {2, 3}, {50, 30}, c_sRed, 1, 8, 0);
     }},
    {"alpha 0 draws nothing",
     [](IQmGraphics* p) {
         p->DrawLine(0x00FF0000, {2, 3}, {50, 30}, 1);
     },
     nullptr},
    {"line between equal points",
     [](IQmGraphics* p) {
         p->DrawLine(0xFFFF0000, {9, 9}, {9, 9}, 3);
     },
     nullptr},
    {"line OpenCV refuses (filled)",
     [](IQmGraphics* p) {
         // cv::line rejects a negative thickness by throwing. The case passes only if that
         // exception does not escape DrawLine and the picture stays unchanged.
         p->DrawLine(0xFFFF0000, {2, 3}, {50, 30}, c_nFill);
     },
     nullptr},
    {"rectangle",
     [](IQmGraphics* p) {
         // The rectangle is given as left, right, top, bottom, so {4, 30, 6, 20} is x 4, y 6,
         // width 26 and height 14 in OpenCV's terms.
         p->DrawRect(0xFF108040, {4, 30, 6, 20}, 1);
     },
     [](cv::Mat& m) { cv::rectangle(m, cv::Rect(4, 6, 26, 14), c_sTeal, 1, 8, 0); }},
    {"filled rectangle",
     [](IQmGraphics* p) {
         p->DrawRect(0xFF108040, {4, 30, 6, 20}, c_nFill);
     },
     [](cv::Mat& m) { cv::rectangle(m, cv::Rect(4, 6, 26, 14), c_sTeal, -1, 8, 0); }},
    {"zero-width rectangle",
     [](IQmGraphics* p) {
         p->DrawRect(0xFF108040, {10, 10, 5, 20}, 1);
     },
     nullptr},
    {"inverted rectangle",
     [](IQmGraphics* p) {
         p->DrawRect(0xFF108040, {30, 4, 20, 6}, c_nFill);
     },
     nullptr},
    {"rectangle wider than int",
     [](IQmGraphics* p) {
         // Right minus left is INT_MAX + 10, which an int cannot hold, so a width computed in int
         // would overflow.
         p->DrawRect(0xFF108040, {-10, INT_MAX, 6, 20}, 1);
     },
     // Within the picture the same as any rectangle whose right edge lies outside it.
     [](cv::Mat& m) { cv::rectangle(m, cv::Rect(-10, 6, 1000, 14), c_sTeal, 1, 8, 0); }},
    {"zero-height rectangle",
     [](IQmGraphics* p) {
         p->DrawRect(0xFF108040, {1, 10, 5, 5}, c_nFill);
     },
     nullptr},
    {"circle",
     [](IQmGraphics* p) {
         p->DrawCircle(0xFF108040, {30, 20}, 12, 3);
     },
     [](cv::Mat& m) {
         cv::circle(m, {30, 20}, 12, c_sTeal, 3, 8, 0);
     }},
    {"filled circle",
     [](IQmGraphics* p) {
         p->DrawCircle(0xFF108040, {30, 20}, 12, c_nFill);
     },
     [](cv::Mat& m) {
         cv::circle(m, {30, 20}, 12, c_sTeal, -1, 8, 0);
     }},
    {"negative radius",
     [](IQmGraphics* p) {
         p->DrawCircle(0xFF108040, {30, 20}, -4, 1);
     },
     nullptr},
    {"ellipse",
     [](IQmGraphics* p) {
         p->DrawEllipse(0xFFFF0000, {32, 24}, 20, 8, 30.0, 2);
     },
     [](cv::Mat& m) {
         cv::ellipse(m, {32, 24}, {20, 8}, 30.0, 0, 360, c_sRed, 2, 8, 0);
     }},
    {"filled ellipse",
     [](IQmGraphics* p) {
         p->DrawEllipse(0xFFFF0000, {32, 24}, 20, 8, 30.0, c_nFill);
     },
     [](cv::Mat& m) {
         cv::ellipse(m, {32, 24}, {20, 8}, 30.0, 0, 360, c_sRed, -1, 8, 0);
     }},
    {"filled triangle", [](IQmGraphics* p) { p->DrawPolygon(0xFF108040, c_aTriangle, 3, c_nFill); },
     [](cv::Mat& m) { cv::fillPoly(m, Triangle(), c_sTeal, 8, 0, cv::Point(0, 0)); }},
    {"triangle outline", [](IQmGraphics* p) { p->DrawPolygon(0xFF108040, c_aTriangle, 3, 2); },
     [](cv::Mat& m) { cv::polylines(m, Triangle(), true, c_sTeal, 2, 8, 0); }},
    {"polygon of no points", [](IQmGraphics* p) { p->DrawPolygon(0xFF108040, c_aTriangle, 0, 2); }, nullptr},
    {"polygon without points", [](IQmGraphics* p) { p->DrawPolygon(0xFF108040, nullptr, 3, 2); }, nullptr},
    {"text",
     [](IQmGraphics* p) {
         // The size of 2 becomes the font scale, not the stroke width, which stays at 1.
         p->DrawText("Qm 42", {3, 30}, 2, 0xFFFF0000);
     },
     [](cv::Mat& m) {
         cv::putText(m, "Qm 42", {3, 30}, cv::FONT_HERSHEY_COMPLEX_SMALL, 2.0, c_sRed, 1, 8, false);
     }},
    {"null text",
     [](IQmGraphics* p) {
         p->DrawText(nullptr, {3, 30}, 2, 0xFFFF0000);
     },
     nullptr},
};

// A matrix image over a copy of mPicture with its drawing object; both go
// with the holder.
class CDrawingOnCopy
{
public:
    // Passing cv::Mat by value copies only its header and shares the pixels. If the image cannot
    // be made, Graphics() stays null, which the tests check before drawing.
    explicit CDrawingOnCopy(cv::Mat mPicture)
    {
        if (CQmMatImage::CreateInstance(&mPicture, true, &m_pImage))
            QmCreateGraphics(m_pImage, &m_pGraphics);
    }
    ~CDrawingOnCopy()
    {
        QmSafeRelease(&m_pGraphics);
        QmSafeRelease(&m_pImage);
    }
    // Two holders with the same raw pointers would release each reference twice.
    CDrawingOnCopy(const CDrawingOnCopy&) = delete;
    CDrawingOnCopy& operator=(const CDrawingOnCopy&) = delete;

    IQmGraphics* Graphics() const { return m_pGraphics; }
    // The reference points into the image, so it is valid only while this object lives, and the
    // image must have been created.
    const cv::Mat& Picture() const
    {
        void* pCore = nullptr;
        m_pImage->GetImageCore(&pCore, nullptr);
        return *static_cast<cv::Mat*>(pCore);
    }

private:
    IQmImage* m_pImage = nullptr;
    IQmGraphics* m_pGraphics = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const SDrawCase& sCase, std::ostream* pStream)
{
    *pStream << sCase.pName;
}

class DrawTest : public ::testing::TestWithParam<SDrawCase>
{
};

TEST_P(DrawTest, DrawsWhatOpenCVDrawsOnACopy)
{
    const SDrawCase& sCase = GetParam();
    // A patterned background, unlike a plain one, reveals a stray write whatever colour it has.
    cv::Mat mBase = MakePattern(48, 64, CV_8UC3);
    cv::Mat mExpected = mBase.clone();
    // An empty function means the expected picture is the untouched pattern.
    if (sCase.expected)
        sCase.expected(mExpected);

    const CDrawingOnCopy drawing(mBase);
    ASSERT_NE(drawing.Graphics(), nullptr);
    sCase.draw(drawing.Graphics());
    EXPECT_EQ(MaxDifference(drawing.Picture(), mExpected), 0.0);
    if (sCase.expected) {
        // The case changes something, so the comparison means something.
        EXPECT_GT(MaxDifference(mBase, mExpected), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Graphics, DrawTest, ::testing::ValuesIn(c_aDrawCases),
                         [](const ::testing::TestParamInfo<SDrawCase>& info) {
                             std::string strName;
                             // Test names may hold only letters, digits and underscores, so other
                             // characters are replaced: "line OpenCV refuses (filled)" becomes
                             // line_OpenCV_refuses__filled_. Names must still differ after that.
                             // The cast is needed because isalnum is undefined for negative char
                             // values.
                             for (const char* p = info.param.pName; *p != '\0'; ++p)
                                 strName += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return strName;
                         });

TEST(Graphics, RedIsRedInTheBlueGreenRedPixels)
{
    const CDrawingOnCopy drawing(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(0)));
    ASSERT_NE(drawing.Graphics(), nullptr);
    drawing.Graphics()->DrawLine(0xFFFF0000, {0, 5}, {9, 5}, 1);
    // at() takes the row first, so this is x = 4 on the line drawn at y = 5.
    EXPECT_EQ(drawing.Picture().at<cv::Vec3b>(5, 4), cv::Vec3b(0, 0, 255));
}

TEST(Graphics, LegacyImagesGetOnePixelLinesAndNoOtherShapes)
{
    IplImage* pLegacy = cvCreateImage(cvSize(40, 30), IPL_DEPTH_8U, 3);
    cvSet(pLegacy, cvScalarAll(0));
    IQmImage* pImage = nullptr;
    // The image draws into pLegacy itself, so the checks below read the results from there.
    ASSERT_TRUE(CQmIplImage::CreateInstance(pLegacy, false, &pImage));
    IQmGraphics* pGraphics = nullptr;
    ASSERT_TRUE(QmCreateGraphics(pImage, &pGraphics));

    pGraphics->DrawRect(0xFFFFFFFF, {1, 30, 1, 20}, c_nFill);
    pGraphics->DrawCircle(0xFFFFFFFF, {20, 15}, 8, c_nFill);
    pGraphics->DrawEllipse(0xFFFFFFFF, {20, 15}, 8, 4, 0.0, c_nFill);
    pGraphics->DrawPolygon(0xFFFFFFFF, c_aTriangle, 3, c_nFill);
    pGraphics->DrawText("x", {5, 20}, 1, 0xFFFFFFFF);
    // The largest absolute value is 0, so none of the five shapes above changed a single byte.
    EXPECT_EQ(cv::norm(cv::cvarrToMat(pLegacy), cv::NORM_INF), 0.0);

    // Thickness 5 is asked for, but the expected line is one pixel wide.
    pGraphics->DrawLine(0xFFFF0000, {2, 3}, {35, 25}, 5);
    // cv::Mat takes rows before columns while cvSize takes the width first; both describe 40 x 30
    // pixels.
    cv::Mat mExpected(30, 40, CV_8UC3, cv::Scalar::all(0));
    cv::line(mExpected, {2, 3}, {35, 25}, c_sRed, 1, 8, 0);
    EXPECT_EQ(MaxDifference(cv::cvarrToMat(pLegacy), mExpected), 0.0);
    QmSafeRelease(&pGraphics);
    QmSafeRelease(&pImage);
}

TEST(Graphics, HoldsItsImageAndHandsItOut)
{
    cv::Mat mBase(4, 4, CV_8UC1, cv::Scalar::all(0));
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(&mBase, true, &pImage));
    IQmGraphics* pGraphics = nullptr;
    EXPECT_FALSE(QmCreateGraphics(nullptr, &pGraphics));
    EXPECT_FALSE(QmCreateGraphics(pImage, nullptr));
    ASSERT_TRUE(QmCreateGraphics(pImage, &pGraphics));

    IQmImage* pQueried = nullptr;
    EXPECT_FALSE(pGraphics->QueryImage(nullptr));
    // The query hands out a further reference to the same object, which the caller has to release.
    ASSERT_TRUE(pGraphics->QueryImage(&pQueried));
    EXPECT_EQ(pQueried, pImage);
    // The caller's, the drawing object's and the queried reference.
    EXPECT_EQ(pQueried->Release(), 2u);
    // After this only the drawing object keeps the image alive, so pImage must not be used once
    // pGraphics is released.
    EXPECT_EQ(pImage->Release(), 1u);
    QmSafeRelease(&pGraphics); // the last reference goes with it
}

} // namespace
