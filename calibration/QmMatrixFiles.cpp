#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <opencv2/core.hpp>

#include "QmMatrixUtils.h"
#include "imaging/QmOpenCVCall.h"

namespace {

constexpr int c_nQSize = 4;
constexpr int c_nRTRows = 3;
constexpr int c_nRTCols = 4;
// A value closer than this to a whole number is written as that whole number.
constexpr double c_dWholeTolerance = 1e-6;
// Room for the longest value: every digit of the largest double, sign and point.
constexpr size_t c_nValueTextSize = 320;

// Copies the top-left nRows x nCols of node szNode's matrix to pOut (row-major,
// nCols to a row). Anything but a double matrix of at least that size, and any
// file that OpenCV cannot parse, leaves pOut untouched.
bool _ReadMatrixNode(const char* szPath, const char* szNode, int nRows, int nCols, double* pOut)
{
    if (szPath == nullptr || pOut == nullptr)
        return false;
    double aValues[c_nQSize * c_nQSize];
    bool bRead = false;
    QmOpenCVCall([&] {
        cv::FileStorage sStorage(szPath, cv::FileStorage::READ);
        if (!sStorage.isOpened())
            return;
        cv::Mat mMatrix;
        sStorage[szNode] >> mMatrix;
        if (mMatrix.type() != CV_64FC1 || mMatrix.rows < nRows || mMatrix.cols < nCols)
            return;
        for (int i = 0; i < nRows; ++i)
            for (int j = 0; j < nCols; ++j)
                aValues[i * nCols + j] = mMatrix.at<double>(i, j);
        bRead = true;
    });
    if (bRead)
        std::memcpy(pOut, aValues, sizeof(double) * nRows * nCols);
    return bRead;
}

// One value of the data line, in the "C" locale: a whole number as "3.", any
// other value as "1.500000e+00", and the non-finite values in the spelling
// OpenCV's reader takes (it refuses "inf" and "nan").
char* _FormatValue(char* pFirst, char* pLast, double dValue)
{
    const char* szSpecial = nullptr;
    if (std::isnan(dValue))
        szSpecial = ".Nan";
    else if (std::isinf(dValue))
        szSpecial = dValue > 0 ? ".Inf" : "-.Inf";
    if (szSpecial != nullptr) {
        return std::copy_n(szSpecial, std::strlen(szSpecial), pFirst);
    }
    double dWhole = 0.0;
    const double dFraction = std::modf(dValue, &dWhole);
    // A tiny non-zero value has a tiny fraction too, but written without
    // decimals it would turn into 0.
    const bool bTiny = dValue != 0.0 && std::fabs(dValue) < c_dWholeTolerance;
    if (std::fabs(dFraction) < c_dWholeTolerance && !bTiny) {
        char* pEnd = std::to_chars(pFirst, pLast - 1, dValue, std::chars_format::fixed, 0).ptr;
        *pEnd = '.';
        return pEnd + 1;
    }
    return std::to_chars(pFirst, pLast, dValue, std::chars_format::scientific, 6).ptr;
}

std::string _QMatrixText(const double* pQ)
{
    std::string strText = "<?xml version=\"1.0\"?>\n"
                          "<opencv_storage>\n"
                          "<MatrixQ type_id=\"opencv-matrix\">\n"
                          "<rows>4</rows>\n"
                          "<cols>4</cols>\n"
                          "<dt>d</dt>\n"
                          "<data>\n";
    char szValue[c_nValueTextSize];
    for (int i = 0; i < c_nQSize * c_nQSize; ++i) {
        if (i > 0)
            strText += ' ';
        strText.append(szValue, _FormatValue(szValue, szValue + sizeof(szValue), pQ[i]));
    }
    strText += "</data>\n</MatrixQ>\n</opencv_storage>\n";
    return strText;
}

} // namespace

bool QmMatrixUtils::LoadQMatrix(const char* szPath, double* pQ)
{
    return _ReadMatrixNode(szPath, "MatrixQ", c_nQSize, c_nQSize, pQ);
}

bool QmMatrixUtils::LoadMultiEyeMatrix(const char* szPath, double (*pRT)[4])
{
    return _ReadMatrixNode(szPath, "MatrixRT", c_nRTRows, c_nRTCols, pRT == nullptr ? nullptr : pRT[0]);
}

bool QmMatrixUtils::SaveQMatrix(const char* szPath, double* pQ)
{
    if (szPath == nullptr || pQ == nullptr)
        return false;
    std::string strText;
    try {
        strText = _QMatrixText(pQ);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::FILE* pFile = std::fopen(szPath, "w");
    if (pFile == nullptr)
        return false;
    const bool bWritten =
        std::fwrite(strText.data(), 1, strText.size(), pFile) == strText.size() && std::fflush(pFile) == 0;
    return std::fclose(pFile) == 0 && bWritten;
}
