#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "QmExport.h"

// Checks a rectified stereo pair on a chessboard of 11 x 8 inner corners:
// each corner must lie on the same image row in both images, within a
// threshold in pixels. Keeps an 8-bit BGR copy of each input with the
// corners, their rows and their row differences drawn on it (green where the
// rows match, red where they do not). One thread at a time; no call throws.
class QM_API QmCalibrationChecker
{
public:
    QmCalibrationChecker();
    ~QmCalibrationChecker();

    // Inputs of 1, 3 (B, G, R) or 4 (B, G, R, A) 8-bit channels. false for an
    // empty input, a board missing from either image, a row that differs by
    // the threshold or more, or an input OpenCV cannot convert or search.
    bool CheckImages(const cv::Mat& mLeft, const cv::Mat& mRight, double dThreshold);
    // Deep copies of the label images; false while either is empty.
    bool GetLabelImages(cv::Mat& mLeft, cv::Mat& mRight);

    // Finds the board's corners to sub-pixel accuracy in an 8-bit grey image;
    // vCorners is replaced only when the board is found.
    bool findCorners(const cv::Mat& mGray, std::vector<cv::Point2f>& vCorners);
    // Compares the rows of corner pairs, index by index, against the threshold
    // of the last CheckImages and annotates the label images. false for an
    // empty list, lists of different length (pairs up to the shorter are
    // drawn) or a mismatching pair.
    bool checkCorners(const std::vector<cv::Point2f>& vLeft, const std::vector<cv::Point2f>& vRight);

private:
    double m_dThreshold = 0.0;
    cv::Size m_sBoardSize;
    cv::Mat m_mLeftLabel;
    cv::Mat m_mRightLabel;
};
