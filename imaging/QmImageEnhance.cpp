/*
 * Corrects colour, removes noise, sharpens and adjusts brightness on OpenCV pictures, with no
 * state kept between calls. The functions are independent steps except for two that combine
 * others: imageCorrection balances the two halves of a picture separately through imageAWB, and
 * applyISPBeautify chains denoising, sharpening and brightness in that order. Colour pictures are
 * taken in blue, green, red order. Where imageAWB or softColorCorrection does not support the
 * input, it returns the same cv::Mat, which shares its pixels with the caller's.
 */
#include "QmImageEnhance.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <array>

namespace {

constexpr double c_dAWBDimming = 0.95;
constexpr int c_nNlmTemplateWindow = 7;
constexpr int c_nNlmSearchWindow = 21;
constexpr int c_nBeautifyDiameter = 9;
constexpr double c_dUnsharpSigma = 3.0;

// Rows give the new red, green and blue from the old red, green and blue.
constexpr double c_dCCM[3][3] = {
    {1.490422329647394, -0.3787080159255629, -0.1117143137218311},
    {-0.1455857969117811, 1.108377714710626, 0.03720808220115526},
    {-0.04841083212173824, -0.2588076772717069, 1.307218509393445},
};

// Above 255 gives 255, negative gives 0, the rest is truncated.
unsigned char _CCMByte(double dValue)
{
    if (dValue > 255.0)
        return 255;
    return dValue < 0.0 ? 0 : static_cast<unsigned char>(dValue);
}

} // namespace

// Without bAutomatic, pGains must point to three gains in the channel order of the picture; a null
// pointer raises a cv::Exception, though only for three-channel input.
cv::Mat imageAWB(const cv::Mat& image, bool bAutomatic, float* pGains)
{
    if (image.channels() != 3)
        return image;
    if (!bAutomatic && pGains == nullptr)
        CV_Error(cv::Error::StsNullPtr, "imageAWB: no gains");
    // Working in float keeps fractions and values above 255 until the final conversion, which
    // rounds and saturates.
    cv::Mat mFloat;
    image.convertTo(mFloat, CV_32FC3, 1, 0);
    std::array<cv::Mat, 3> aChannels;
    cv::split(mFloat, aChannels.data());
    float fGain[3] = {1.0f, 1.0f, 1.0f};
    if (bAutomatic) {
        // Grey world: every channel is brought to the mean of the three.
        const cv::Scalar sMean = cv::mean(mFloat);
        const float fMean[3] = {static_cast<float>(sMean[0]), static_cast<float>(sMean[1]),
                                static_cast<float>(sMean[2])};
        const float fAverage = (fMean[0] + fMean[1] + fMean[2]) / 3.0f;
        for (int i = 0; i < 3; ++i)
            fGain[i] = fAverage / fMean[i];
    } else {
        for (int i = 0; i < 3; ++i)
            fGain[i] = pGains[i];
    }
    // Gains count relative to green, so the common average cancels out. Means of 80, 120 and 100
    // give factors of 1.425, 0.95 and 1.14, and all three channels end at a mean of 114, which is
    // 95 percent of the green one.
    aChannels[0] *= static_cast<double>(fGain[0]) * c_dAWBDimming / static_cast<double>(fGain[1]);
    aChannels[1] *= c_dAWBDimming;
    aChannels[2] *= static_cast<double>(fGain[2]) * c_dAWBDimming / static_cast<double>(fGain[1]);
    cv::Mat mMerged;
    cv::merge(aChannels.data(), aChannels.size(), mMerged);
    cv::Mat mResult;
    mMerged.convertTo(mResult, CV_8UC3);
    return mResult;
}

// Channel counts other than 1 and 3 give a fixed 128, whatever the pixels hold.
float calcImageMean(const cv::Mat& image)
{
    const cv::Scalar sMean = cv::mean(image);
    switch (image.channels()) {
    case 1:
        return static_cast<float>(sMean[0]);
    case 3:
        return static_cast<float>((sMean[0] + sMean[1] + sMean[2]) / 3.0);
    default:
        return 128.0f;
    }
}

// The coefficients of a matrix row add up to 1, so greys stay grey apart from truncation. A pure
// red of 200 gives about 298, -29 and -10, stored as 255, 0 and 0.
cv::Mat softColorCorrection(const cv::Mat& image)
{
    if (image.type() != CV_8UC3)
        return image;
    cv::Mat mResult(image.size(), CV_8UC3);
    for (int y = 0; y < image.rows; ++y) {
        const cv::Vec3b* pIn = image.ptr<cv::Vec3b>(y);
        cv::Vec3b* pOut = mResult.ptr<cv::Vec3b>(y);
        for (int x = 0; x < image.cols; ++x) {
            const double dBlue = pIn[x][0], dGreen = pIn[x][1], dRed = pIn[x][2];
            unsigned char byNew[3]; // red, green, blue
            for (int nRow = 0; nRow < 3; ++nRow)
                byNew[nRow] = _CCMByte(c_dCCM[nRow][0] * dRed + c_dCCM[nRow][1] * dGreen + c_dCCM[nRow][2] * dBlue);
            pOut[x] = cv::Vec3b(byNew[2], byNew[1], byNew[0]);
        }
    }
    return mResult;
}

// Width 5 splits into 2 columns on the left and 3 on the right. The right part has channels 0 and
// 2 swapped before balancing and keeps that order in the result, so pGains applies to the swapped
// channels there. In automatic mode the two parts get their own gains.
cv::Mat imageCorrection(const cv::Mat& image, bool bAutomatic, float* pGains)
{
    const int nHalf = image.cols / 2;
    const cv::Mat mRightPart = image(cv::Range::all(), cv::Range(nHalf, image.cols));
    cv::Mat mRight(mRightPart.size(), CV_8UC3);
    const int nPairs[] = {0, 2, 2, 0, 1, 1};
    cv::mixChannels(&mRightPart, 1, &mRight, 1, nPairs, 3);
    cv::Mat mRightResult = imageAWB(mRight, bAutomatic, pGains);
    // A picture one column wide has no left half to join.
    if (nHalf == 0)
        return mRightResult;
    const cv::Mat mLeftResult = imageAWB(image(cv::Range::all(), cv::Range(0, nHalf)), bAutomatic, pGains);
    cv::Mat mResult;
    cv::hconcat(mLeftResult, mRightResult, mResult);
    return mResult;
}

cv::Mat nonLocalMeansDenoise(const cv::Mat& image, int nLevel)
{
    // The level counts tenths of the filter strength: 30 gives 3.0, for brightness and colour
    // alike.
    const float fStrength = static_cast<float>(nLevel) / 10.0f;
    cv::Mat mResult;
    cv::fastNlMeansDenoisingColored(image, mResult, fStrength, fStrength, c_nNlmTemplateWindow, c_nNlmSearchWindow);
    return mResult;
}

cv::Mat bilateralFilterDenoise(const cv::Mat& image, int nDiameter, double dSigma)
{
    cv::Mat mResult;
    cv::bilateralFilter(image, mResult, nDiameter, dSigma, dSigma);
    return mResult;
}

// OpenCV accepts only an odd aperture greater than 1.
cv::Mat medianFilterDenoise(const cv::Mat& image, int nAperture)
{
    cv::Mat mResult;
    cv::medianBlur(image, mResult, nAperture);
    return mResult;
}

cv::Mat unsharpMaskSharpening(const cv::Mat& image, double dAmount)
{
    cv::Mat mBlur, mDetail, mResult;
    // A size of (0, 0) makes OpenCV derive the kernel from sigma.
    cv::GaussianBlur(image, mBlur, cv::Size(0, 0), c_dUnsharpSigma, 0);
    cv::subtract(image, mBlur, mDetail); // saturating: 8-bit detail keeps only brightening edges
    // With amount 0.5, a pixel of 120 over a blur of 100 becomes 130, while one of 80 over 100 has
    // detail 0 and stays 80.
    cv::addWeighted(image, 1.0, mDetail, dAmount, 0.0, mResult);
    return mResult;
}

cv::Mat laplacianSharpening(const cv::Mat& image, double dK)
{
    cv::Mat mLaplacian, mDouble, mResult;
    cv::Laplacian(image, mLaplacian, CV_64F, 1, 1, 0);
    image.convertTo(mDouble, CV_64F);
    // The Laplacian is negative on a bright spot, so subtracting it sharpens: 100 among neighbours
    // of 90 gives -40, and dK 0.5 yields 120. Doubles preserve the sign until the result is
    // saturated.
    cv::Mat mSharpened = mDouble - dK * mLaplacian;
    mSharpened.convertTo(mResult, image.type());
    return mResult;
}

cv::Mat customKernelSharpening(const cv::Mat& image)
{
    // The weights add up to 1 (9 - 8), so flat areas keep their brightness.
    const cv::Mat mKernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1);
    cv::Mat mResult;
    cv::filter2D(image, mResult, image.depth(), mKernel, cv::Point(-1, -1), 0);
    return mResult;
}

cv::Mat adjustBrightnessContrast(const cv::Mat& image, int nBrightness, double dContrast)
{
    cv::Mat mResult;
    // Contrast scales first, then brightness is added: 100 at contrast 1.2 and brightness 10 gives
    // 130. The -1 keeps the pixel type.
    image.convertTo(mResult, -1, dContrast, nBrightness);
    return mResult;
}

cv::Mat applyISPBeautify(const cv::Mat& image, AlgorithmParams sParams)
{
    cv::Mat mResult = image.clone();
    // Noise goes first, since sharpening would amplify it. denoiseLevel is in tenths for non-local
    // means but serves directly as sigma for the bilateral filter, so one value acts differently
    // in the two.
    mResult = sParams.useNonLocalMeans
                  ? nonLocalMeansDenoise(mResult, sParams.denoiseLevel)
                  : bilateralFilterDenoise(mResult, c_nBeautifyDiameter, static_cast<double>(sParams.denoiseLevel));
    if (sParams.sharpenPercent > 0)
        mResult = unsharpMaskSharpening(mResult, sParams.sharpenPercent / 100.0);
    return adjustBrightnessContrast(mResult, sParams.brightness, static_cast<double>(sParams.contrast));
}
