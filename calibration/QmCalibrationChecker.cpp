/*
 * Checks a stereo pair by finding the same chessboard in both images and comparing the row of each
 * corner with that of its partner of the same index. CheckImages makes a grey copy for the search
 * and a colour copy for drawing, runs findCorners on each side and passes both lists to
 * checkCorners, which judges the pairs and draws the outcome. The drawn copies stay in the object,
 * so GetLabelImages has something to return only after CheckImages has run.
 */
#include "QmCalibrationChecker.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "QmText.h"
#include "imaging/QmOpenCVCall.h"

namespace {

// OpenCV counts inner corners, where four squares meet, so the board has 12 x 9 squares and yields
// 88 corners.
constexpr int c_nBoardColumns = 11;
constexpr int c_nBoardRows = 8;
constexpr int c_nSubPixIterations = 60;
constexpr double c_dSubPixEpsilon = 0.01;
constexpr int c_nCornerRadius = 3;
constexpr int c_nCornerThickness = 3;
// Label line and text sizes grow with the image width.
constexpr int c_nTextThicknessWidth = 480;
constexpr int c_nLineThicknessWidth = 640;
constexpr double c_dFontScaleWidth = 640.0;

// The label images are BGR, so this is green and the next one red.
const cv::Scalar c_sMatchColour(0, 255, 0);
const cv::Scalar c_sMismatchColour(0, 0, 255);

bool checkRectify(cv::Point2f sLeft, cv::Point2f sRight, float fThreshold)
{
    // The comparison is strict: rows 100.25 and 100.75 differ by 0.5, which fails a threshold of
    // 0.5 and passes one of 0.6. A threshold of 0 or less matches nothing, and neither does a NaN.
    return fThreshold > std::fabs(sLeft.y - sRight.y);
}

cv::Point _Pixel(cv::Point2f s)
{
    return {cvRound(s.x), cvRound(s.y)};
}

// The label image (8-bit BGR) and the grey image the board is searched in.
void _Prepare(const cv::Mat& mInput, cv::Mat& mLabel, cv::Mat& mGray)
{
    switch (mInput.channels()) {
    case 3:
        // A deep copy, since checkCorners draws into the label and a plain assignment would share
        // its pixels with the caller's image.
        mLabel = mInput.clone();
        cv::cvtColor(mInput, mGray, cv::COLOR_BGR2GRAY);
        break;
    case 4:
        cv::cvtColor(mInput, mLabel, cv::COLOR_BGRA2BGR);
        cv::cvtColor(mInput, mGray, cv::COLOR_BGRA2GRAY);
        break;
    default:
        mGray = mInput.clone();
        cv::cvtColor(mInput, mLabel, cv::COLOR_GRAY2BGR);
        break;
    }
}

} // namespace

QmCalibrationChecker::QmCalibrationChecker() : m_sBoardSize(c_nBoardColumns, c_nBoardRows) {}

QmCalibrationChecker::~QmCalibrationChecker() = default;

bool QmCalibrationChecker::CheckImages(const cv::Mat& mLeft, const cv::Mat& mRight, double dThreshold)
{
    if (mLeft.empty() || mRight.empty())
        return false;
    bool bMatch = false;
    QmOpenCVCall([&] {
        cv::Mat mLeftGray, mRightGray;
        _Prepare(mLeft, m_mLeftLabel, mLeftGray);
        _Prepare(mRight, m_mRightLabel, mRightGray);
        // A side without a board keeps an empty list, which checkCorners refuses.
        std::vector<cv::Point2f> vLeft, vRight;
        findCorners(mLeftGray, vLeft);
        findCorners(mRightGray, vRight);
        // checkCorners takes its threshold from this member, so it has to be set before the call.
        m_dThreshold = dThreshold;
        bMatch = checkCorners(vLeft, vRight);
    });
    return bMatch;
}

bool QmCalibrationChecker::GetLabelImages(cv::Mat& mLeft, cv::Mat& mRight)
{
    if (m_mLeftLabel.empty() || m_mRightLabel.empty())
        return false;
    // Both clones are made before either output is touched, so a failure leaves mLeft and mRight
    // as they were. Being clones, they also do not change when a later check draws new labels.
    cv::Mat mLeftCopy, mRightCopy;
    if (!QmOpenCVCall([&] {
            mLeftCopy = m_mLeftLabel.clone();
            mRightCopy = m_mRightLabel.clone();
        }))
        return false;
    mLeft = mLeftCopy;
    mRight = mRightCopy;
    return true;
}

bool QmCalibrationChecker::findCorners(const cv::Mat& mGray, std::vector<cv::Point2f>& vCorners)
{
    bool bFound = false;
    QmOpenCVCall([&] {
        // OpenCV may leave some corners in the list even when it does not find the whole board.
        // Collecting them in vFound keeps such a partial list out of vCorners, whose emptiness
        // tells checkCorners that there is no board.
        std::vector<cv::Point2f> vFound;
        if (!cv::findChessboardCorners(mGray, m_sBoardSize, vFound,
                                       cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_FAST_CHECK))
            return;
        cv::cornerSubPix(
            mGray, vFound, m_sBoardSize, cv::Size(-1, -1),
            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, c_nSubPixIterations, c_dSubPixEpsilon));
        vCorners = std::move(vFound);
        bFound = true;
    });
    return bFound;
}

bool QmCalibrationChecker::checkCorners(const std::vector<cv::Point2f>& vLeft, const std::vector<cv::Point2f>& vRight)
{
    if (vLeft.empty() || vRight.empty())
        return false;
    // Lists of different length already fail here, but the pairs they have in common are still
    // compared and drawn.
    bool bMatch = vLeft.size() == vRight.size();
    const bool bDrawn = QmOpenCVCall([&] {
        const int nWidth = m_mLeftLabel.cols;
        // Integer division gives whole steps: a width of 1920 gives text thickness 4, line
        // thickness 3 and font scale 3.0, while 600 gives a line thickness of 0, raised to 1.
        const int nTextThickness = nWidth / c_nTextThicknessWidth;
        // cv::line refuses a thickness of 0.
        const int nLineThickness = std::max(1, nWidth / c_nLineThicknessWidth);
        const double dFontScale = nWidth / c_dFontScaleWidth;
        const float fThreshold = static_cast<float>(m_dThreshold);
        for (size_t i = 0; i < std::min(vLeft.size(), vRight.size()); ++i) {
            const cv::Point2f sLeft = vLeft[i], sRight = vRight[i];
            const bool bRowMatch = checkRectify(sLeft, sRight, fThreshold);
            // The loop goes on after a mismatch, so that the label images show each pair in its
            // own colour.
            bMatch = bMatch && bRowMatch;
            const cv::Scalar& sColour = bRowMatch ? c_sMatchColour : c_sMismatchColour;
            cv::circle(m_mLeftLabel, _Pixel(sLeft), c_nCornerRadius, sColour, c_nCornerThickness, cv::LINE_8);
            cv::circle(m_mRightLabel, _Pixel(sRight), c_nCornerRadius, sColour, c_nCornerThickness, cv::LINE_8);
            // Both rows are drawn at the left corner's height, so a mismatch shows on the right.
            const int nRow = cvRound(sLeft.y + 0.5f);
            cv::line(m_mLeftLabel, {0, nRow}, {nWidth - 1, nRow}, sColour, nLineThickness, cv::LINE_8);
            cv::line(m_mRightLabel, {0, nRow}, {m_mRightLabel.cols - 1, nRow}, sColour, nLineThickness, cv::LINE_8);
            char szText[64];
            // The text gives the distance between the rows without its sign, and it is drawn in
            // the left image only.
            _qmsprintf(szText, sizeof(szText), "%.3f Pixels", std::fabs(sLeft.y - sRight.y));
            cv::putText(m_mLeftLabel, szText, _Pixel(sLeft), cv::FONT_HERSHEY_PLAIN, dFontScale, sColour,
                        nTextThickness, cv::LINE_8);
        }
    });
    // A failure while drawing also gives false, because the loop may have stopped before it
    // compared the remaining corners.
    return bDrawn && bMatch;
}
