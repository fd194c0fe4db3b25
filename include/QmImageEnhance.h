#pragma once

#include <opencv2/core/mat.hpp>

#include "AlgorithmParams.h"
#include "QmExport.h"

// The image-enhancement operations over OpenCV matrices. Each returns a new
// image and leaves its input alone; colour operations take the channels in
// memory order as blue, green, red. Errors that OpenCV detects, and a null
// gain pointer where gains are read, are raised as cv::Exception.

// White balance of 3-channel images (others come back as they are): grey-world
// gains when bAutomatic, else pGains[0..2]; gains are normalised to the middle
// channel and every channel is dimmed by 0.95. 8-bit result.
QM_API cv::Mat imageAWB(const cv::Mat& image, bool bAutomatic, float* pGains);
// Mean level: of the one channel, of the three channels, or 128 otherwise.
QM_API float calcImageMean(const cv::Mat& image);
// The fixed colour-correction matrix on 8-bit 3-channel images; any other
// image comes back as it is.
QM_API cv::Mat softColorCorrection(const cv::Mat& image);
// For 8-bit 3-channel pictures made of a left and a right half (the right one
// column wider for odd widths): the right half's blue and red exchanged, then
// each half white-balanced by itself.
QM_API cv::Mat imageCorrection(const cv::Mat& image, bool bAutomatic, float* pGains);
// Colour non-local means, strength nLevel / 10, windows 7 and 21.
QM_API cv::Mat nonLocalMeansDenoise(const cv::Mat& image, int nLevel);
QM_API cv::Mat bilateralFilterDenoise(const cv::Mat& image, int nDiameter, double dSigma);
QM_API cv::Mat medianFilterDenoise(const cv::Mat& image, int nAperture);
// image + dAmount * (image - Gaussian blur of sigma 3), saturating in the image's depth.
QM_API cv::Mat unsharpMaskSharpening(const cv::Mat& image, double dAmount);
// image - dK * Laplacian (aperture 1), computed in double.
QM_API cv::Mat laplacianSharpening(const cv::Mat& image, double dK);
// The 3 x 3 kernel with 9 at the centre and -1 around it.
QM_API cv::Mat customKernelSharpening(const cv::Mat& image);
// Every sample times dContrast plus nBrightness, saturated.
QM_API cv::Mat adjustBrightnessContrast(const cv::Mat& image, int nBrightness, double dContrast);
// Denoise (always), sharpen (when sharpenPercent > 0), then brightness and contrast.
QM_API cv::Mat applyISPBeautify(const cv::Mat& image, AlgorithmParams sParams);
