#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include <opencv2/core.hpp>

#include "QmMatrixUtils.h"
#include "SQmKPPoint.h"

namespace {

constexpr int c_nCoefficients = 8; // a degree-7 polynomial
constexpr uint32_t c_nMissing = 0xFFFFFFFFu;
constexpr float c_fMissing = -1.0f;
constexpr unsigned int c_nRecordSize = sizeof(SQmKP2DPoint);
constexpr unsigned int c_nRowPackageSize = sizeof(float) * 2 * c_nCoefficients;

using TCoefficients = std::array<double, c_nCoefficients>;

// dst[j * nCount + i] = src[i * n + j]: nCount runs of n records become n runs
// of nCount.
void _RotateMap(const SQmKP2DPoint* pSrc, SQmKP2DPoint* pDst, unsigned int nCount, unsigned int n)
{
    for (size_t i = 0; i < nCount; ++i)
        for (size_t j = 0; j < n; ++j)
            pDst[j * nCount + i] = pSrc[i * n + j];
}

// (AᵀA)⁻¹·Aᵀ for the rows (1, x, x², ..., x⁷) of the abscissas, the inverse
// by LU. Formed before it meets the values, so rows that share it get the
// same coefficients as if each formed it itself.
cv::Mat _PseudoInverse(const double* pX, int n)
{
    cv::Mat mA(n, c_nCoefficients, CV_64FC1);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < c_nCoefficients; ++k)
            mA.at<double>(i, k) = std::pow(pX[i], static_cast<double>(k));
    const cv::Mat mAt = mA.t();
    return cv::Mat((mAt * mA).inv(cv::DECOMP_LU) * mAt);
}

TCoefficients _Apply(const cv::Mat& mPseudoInverse, const double* pY, int n)
{
    const cv::Mat mY(n, 1, CV_64FC1, const_cast<double*>(pY));
    const cv::Mat mC = mPseudoInverse * mY;
    TCoefficients aC;
    for (int k = 0; k < c_nCoefficients; ++k)
        aC[k] = mC.at<double>(k);
    return aC;
}

// The least-squares polynomial through (x_i, y_i); coefficient k belongs to x^k.
TCoefficients FittingByPoints(const double* pX, const double* pY, int n)
{
    return _Apply(_PseudoInverse(pX, n), pY, n);
}

// Per row of mValues (CV_32FC1), the 8 coefficients over the column index, in
// an 8-column matrix of the same type. Missing values (marked in mMissing)
// are left out when at least 8 others remain; otherwise the row takes them as
// -1 like complete rows, which share one pseudo-inverse.
cv::Mat GetFittingMap(const cv::Mat& mValues, const cv::Mat& mMissing)
{
    const int nWidth = mValues.cols;
    std::vector<double> vColumns(nWidth);
    for (int j = 0; j < nWidth; ++j)
        vColumns[j] = j;
    const cv::Mat mShared = _PseudoInverse(vColumns.data(), nWidth);

    cv::Mat mFit(mValues.rows, c_nCoefficients, mValues.type());
    std::vector<double> vX(nWidth), vY(nWidth);
    for (int r = 0; r < mValues.rows; ++r) {
        const float* pValues = mValues.ptr<float>(r);
        const uchar* pMissing = mMissing.ptr<uchar>(r);
        int nValid = 0;
        for (int j = 0; j < nWidth; ++j) {
            if (pMissing[j] == 0) {
                vX[nValid] = j;
                vY[nValid] = pValues[j];
                ++nValid;
            }
        }
        TCoefficients aC;
        if (nValid == nWidth || nValid < c_nCoefficients) {
            for (int j = 0; j < nWidth; ++j)
                vY[j] = pValues[j];
            aC = _Apply(mShared, vY.data(), nWidth);
        } else {
            aC = FittingByPoints(vX.data(), vY.data(), nValid);
        }
        for (int k = 0; k < c_nCoefficients; ++k)
            mFit.at<float>(r, k) = static_cast<float>(aC[k]);
    }
    return mFit;
}

float _Decode(uint32_t nValue)
{
    return nValue == c_nMissing ? c_fMissing : static_cast<float>(nValue) / 1024.0f;
}

} // namespace

bool QmMatrixUtils::CreateFitMapData(unsigned char* pPoints, unsigned int nSize, const SQmVideoResolution& sResolution,
                                     unsigned char* pOut, unsigned int nOutSize)
{
    const unsigned int nWidth = sResolution.nWidth;
    const unsigned int nHeight = sResolution.nHeight;
    const unsigned long long nRecords = static_cast<unsigned long long>(nWidth) * nHeight;
    if (pPoints == nullptr || nRecords * c_nRecordSize != nSize)
        return false;
    try {
        // The caller's map is left in row order.
        std::vector<SQmKP2DPoint> vColumnOrder(static_cast<size_t>(nRecords));
        std::vector<SQmKP2DPoint> vRowOrder(static_cast<size_t>(nRecords));
        if (nSize > 0) {
            std::memcpy(vColumnOrder.data(), pPoints, nSize);
            _RotateMap(vColumnOrder.data(), vRowOrder.data(), nWidth, nHeight);
            std::memcpy(pPoints, vRowOrder.data(), nSize);
        }

        // Fewer than 8 columns leave the fit undetermined.
        if (nWidth < c_nCoefficients || pOut == nullptr ||
            static_cast<unsigned long long>(nHeight) * c_nRowPackageSize != nOutSize)
            return false;

        const int nRows = static_cast<int>(nHeight);
        const int nCols = static_cast<int>(nWidth);
        cv::Mat mX(nRows, nCols, CV_32FC1), mY(nRows, nCols, CV_32FC1);
        cv::Mat mXMissing(nRows, nCols, CV_8UC1), mYMissing(nRows, nCols, CV_8UC1);
        for (int r = 0; r < nRows; ++r) {
            for (int c = 0; c < nCols; ++c) {
                const SQmKP2DPoint& sRecord = vRowOrder[static_cast<size_t>(r) * nCols + c];
                const auto nX = static_cast<uint32_t>(sRecord.x);
                const auto nY = static_cast<uint32_t>(sRecord.y);
                mX.at<float>(r, c) = _Decode(nX);
                mY.at<float>(r, c) = _Decode(nY);
                mXMissing.at<uchar>(r, c) = nX == c_nMissing;
                mYMissing.at<uchar>(r, c) = nY == c_nMissing;
            }
        }
        const cv::Mat mXFit = GetFittingMap(mX, mXMissing);
        const cv::Mat mYFit = GetFittingMap(mY, mYMissing);
        std::vector<unsigned char> vPackage(nOutSize);
        for (int r = 0; r < nRows; ++r) {
            unsigned char* pRow = vPackage.data() + static_cast<size_t>(r) * c_nRowPackageSize;
            std::memcpy(pRow, mXFit.ptr(r), c_nCoefficients * sizeof(float));
            std::memcpy(pRow + c_nCoefficients * sizeof(float), mYFit.ptr(r), c_nCoefficients * sizeof(float));
        }
        if (nOutSize > 0)
            std::memcpy(pOut, vPackage.data(), nOutSize);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
