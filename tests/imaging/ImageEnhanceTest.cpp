/*
 * Colour correction, filters and picture measurements are checked in three layers. The functions
 * on matrices are compared with hand-computed values or with the same OpenCV calls written out.
 * The QmImageUtils members that work in place on a record are then compared with those functions,
 * so their expected results rest on the first layer. The QmImageCheckUtils measures come last. A
 * record made by RecordOf points into its matrix's pixels, so in-place results are read from the
 * matrix, and the in-place tests also compare the log lines captured between Init and Destroy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "ImageFileTestSupport.h"
#include "ImagingTestFiles.h"
#include "QmImageCheckUtils.h"
#include "QmImageEnhance.h"
#include "QmImageUtils.h"
#include "QmLogUtils.h"
#include "logging/QmStandInLog.h"

namespace {

// A single colour everywhere makes each channel's mean equal to its value, so expected results can
// be worked out by hand. The order is rows, then columns, the reverse of cv::Size.
cv::Mat Uniform(int nRows, int nCols, const cv::Scalar& sValue, int nType = CV_8UC3)
{
    return cv::Mat(nRows, nCols, nType, sValue);
}

// The image-file tests' record over a matrix's pixels, reached from outside their fixture.
struct RecordHelper : ImageFileTest
{
    using ImageFileTest::RecordOf;
};

// The record refers to the matrix's own pixels, so the matrix must outlive it and changes when a
// member writes through it.
SQmKPImageData RecordOf(cv::Mat& mPixels, EQmKPImageType eType)
{
    return RecordHelper::RecordOf(mPixels, eType);
}

bool Same(const cv::Mat& mA, const cv::Mat& mB)
{
    return MaxDifference(mA, mB) == 0.0;
}

} // namespace

TEST(ImageEnhanceTest, WhiteBalance)
{
    // Automatic balance brings the outer channels to the level of the middle one and then scales
    // by 0.95: 120, 60 and 30 become 60 each, and 60 x 0.95 = 57. With unit gains only the scaling
    // remains, so 100, 60, 20 gives 95, 57, 19.
    EXPECT_TRUE(Same(imageAWB(Uniform(4, 5, {120, 60, 30}), true, nullptr), Uniform(4, 5, {57, 57, 57})));
    float fOnes[3] = {1, 1, 1};
    EXPECT_TRUE(Same(imageAWB(Uniform(4, 5, {100, 60, 20}), false, fOnes), Uniform(4, 5, {95, 57, 19})));
    // Gains are normalised to the middle one: (2, 2, 2) is (1, 1, 1); (2, 1, 1) doubles channel 0.
    float fTwos[3] = {2, 2, 2};
    EXPECT_TRUE(Same(imageAWB(Uniform(2, 2, {100, 60, 20}), false, fTwos), Uniform(2, 2, {95, 57, 19})));
    float fBlue[3] = {2, 1, 1};
    EXPECT_TRUE(Same(imageAWB(Uniform(2, 2, {100, 60, 20}), false, fBlue), Uniform(2, 2, {190, 57, 19})));
    // With automatic balance off, the gains are required.
    EXPECT_THROW(imageAWB(Uniform(2, 2, {1, 2, 3}), false, nullptr), cv::Exception);

    for (int nType : {CV_8UC1, CV_8UC4}) {
        const cv::Mat mImage = MakePattern(3, 4, nType);
        const cv::Mat mResult = imageAWB(mImage, true, nullptr);
        EXPECT_EQ(mResult.data, mImage.data); // the same pixels, untouched
        // Compared with a freshly made pattern, because mResult and mImage share one buffer and
        // would agree even if it had been changed. This relies on MakePattern giving the same
        // pixels for the same arguments.
        EXPECT_TRUE(Same(mResult, MakePattern(3, 4, nType)));
    }
}

TEST(ImageEnhanceTest, MeanLevel)
{
    EXPECT_FLOAT_EQ(calcImageMean(Uniform(3, 3, {77}, CV_8UC1)), 77.0f);
    EXPECT_FLOAT_EQ(calcImageMean(Uniform(3, 3, {10, 20, 60})), 30.0f);
    // Four channels give 128 and not an average: the first three values average 30 and all four
    // 45.
    EXPECT_FLOAT_EQ(calcImageMean(Uniform(3, 3, {10, 20, 60, 90}, CV_8UC4)), 128.0f);
}

TEST(ImageEnhanceTest, ColourCorrectionMatrix)
{
    struct SCase
    {
        cv::Vec3b vIn, vOut; // blue, green, red
    };
    // Blue drops from 50 to 29 in the mixed pixel although its green and red are higher, so a
    // weight in the blue sum is negative. Pure green and pure red still give blue 0, which shows
    // that sums below zero are clamped instead of wrapping round. The grey case shows that
    // fractions are cut off, not rounded.
    const SCase aCases[] = {
        {{100, 100, 100}, {100, 100, 99}}, // the red sum comes out just below 100
        {{0, 0, 255}, {0, 0, 255}},        {{0, 255, 0}, {0, 255, 0}}, {{255, 0, 0}, {255, 9, 0}},
        {{50, 100, 200}, {29, 83, 254}},   {{0, 0, 0}, {0, 0, 0}},
    };
    // One row with a pixel per case, so the index i names both the case and its column.
    cv::Mat mImage(1, static_cast<int>(std::size(aCases)), CV_8UC3);
    for (size_t i = 0; i < std::size(aCases); ++i)
        mImage.at<cv::Vec3b>(0, static_cast<int>(i)) = aCases[i].vIn;
    const cv::Mat mResult = softColorCorrection(mImage);
    ASSERT_EQ(mResult.type(), CV_8UC3);
    for (size_t i = 0; i < std::size(aCases); ++i)
        EXPECT_EQ(mResult.at<cv::Vec3b>(0, static_cast<int>(i)), aCases[i].vOut) << "pixel " << i;

    // Anything but 8-bit 3-channel data comes back as it is.
    for (int nType : {CV_8UC1, CV_8UC4, CV_16UC3}) {
        const cv::Mat mOther = MakePattern(2, 3, nType);
        // Equal data pointers mean that the input buffer itself is returned, without a copy.
        EXPECT_EQ(softColorCorrection(mOther).data, mOther.data);
    }
}

TEST(ImageEnhanceTest, SideBySideCorrectionSwapsOnlyTheRightPart)
{
    float fOnes[3] = {1, 1, 1};
    // Five columns split at 5 / 2 = 2: columns 0 and 1 keep their channel order, while columns 2
    // to 4 have the first and third channels exchanged after balancing.
    const cv::Mat mResult = imageCorrection(Uniform(3, 5, {100, 60, 20}), false, fOnes);
    ASSERT_EQ(mResult.size(), cv::Size(5, 3));
    for (int x = 0; x < 5; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(mResult.at<cv::Vec3b>(1, x), x < 2 ? cv::Vec3b(95, 57, 19) : cv::Vec3b(19, 57, 95));
    }
    // Each half is balanced by itself: two differently tinted halves both become grey.
    cv::Mat mTwoTints = Uniform(2, 4, {120, 60, 30});
    // The right half's middle channel is 80, giving 80 x 0.95 = 76, and the left half's is 60,
    // giving 57. Balancing the whole picture at once would use means of 80, 70 and 95 and leave
    // both halves tinted. The channel swap cannot be seen here because the results are grey.
    mTwoTints(cv::Rect(2, 0, 2, 2)).setTo(cv::Scalar(40, 80, 160));
    cv::Mat mExpected = Uniform(2, 4, {57, 57, 57});
    mExpected(cv::Rect(2, 0, 2, 2)).setTo(cv::Scalar(76, 76, 76));
    EXPECT_TRUE(Same(imageCorrection(mTwoTints, true, nullptr), mExpected));
    // With one column the left part has 1 / 2 = 0 columns, so the whole picture is treated as the
    // right part and is swapped.
    const cv::Mat mOne = imageCorrection(Uniform(2, 1, {100, 60, 20}), false, fOnes);
    ASSERT_EQ(mOne.size(), cv::Size(1, 2));
    EXPECT_EQ(mOne.at<cv::Vec3b>(0, 0), cv::Vec3b(19, 57, 95));
}

namespace {

// Pairs a library call with its reference. Both take and return a matrix, so a single loop can run
// every case on the same input.
struct SChainCase
{
    const char* pszName;
    std::function<cv::Mat(const cv::Mat&)> fnLibrary;
    std::function<cv::Mat(const cv::Mat&)> fnOpenCV; // the same steps written out
};

} // namespace

// Results must match exactly, so a different window, sigma, border mode or order of steps in a
// library function would show up here.
TEST(ImageEnhanceTest, FiltersAreTheOpenCVSequence)
{
    const SChainCase aCases[] = {
        {"non-local means", [](const cv::Mat& m) { return nonLocalMeansDenoise(m, 35); },
         [](const cv::Mat& m) {
             cv::Mat r;
             // The filter strength is a tenth of the library's argument: 35 becomes 3.5, for
             // luminance and colour alike. The template window is 7 and the search window 21.
             cv::fastNlMeansDenoisingColored(m, r, 3.5f, 3.5f, 7, 21);
             return r;
         }},
        {"bilateral", [](const cv::Mat& m) { return bilateralFilterDenoise(m, 5, 20.0); },
         [](const cv::Mat& m) {
             cv::Mat r;
             // The one strength argument is used for both the colour and the spatial sigma.
             cv::bilateralFilter(m, r, 5, 20.0, 20.0, cv::BORDER_REFLECT_101);
             return r;
         }},
        {"median", [](const cv::Mat& m) { return medianFilterDenoise(m, 5); },
         [](const cv::Mat& m) {
             cv::Mat r;
             cv::medianBlur(m, r, 5);
             return r;
         }},
        {"unsharp mask", [](const cv::Mat& m) { return unsharpMaskSharpening(m, 0.6); },
         [](const cv::Mat& m) {
             cv::Mat b, d, r;
             // An empty size lets OpenCV derive the kernel size from the sigma of 3.
             cv::GaussianBlur(m, b, cv::Size(), 3, 3, cv::BORDER_REFLECT_101);
             // On 8-bit data this saturates at 0, so just the pixels brighter than their blurred
             // surroundings are strengthened. A pixel of 120 over a blur of 100 gives 20 and ends
             // at 120 + 0.6 x 20 = 132; a pixel of 100 over a blur of 120 gives 0 and stays 100.
             // Computing with signed values would darken the second pixel and no longer match.
             cv::subtract(m, b, d);
             cv::addWeighted(m, 1, d, 0.6, 0, r);
             return r;
         }},
        {"laplacian", [](const cv::Mat& m) { return laplacianSharpening(m, 0.7); },
         [](const cv::Mat& m) {
             cv::Mat l, f, r;
             // The 64-bit float depth keeps the negative responses that 8 bits would cut to 0.
             // Rounding and saturation then happen once, in the final conversion.
             cv::Laplacian(m, l, CV_64F, 1, 1, 0, cv::BORDER_REFLECT_101);
             m.convertTo(f, CV_64F);
             cv::Mat(f - 0.7 * l).convertTo(r, m.type());
             return r;
         }},
        {"kernel", [](const cv::Mat& m) { return customKernelSharpening(m); },
         [](const cv::Mat& m) {
             cv::Mat r;
             // The weights add up to 9 - 8 = 1, so flat areas keep their level and only local
             // differences are amplified.
             const float fKernel[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
             cv::filter2D(m, r, -1, cv::Mat(3, 3, CV_32F, const_cast<float*>(fKernel)));
             return r;
         }},
        {"brightness and contrast", [](const cv::Mat& m) { return adjustBrightnessContrast(m, -20, 1.5); },
         [](const cv::Mat& m) {
             cv::Mat r;
             // Each value becomes value x 1.5 - 20 with saturation: 100 gives 130, and 10 gives
             // -5, stored as 0.
             m.convertTo(r, -1, 1.5, -20);
             return r;
         }},
        {"beautify, non-local means and sharpening",
         [](const cv::Mat& m) {
             // The reference below shows how the fields are used: 50 is a denoising strength of
             // 5.0, 40 a sharpening amount of 0.4, 10 the brightness offset and 2 the contrast
             // factor, while true selects non-local means. Denoising comes first, then sharpening,
             // then contrast and brightness.
             return applyISPBeautify(m, AlgorithmParams{50, 40, 10, 2, true});
         },
         [](const cv::Mat& m) {
             cv::Mat d, b, e, s, r;
             cv::fastNlMeansDenoisingColored(m, d, 5.0f, 5.0f, 7, 21);
             cv::GaussianBlur(d, b, cv::Size(), 3);
             cv::subtract(d, b, e);
             cv::addWeighted(d, 1, e, 0.4, 0, s);
             s.convertTo(r, -1, 2.0, 10);
             return r;
         }},
        {"beautify, bilateral without sharpening",
         [](const cv::Mat& m) {
             // The false flag selects the bilateral filter, with diameter 9 and the strength 30
             // used unscaled as both sigmas. A sharpening value of 0 leaves the denoised picture
             // as it is.
             return applyISPBeautify(m, AlgorithmParams{30, 0, 5, 1, false});
         },
         [](const cv::Mat& m) {
             cv::Mat d, r;
             cv::bilateralFilter(m, d, 9, 30.0, 30.0);
             d.convertTo(r, -1, 1.0, 5);
             return r;
         }},
    };
    const cv::Mat mInput = MakePattern(24, 31, CV_8UC3);
    // A deep copy, needed because a plain cv::Mat assignment would share the pixels and hide a
    // change to the input.
    const cv::Mat mKept = mInput.clone();
    for (const SChainCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pszName);
        const cv::Mat mResult = sCase.fnLibrary(mInput);
        EXPECT_TRUE(Same(mResult, sCase.fnOpenCV(mInput)));
        EXPECT_FALSE(Same(mResult, mInput)); // each really changes the picture
        EXPECT_TRUE(Same(mInput, mKept));    // and leaves its input alone
    }
    // Zero contrast leaves only the brightness, saturated.
    for (int nBrightness : {-5, 77, 300}) {
        // The contrast factor is applied after denoising and sharpening, so 0 wipes out their
        // results too. The three offsets give 0, 77 and 255.
        const cv::Mat mFlat = applyISPBeautify(mInput, AlgorithmParams{10, 50, nBrightness, 0, false});
        EXPECT_TRUE(Same(mFlat, Uniform(24, 31, cv::Scalar::all(std::clamp(nBrightness, 0, 255)))));
    }
    // OpenCV's own refusals reach the caller.
    EXPECT_THROW(nonLocalMeansDenoise(MakePattern(8, 8, CV_8UC1), 30), cv::Exception);
}

namespace {

// Loads the stand-in logging library and clears its records.
class EnhanceInPlaceTest : public ::testing::Test
{
protected:
    // The records are cleared before Init, so lines from an earlier test cannot appear in Logged.
    // A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_log.IsOpen()) << "libQmLog.so must be on the library path";
        m_log.Reset();
        ASSERT_EQ(QmLogUtils::Init(), 0);
    }
    // GoogleTest calls this even when SetUp failed, so Destroy can run without a successful Init.
    void TearDown() override { QmLogUtils::Destroy(); }

    // Returns the captured texts in order and reports each record of another level as a failure,
    // so a comparison with its result also rules out stray warnings or errors. EXPECT is used
    // because the ASSERT macros need a function returning void.
    std::vector<std::string> Logged(int nLevel)
    {
        std::vector<std::string> vTexts;
        for (const SQmStandInLogRecord& sRecord : m_log.Records()) {
            EXPECT_EQ(sRecord.nLevel, nLevel) << sRecord.strText;
            vTexts.push_back(sRecord.strText);
        }
        return vTexts;
    }

    CQmStandInLog m_log;
};

} // namespace

TEST_F(EnhanceInPlaceTest, MembersWriteTheFunctionsResultsBack)
{
    float fGains[3] = {1.2f, 1.0f, 0.8f};
    const AlgorithmParams sParams{20, 30, 3, 1, false};
    // Each case pairs a member that changes a record in place with the matrix function whose
    // result it should leave there.
    struct SCase
    {
        const char* pszName;
        std::function<bool(SQmKPImageData&)> fnMember;
        std::function<cv::Mat(const cv::Mat&)> fnFunction;
    };
    const SCase aCases[] = {
        {"ImageAWB", [&](SQmKPImageData& s) { return QmImageUtils::ImageAWB(s, false, fGains); },
         [&](const cv::Mat& m) { return imageAWB(m, false, fGains); }},
        {"SoftColorCorrection", [](SQmKPImageData& s) { return QmImageUtils::SoftColorCorrection(s); },
         [](const cv::Mat& m) { return softColorCorrection(m); }},
        {"ImageCorrection", [](SQmKPImageData& s) { return QmImageUtils::ImageCorrection(s, true, nullptr); },
         [](const cv::Mat& m) { return imageCorrection(m, true, nullptr); }},
        {"ISPBeautify", [&](SQmKPImageData& s) { return QmImageUtils::ISPBeautify(s, sParams); },
         [&](const cv::Mat& m) { return applyISPBeautify(m, sParams); }},
    };
    for (const SCase& sCase : aCases) {
        for (EQmKPImageType eType : {keImageType_BGR, keImageType_RGB}) { // RGB is processed as BGR
            SCOPED_TRACE(std::string(sCase.pszName) + " type " + std::to_string(eType));
            cv::Mat mPixels = MakePattern(9, 7, CV_8UC3);
            // Has to be computed before the member runs, since the member overwrites mPixels.
            const cv::Mat mExpected = sCase.fnFunction(mPixels);
            SQmKPImageData sData = RecordOf(mPixels, eType);
            ASSERT_TRUE(sCase.fnMember(sData));
            EXPECT_TRUE(Same(mPixels, mExpected));
            // The result is written into the caller's buffer; the record is not pointed at a new
            // one.
            EXPECT_EQ(sData.pData, mPixels.data);
        }
    }
    // Of the four members just ISPBeautify logs, and it runs once for BGR and once for RGB, hence
    // two pairs of lines.
    EXPECT_EQ(Logged(keLogLevel_Marker),
              (std::vector<std::string>{"QmImageUtils::ISPBeautify start", "QmImageUtils::ISPBeautify end",
                                        "QmImageUtils::ISPBeautify start", "QmImageUtils::ISPBeautify end"}));
}

TEST_F(EnhanceInPlaceTest, RefusedRecordsStayUnchanged)
{
    struct SCase
    {
        const char* pszName;
        int nType;
        EQmKPImageType eType;
        std::function<bool(SQmKPImageData&)> fnMember;
    };
    // The last field selects the colour non-local means filter, which throws on 1-channel data.
    // The member has to turn that exception into false.
    const AlgorithmParams sNonLocal{30, 0, 0, 1, true};
    const SCase aCases[] = {
        {"AWB of YUV", CV_8UC1, keImageType_YUV420,
         [](SQmKPImageData& s) { return QmImageUtils::ImageAWB(s, true, nullptr); }},
        {"AWB without gains", CV_8UC3, keImageType_BGR,
         [](SQmKPImageData& s) { return QmImageUtils::ImageAWB(s, false, nullptr); }},
        {"CCM of grey", CV_8UC1, keImageType_Gray,
         [](SQmKPImageData& s) { return QmImageUtils::SoftColorCorrection(s); }},
        {"CCM of BGRA", CV_8UC4, keImageType_BGRA,
         [](SQmKPImageData& s) { return QmImageUtils::SoftColorCorrection(s); }},
        {"correction of grey", CV_8UC1, keImageType_BayerRG,
         [](SQmKPImageData& s) { return QmImageUtils::ImageCorrection(s, true, nullptr); }},
        {"correction of BGRA", CV_8UC4, keImageType_BGRA,
         [](SQmKPImageData& s) { return QmImageUtils::ImageCorrection(s, true, nullptr); }},
        {"colour denoiser on grey", CV_8UC1, keImageType_Gray,
         [&](SQmKPImageData& s) { return QmImageUtils::ISPBeautify(s, sNonLocal); }},
        {"beautify of YUV", CV_8UC1, keImageType_YUV420,
         [&](SQmKPImageData& s) { return QmImageUtils::ISPBeautify(s, sNonLocal); }},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pszName);
        cv::Mat mPixels = MakePattern(6, 8, sCase.nType);
        SQmKPImageData sData = RecordOf(mPixels, sCase.eType);
        EXPECT_FALSE(sCase.fnMember(sData));
        // A new pattern is the reference because mPixels is the very buffer a refused call might
        // have altered.
        EXPECT_TRUE(Same(mPixels, MakePattern(6, 8, sCase.nType)));
    }
    // Only the start lines: each failing beautify stops before its end line.
    EXPECT_EQ(Logged(keLogLevel_Marker),
              (std::vector<std::string>{"QmImageUtils::ISPBeautify start", "QmImageUtils::ISPBeautify start"}));
}

TEST_F(EnhanceInPlaceTest, TheCopyBackStopsAtTheComputedImage)
{
    // A record that claims more bytes than its pixels: the bytes past them stay.
    std::vector<unsigned char> vBytes(4 * 3 * 3 + 16, 0xab);
    // The matrix borrows the vector's memory, so the vector must stay alive and keep its size.
    // Pixels take 3 x 4 x 3 = 36 bytes, followed by 16 marker bytes of 0xab.
    cv::Mat mPixels(3, 4, CV_8UC3, vBytes.data());
    mPixels.setTo(cv::Scalar(100, 60, 20));
    SQmKPImageData sData = RecordOf(mPixels, keImageType_BGR);
    // The record now claims 52 bytes while the balanced picture has 36. Copying by the record's
    // size would read past the computed image and overwrite the markers.
    sData.nDataSize = static_cast<unsigned int>(vBytes.size());
    float fOnes[3] = {1, 1, 1};
    ASSERT_TRUE(QmImageUtils::ImageAWB(sData, false, fOnes));
    EXPECT_TRUE(Same(mPixels, Uniform(3, 4, {95, 57, 19})));
    EXPECT_EQ(std::vector<unsigned char>(vBytes.end() - 16, vBytes.end()), std::vector<unsigned char>(16, 0xab));
    EXPECT_TRUE(Logged(keLogLevel_Marker).empty());
}

TEST(ImageCheckTest, ChannelMeasures)
{
    cv::Mat mTinted = Uniform(4, 4, {100, 104, 98});
    SQmKPImageData sTinted = RecordOf(mTinted, keImageType_BGR);
    // The channel means 100, 104 and 98 spread over 104 - 98 = 6. A limit of 6 fails and 7 passes,
    // so the spread must be strictly below the limit.
    EXPECT_FALSE(QmImageCheckUtils::AWBCheck(&sTinted, 6));
    EXPECT_TRUE(QmImageCheckUtils::AWBCheck(&sTinted, 7));
    EXPECT_DOUBLE_EQ(QmImageCheckUtils::EVCalculate(&sTinted), 302.0 / 3.0);
    EXPECT_DOUBLE_EQ(QmImageCheckUtils::AWBCalculate(&sTinted), 302.0 / 3.0);

    // The average is therefore (90 + 0 + 0) / 3 = 30, and the spread of 90 fails a limit of 90.
    cv::Mat mGrey = Uniform(4, 4, {90}, CV_8UC1); // channels 1 and 2 count as 0
    SQmKPImageData sGrey = RecordOf(mGrey, keImageType_Gray);
    EXPECT_DOUBLE_EQ(QmImageCheckUtils::EVCalculate(&sGrey), 30.0);
    EXPECT_FALSE(QmImageCheckUtils::AWBCheck(&sGrey, 90));
    cv::Mat mAlpha = Uniform(4, 4, {30, 60, 90, 255}, CV_8UC4); // the fourth channel is ignored
    SQmKPImageData sAlpha = RecordOf(mAlpha, keImageType_BGRA);
    EXPECT_DOUBLE_EQ(QmImageCheckUtils::EVCalculate(&sAlpha), 60.0);

    // The order of the arguments matters: A against B passes and B against A does not. C shares
    // A's first mean of 10, and such a tie is refused.
    cv::Mat mA = Uniform(2, 2, {10, 50, 10}), mB = Uniform(2, 2, {20, 40, 20}), mC = Uniform(2, 2, {10, 40, 20});
    SQmKPImageData sA = RecordOf(mA, keImageType_BGR), sB = RecordOf(mB, keImageType_BGR),
                   sC = RecordOf(mC, keImageType_BGR);
    EXPECT_TRUE(QmImageCheckUtils::CCMCheck(&sA, &sB));
    EXPECT_FALSE(QmImageCheckUtils::CCMCheck(&sB, &sA));
    EXPECT_FALSE(QmImageCheckUtils::CCMCheck(&sA, &sC)); // equal first channel means

    float fMean = -1.0f;
    ASSERT_TRUE(QmImageCheckUtils::CalcImageMean(sTinted, fMean));
    EXPECT_FLOAT_EQ(fMean, 302.0f / 3.0f);
    ASSERT_TRUE(QmImageCheckUtils::CalcImageMean(sAlpha, fMean));
    // CalcImageMean gives 4-channel records the fixed 128, whereas EVCalculate averages the first
    // three channels of the same record to 60.
    EXPECT_FLOAT_EQ(fMean, 128.0f);
}

TEST(ImageCheckTest, RecordsThatCannotBeWrappedMeasureNothing)
{
    cv::Mat mPixels = Uniform(4, 4, {50, 60, 70});
    SQmKPImageData sYuv = RecordOf(mPixels, keImageType_YUV420);
    SQmKPImageData sShort = RecordOf(mPixels, keImageType_BGR);
    // The pixels need 4 x 4 x 3 = 48 bytes and the record claims 47.
    sShort.nDataSize -= 1;
    // The cast gives the null entry the same pointer type as the others, without which the list's
    // type could not be deduced.
    for (SQmKPImageData* pData : {&sYuv, &sShort, static_cast<SQmKPImageData*>(nullptr)}) {
        // 0.0 also is the result for a perfectly flat picture, so a caller cannot tell a refused
        // record from a flat one by this value.
        EXPECT_EQ(QmImageCheckUtils::BlurnessCalculate(pData), 0.0);
        EXPECT_EQ(QmImageCheckUtils::EVCalculate(pData), 0.0);
        EXPECT_EQ(QmImageCheckUtils::AWBCalculate(pData), 0.0);
        // Means of 8-bit channels differ by 255 at most, so a limit of 1000 rules out the spread
        // as the reason for false.
        EXPECT_FALSE(QmImageCheckUtils::AWBCheck(pData, 1000));
    }
    SQmKPImageData sGood = RecordOf(mPixels, keImageType_BGR);
    EXPECT_FALSE(QmImageCheckUtils::CCMCheck(&sYuv, &sGood));
    EXPECT_FALSE(QmImageCheckUtils::CCMCheck(&sGood, nullptr));
    float fMean = -1.0f;
    EXPECT_FALSE(QmImageCheckUtils::CalcImageMean(sYuv, fMean));
    // The start value of -1 is no possible mean, so finding it again proves that a failed call
    // leaves the output alone.
    EXPECT_EQ(fMean, -1.0f);
}

// Blurness is the standard deviation of the grey picture's Laplacian, so despite the name a higher
// value means a sharper picture.
TEST(ImageCheckTest, BlurnessOfColourAndGreyRecords)
{
    cv::Mat mColour = MakePattern(20, 30, CV_8UC3);
    cv::Mat mGrey, mLaplacian;
    cv::cvtColor(mColour, mGrey, cv::COLOR_BGR2GRAY);
    // A float depth keeps negative responses, which belong to the deviation.
    cv::Laplacian(mGrey, mLaplacian, CV_32F, 1, 1, 0);
    cv::Scalar sMean, sDeviation;
    cv::meanStdDev(mLaplacian, sMean, sDeviation);
    SQmKPImageData sColour = RecordOf(mColour, keImageType_BGR);
    EXPECT_DOUBLE_EQ(QmImageCheckUtils::BlurnessCalculate(&sColour), sDeviation[0]);
    // 1-channel data is the grey image itself.
    SQmKPImageData sGrey = RecordOf(mGrey, keImageType_Gray);
    EXPECT_DOUBLE_EQ(QmImageCheckUtils::BlurnessCalculate(&sGrey), sDeviation[0]);
    cv::Mat mBlurred;
    // Smoothing with sigma 2 has to lower the measure to less than half. The record is marked as a
    // Bayer type, yet its single channel is measured as grey.
    cv::GaussianBlur(mGrey, mBlurred, cv::Size(), 2);
    SQmKPImageData sBlurred = RecordOf(mBlurred, keImageType_BayerGB);
    EXPECT_LT(QmImageCheckUtils::BlurnessCalculate(&sBlurred), sDeviation[0] / 2);
    // In a flat picture the Laplacian is 0 everywhere, so the deviation is exactly 0; this also
    // takes a 4-channel record through the grey conversion.
    cv::Mat mFlat = Uniform(5, 5, {9, 9, 9, 9}, CV_8UC4);
    SQmKPImageData sFlat = RecordOf(mFlat, keImageType_BGRA);
    EXPECT_EQ(QmImageCheckUtils::BlurnessCalculate(&sFlat), 0.0);
}
