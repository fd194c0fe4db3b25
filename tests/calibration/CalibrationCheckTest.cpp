/*
 * Checks the comparison of chessboard corner rows between a left and a right image, using drawn
 * boards whose vertical offset is known. The first two tests drive QmCalibrationChecker with
 * matrices, including the label images it leaves behind. The last one goes through
 * QmCalibrationUtils::CheckCalibrationResult with image records in several pixel formats. Board
 * draws the pictures, Converted changes their format and Record describes a matrix as a record.
 */
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "QmCalibrationChecker.h"
#include "QmCalibrationUtils.h"

namespace {

// A grey chessboard of 12 x 9 squares (11 x 8 inner corners) on white,
// nShiftRows lower than centred.
cv::Mat Board(int nWidth, int nHeight, int nSquare, int nShiftRows)
{
    cv::Mat m(nHeight, nWidth, CV_8UC1, cv::Scalar(255));
    // For 640 x 480 with squares of 32 the board starts at column (640 - 384) / 2 = 128 and row
    // (480 - 288) / 2 = 96. A shift of 2 moves the top to row 98.
    const int nLeft = (nWidth - 12 * nSquare) / 2, nTop = (nHeight - 9 * nSquare) / 2 + nShiftRows;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 12; ++c)
            if ((r + c) % 2 == 0)
                cv::rectangle(m, cv::Rect(nLeft + c * nSquare, nTop + r * nSquare, nSquare, nSquare), cv::Scalar(0),
                              cv::FILLED);
    // Both boards of a pair get the same blur, so the shift remains the only difference between
    // them.
    cv::GaussianBlur(m, m, cv::Size(3, 3), 0);
    return m;
}

cv::Mat Converted(const cv::Mat& mGray, int nCode)
{
    // cvtColor sizes the result itself: I420 turns 480 rows into 720 rows of one channel, which
    // Record has to undo.
    cv::Mat m;
    cv::cvtColor(mGray, m, nCode);
    return m;
}

// The label row drawn at the first corner of the left image, at its left edge.
cv::Vec3b LabelAtFirstCornerRow(QmCalibrationChecker& checker, const cv::Mat& mLeftGray)
{
    std::vector<cv::Point2f> vCorners;
    // EXPECT is used because the ASSERT macros need a function returning void. The test for empty
    // results below therefore has to prevent the indexing.
    EXPECT_TRUE(checker.findCorners(mLeftGray, vCorners));
    EXPECT_EQ(vCorners.size(), 88u);
    cv::Mat mLeft, mRight;
    EXPECT_TRUE(checker.GetLabelImages(mLeft, mRight));
    // The black pixel returned here equals neither green nor red, so the caller's comparison fails
    // as well.
    if (vCorners.empty() || mLeft.empty())
        return {};
    // A corner on the edge between two rows, such as y = 127.5, is sampled in row 128. Column 1
    // lies left of the board, on white background unless a label was drawn there.
    return mLeft.at<cv::Vec3b>(cvRound(vCorners[0].y + 0.5f), 1);
}

TEST(CalibrationChecker, RowsOfTheCornersAreComparedAgainstTheThreshold)
{
    // The channel order is blue, green, red.
    const cv::Vec3b sGreen(0, 255, 0), sRed(0, 0, 255);
    struct Case
    {
        int nWidth, nHeight, nSquare, nShift;
        double dThreshold;
        bool bMatch;
    };
    // A shift of 2 rows must fail at threshold 1.5 and pass at 2.5, which brackets the measured
    // difference from both sides.
    const Case aCases[] = {
        {640, 480, 32, 0, 0.5, true},
        {640, 480, 32, 2, 1.5, false},
        {640, 480, 32, 2, 2.5, true},
        // Line thickness 1 and text thickness 0 below 480 pixels.
        {320, 240, 16, 0, 0.5, true},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.nWidth << " shift " << c.nShift << " threshold " << c.dThreshold);
        const cv::Mat mLeft = Board(c.nWidth, c.nHeight, c.nSquare, 0);
        const cv::Mat mRight = Board(c.nWidth, c.nHeight, c.nSquare, c.nShift);
        QmCalibrationChecker checker;
        // CheckImages has to run first: it produces the label images that the next line samples.
        EXPECT_EQ(checker.CheckImages(mLeft, mRight, c.dThreshold), c.bMatch);
        EXPECT_EQ(LabelAtFirstCornerRow(checker, mLeft), c.bMatch ? sGreen : sRed);
    }
}

TEST(CalibrationChecker, BoardMissingOnOneSideOrUnusableInputs)
{
    const cv::Mat mBoard = Board(640, 480, 32, 0);
    const cv::Mat mBlank(480, 640, CV_8UC3, cv::Scalar(255, 255, 255));
    QmCalibrationChecker checker;
    cv::Mat mLeft, mRight;
    // A checker that has compared nothing yet has no label images to give.
    EXPECT_FALSE(checker.GetLabelImages(mLeft, mRight));
    EXPECT_FALSE(checker.CheckImages(mBoard, mBlank, 5.0));
    // The converted copies exist without annotations.
    ASSERT_TRUE(checker.GetLabelImages(mLeft, mRight));
    EXPECT_EQ(mLeft.type(), CV_8UC3);
    // countNonZero takes a single channel, so the three are laid out side by side first. A count
    // of 0 means that every byte is still 255 and nothing was drawn.
    EXPECT_EQ(cv::countNonZero(mRight.reshape(1) != 255), 0);

    EXPECT_FALSE(checker.CheckImages(cv::Mat(), mBoard, 5.0));
    // OpenCV cannot convert two channels nor search 16-bit pixels: false, no throw.
    EXPECT_FALSE(checker.CheckImages(cv::Mat(480, 640, CV_8UC2, cv::Scalar(0, 0)), mBoard, 5.0));
    cv::Mat m16;
    // The factor 256 spreads the grey levels over the 16-bit range, 255 becoming 65280, so the
    // board keeps its contrast and only the pixel depth differs.
    mBoard.convertTo(m16, CV_16U, 256);
    EXPECT_FALSE(checker.CheckImages(m16, m16, 5.0));
    std::vector<cv::Point2f> vOne = {{1, 1}};
    // Corner lists of unequal length must be refused, whether the right one is empty or longer.
    EXPECT_FALSE(checker.checkCorners(vOne, {}));
    EXPECT_FALSE(checker.checkCorners(vOne, {{1, 1}, {2, 2}}));
}

// A record over the matrix's pixels.
SQmKPImageData Record(cv::Mat& m, EQmKPImageType eType)
{
    // The record only borrows the pixels, so the matrix must outlive it. The size calculation
    // assumes rows stored without gaps.
    SQmKPImageData s;
    s.pData = m.data;
    s.nDataSize = static_cast<unsigned int>(m.total() * m.elemSize());
    s.nWidth = static_cast<unsigned int>(m.cols);
    // An I420 matrix holds its chroma below the luma: 720 matrix rows describe an image 720 * 2 /
    // 3 = 480 high.
    s.nHeight = static_cast<unsigned int>(eType == keImageType_YUV420 ? m.rows * 2 / 3 : m.rows);
    s.eImageType = eType;
    s.byBitDepth = 8;
    s.byChannels = static_cast<unsigned char>(m.channels());
    return s;
}

TEST(CalibrationCheckResult, EachRecordIsReadWithItsOwnType)
{
    const cv::Mat mGray = Board(640, 480, 32, 0);
    cv::Mat mBGR = Converted(mGray, cv::COLOR_GRAY2BGR), mBGRA = Converted(mGray, cv::COLOR_GRAY2BGRA);
    cv::Mat mGrayCopy = mGray.clone(), mYUV = Converted(mBGR, cv::COLOR_BGR2YUV_I420);
    cv::Mat mShifted = Board(640, 480, 32, 2);
    struct Case
    {
        const char* szName;
        cv::Mat* pLeft;
        EQmKPImageType eLeft;
        cv::Mat* pRight;
        EQmKPImageType eRight;
        double dThreshold;
        bool bMatch;
    };
    // The two RGB cases pass the very pixels that match as BGR in the first case, so the declared
    // type alone causes the refusal.
    const Case aCases[] = {
        {"BGR, BGR", &mBGR, keImageType_BGR, &mBGR, keImageType_BGR, 0.5, true},
        {"grey, BGRA", &mGrayCopy, keImageType_Gray, &mBGRA, keImageType_BGRA, 0.5, true},
        {"BGRA, grey", &mBGRA, keImageType_BGRA, &mGrayCopy, keImageType_Gray, 0.5, true},
        {"Bayer, YUV", &mGrayCopy, keImageType_BayerBG, &mYUV, keImageType_YUV420, 0.5, true},
        {"shifted 2 rows, threshold 1.5", &mGrayCopy, keImageType_Gray, &mShifted, keImageType_Gray, 1.5, false},
        {"shifted 2 rows, threshold 2.5", &mGrayCopy, keImageType_Gray, &mShifted, keImageType_Gray, 2.5, true},
        {"RGB left", &mBGR, keImageType_RGB, &mBGR, keImageType_BGR, 0.5, false},
        {"RGB right", &mBGR, keImageType_BGR, &mBGR, keImageType_RGB, 0.5, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        SQmKPImageData sLeft = Record(*c.pLeft, c.eLeft), sRight = Record(*c.pRight, c.eRight);
        EXPECT_EQ(QmCalibrationUtils::CheckCalibrationResult(&sLeft, &sRight, c.dThreshold), c.bMatch);
    }

    // Each check below spoils one thing in this pair.
    SQmKPImageData sLeft = Record(mBGR, keImageType_BGR), sRight = Record(mBGRA, keImageType_BGRA);
    EXPECT_FALSE(QmCalibrationUtils::CheckCalibrationResult(nullptr, &sRight, 5.0));
    EXPECT_FALSE(QmCalibrationUtils::CheckCalibrationResult(&sLeft, nullptr, 5.0));
    // Data one byte short of what the size needs.
    sRight.nDataSize -= 1;
    EXPECT_FALSE(QmCalibrationUtils::CheckCalibrationResult(&sLeft, &sRight, 5.0));
    // Restored so that the null data pointer is the only defect in the last check.
    sRight.nDataSize += 1;
    sLeft.pData = nullptr;
    EXPECT_FALSE(QmCalibrationUtils::CheckCalibrationResult(&sLeft, &sRight, 5.0));
}

} // namespace
