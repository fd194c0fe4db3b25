/*
 * Derives blur, brightness and colour balance figures from picture records. The record is wrapped
 * in a cv::Mat and OpenCV then runs inside QmOpenCVCall; if either step fails, numeric results are
 * 0 and yes-or-no results false. Nothing is kept between calls.
 */
#include "QmImageCheckUtils.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "QmImageEnhance.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmPixelMatrix.h"

namespace {

// The means of channels 0, 1 and 2 (0 for a channel the image lacks).
bool _ChannelMeans(SQmKPImageData* pData, cv::Scalar& sMean)
{
    cv::Mat mImage;
    return _KPImage2Mat(pData, mImage) == 0 && QmOpenCVCall([&] { sMean = cv::mean(mImage); });
}

} // namespace

// The result is the standard deviation of the Laplacian: sharp edges spread its values, so a lower
// figure means a blurrier picture.
double QmImageCheckUtils::BlurnessCalculate(SQmKPImageData* pData)
{
    cv::Mat mImage;
    if (_KPImage2Mat(pData, mImage) != 0)
        return 0.0;
    double dBlur = 0.0;
    QmOpenCVCall([&] {
        cv::Mat mGrey = mImage;
        if (mImage.channels() != 1)
            cv::cvtColor(mImage, mGrey, cv::COLOR_BGR2GRAY);
        cv::Mat mLaplacian;
        cv::Laplacian(mGrey, mLaplacian, CV_32F, 1, 1, 0);
        cv::Scalar sMean, sDeviation;
        cv::meanStdDev(mLaplacian, sMean, sDeviation);
        dBlur = sDeviation[0];
    });
    return dBlur;
}

double QmImageCheckUtils::EVCalculate(SQmKPImageData* pData)
{
    cv::Scalar sMean;
    return _ChannelMeans(pData, sMean) ? (sMean[0] + sMean[1] + sMean[2]) / 3.0 : 0.0;
}

double QmImageCheckUtils::AWBCalculate(SQmKPImageData* pData)
{
    return EVCalculate(pData);
}

// The comparison is strict: means of 100, 110 and 120 spread by 20, which passes a threshold of 21
// but not one of 20.
bool QmImageCheckUtils::AWBCheck(SQmKPImageData* pData, int nThreshold)
{
    cv::Scalar sMean;
    if (!_ChannelMeans(pData, sMean))
        return false;
    const double dSpread = std::max({sMean[0], sMean[1], sMean[2]}) - std::min({sMean[0], sMean[1], sMean[2]});
    return dSpread < static_cast<double>(nThreshold);
}

bool QmImageCheckUtils::CCMCheck(SQmKPImageData* pA, SQmKPImageData* pB)
{
    cv::Scalar sA, sB;
    return _ChannelMeans(pA, sA) && _ChannelMeans(pB, sB) && sA[0] < sB[0] && sA[1] > sB[1] && sA[2] < sB[2];
}

// fMean is written only on success, so the caller's old value survives a failure.
bool QmImageCheckUtils::CalcImageMean(SQmKPImageData& sData, float& fMean)
{
    cv::Mat mImage;
    float fResult = 0.0f;
    if (_KPImage2Mat(&sData, mImage) != 0 || !QmOpenCVCall([&] { fResult = calcImageMean(mImage); }))
        return false;
    fMean = fResult;
    return true;
}
