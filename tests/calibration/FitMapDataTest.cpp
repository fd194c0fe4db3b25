/*
 * Tests a call that turns a point map of fixed-point x and y words from column order into row
 * order, in place, and fits one degree-7 polynomial in the column index to the x values and one to
 * the y values of each row. PointMap builds the input and Package receives the coefficients and
 * evaluates them. The tests compare those values with the generating formula or with an
 * independent SVD fit. Since the call rewrites its input, a map is built afresh for each call, and
 * its row-order reads make sense only afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "QmMatrixUtils.h"

namespace {

constexpr uint32_t c_nMissing = 0xFFFFFFFFu;
// One row of output: 8 x coefficients followed by 8 y coefficients, each a 4-byte float.
constexpr unsigned int c_nRowBytes = 64;

// A width x height point map, stored column after column as the operation
// takes it; the values are fixed-point words (1/1024) or c_nMissing.
struct PointMap
{
    using TWord = std::function<uint32_t(int nRow, int nCol)>;

    PointMap(unsigned int nWidth, unsigned int nHeight, const TWord& fnX, const TWord& fnY)
        : sResolution{nWidth, nHeight}, vWords(2 * nWidth * nHeight)
    {
        for (unsigned int c = 0; c < nWidth; ++c)
            for (unsigned int r = 0; r < nHeight; ++r) {
                // Columns are nHeight records apart and a record is two words, x then y. In an 8 x
                // 2 map, row 1 of column 3 is record 3 * 2 + 1 = 7, held in words 14 and 15.
                vWords[2 * (c * nHeight + r)] = fnX(r, c);
                vWords[2 * (c * nHeight + r) + 1] = fnY(r, c);
            }
    }
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(vWords.data()); }
    unsigned int Size() const { return static_cast<unsigned int>(vWords.size() * sizeof(uint32_t)); }
    // The x word of (row, col) if the map were stored row after row.
    uint32_t RowOrderX(unsigned int r, unsigned int c) const { return vWords[2 * (r * sResolution.nWidth + c)]; }

    SQmVideoResolution sResolution;
    std::vector<uint32_t> vWords;
};

struct Package
{
    // The fill value is exactly representable as a float, so a test can compare with == to see
    // that nothing was written.
    explicit Package(unsigned int nRows) : vFloats(nRows * 16, 1234.5f) {}
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(vFloats.data()); }
    unsigned int Size() const { return static_cast<unsigned int>(vFloats.size() * sizeof(float)); }
    // The fitted x (bY false) or y polynomial of a row at column j.
    double Value(unsigned int nRow, bool bY, double j) const
    {
        // Horner's scheme from the highest power down; the coefficients are stored lowest power
        // first.
        double dSum = 0.0;
        for (int k = 7; k >= 0; --k)
            dSum = dSum * j + vFloats[nRow * 16 + (bY ? 8 : 0) + k];
        return dSum;
    }
    // The sum of the terms' magnitudes: what the float coefficients' rounding scales with.
    double Magnitude(unsigned int nRow, bool bY, double j) const
    {
        // Large terms of opposite sign can cancel in Value, leaving a small sum with the rounding
        // error of the large terms. At column 11 the top coefficient is multiplied by 11^7 =
        // 19487171, so a tolerance based on the sum alone would be too tight.
        double dSum = 0.0;
        for (int k = 0; k < 8; ++k)
            dSum += std::fabs(vFloats[nRow * 16 + (bY ? 8 : 0) + k] * std::pow(j, k));
        return dSum;
    }
    float Coefficient(unsigned int nRow, bool bY, int k) const { return vFloats[nRow * 16 + (bY ? 8 : 0) + k]; }

    std::vector<float> vFloats;
};

uint32_t Fixed(double dValue)
{
    // Rounds to the nearest 1/1024, so 2.5 becomes 2560. The values must not be negative, as the
    // result is unsigned.
    return static_cast<uint32_t>(std::lround(dValue * 1024.0));
}

// The least-squares polynomial through (j, y_j) over the columns in vColumns,
// solved by SVD, at column j.
double Reference(const std::vector<int>& vColumns, const std::vector<double>& vValues, double j)
{
    cv::Mat mA(static_cast<int>(vColumns.size()), 8, CV_64FC1);
    cv::Mat mY(static_cast<int>(vColumns.size()), 1, CV_64FC1);
    for (size_t i = 0; i < vColumns.size(); ++i) {
        // Row i of the matrix holds the powers 0 to 7 of its column index, so the unknowns come
        // out lowest power first.
        for (int k = 0; k < 8; ++k)
            mA.at<double>(static_cast<int>(i), k) = std::pow(vColumns[i], k);
        mY.at<double>(static_cast<int>(i)) = vValues[i];
    }
    cv::Mat mC;
    // There may be more columns than the 8 unknowns; SVD then gives the least-squares solution,
    // whereas the default LU method needs a square matrix.
    cv::solve(mA, mY, mC, cv::DECOMP_SVD);
    double dSum = 0.0;
    for (int k = 7; k >= 0; --k)
        dSum = dSum * j + mC.at<double>(k);
    return dSum;
}

} // namespace

TEST(FitMapData, PackageSizeDecidesAndTheInputIsLeftInRowOrder)
{
    // Each x word names its own position, for example 1003 for row 1, column 3, so a misplaced
    // record shows up.
    const auto fnX = [](int r, int c) { return static_cast<uint32_t>(1000 * r + c); };
    const auto fnY = [](int, int) { return 5u; };
    PointMap sExpected(8, 2, fnX, fnY);
    // Two rows need 2 * 64 = 128 bytes, so 127 is the largest size that must fail.
    for (unsigned int nOutSize : {128u, 127u}) {
        SCOPED_TRACE(nOutSize);
        PointMap sMap(8, 2, fnX, fnY);
        Package sOut(2);
        EXPECT_EQ(QmMatrixUtils::CreateFitMapData(sMap.Bytes(), sMap.Size(), sMap.sResolution, sOut.Bytes(), nOutSize),
                  nOutSize == 128u);
        // Checked for both sizes: the map is reordered even when the call then fails because the
        // package size is wrong.
        for (unsigned int r = 0; r < 2; ++r)
            for (unsigned int c = 0; c < 8; ++c)
                EXPECT_EQ(sMap.vWords[2 * (r * 8 + c)], 1000 * r + c);
        if (nOutSize != 128u) {
            EXPECT_EQ(sOut.vFloats[0], 1234.5f);
        }
    }
}

TEST(FitMapData, RefusedArgumentsWriteNothing)
{
    const auto fnX = [](int r, int c) { return static_cast<uint32_t>(1000 * r + c); };
    struct SCase
    {
        const char* szWhat;
        unsigned int nWidth;
        int nSizeDelta;
        bool bNullOut;
        // Whether the map is expected in row order although the call fails. A wrong input size
        // must leave it as it was.
        bool bRewritten;
    } const c_aCases[] = {
        {"seven columns", 7, 0, false, true},
        {"input one byte short", 8, -1, false, false},
        {"input one byte long", 8, 1, false, false},
        {"null output", 8, 0, true, true},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.szWhat);
        PointMap sMap(sCase.nWidth, 2, fnX, fnX);
        Package sOut(2);
        // The sum is unsigned, so a delta of -1 wraps round to one byte less: 128 becomes 127.
        EXPECT_FALSE(QmMatrixUtils::CreateFitMapData(sMap.Bytes(), sMap.Size() + sCase.nSizeDelta, sMap.sResolution,
                                                     sCase.bNullOut ? nullptr : sOut.Bytes(), 2 * c_nRowBytes));
        EXPECT_EQ(sOut.vFloats[0], 1234.5f);
        // Before the reordering this word is the x of row 1, column 0, which is 1000; afterwards
        // it is 1.
        EXPECT_EQ(sMap.vWords[2] == 1u, sCase.bRewritten); // x of record (0, 1) in row order
    }
    Package sOut(2);
    EXPECT_FALSE(QmMatrixUtils::CreateFitMapData(nullptr, 128, {8, 2}, sOut.Bytes(), 128));
}

// A row on a degree-7 polynomial is reproduced by its 8 coefficients.
TEST(FitMapData, PolynomialRowsAreReproduced)
{
    // Dividing by 1024 makes each fixed-point word a whole number, j^7 + 3j^2 + 5 (145 at j = 2),
    // so the input carries no rounding error.
    const auto fnPoly = [](double j) { return (std::pow(j, 7) + 3.0 * j * j + 5.0) / 1024.0; };
    PointMap sMap(
        10, 2, [&](int, int c) { return Fixed(fnPoly(c)); }, [](int r, int c) { return Fixed(2.0 * c + 1.0 + r); });
    Package sOut(2);
    ASSERT_TRUE(
        QmMatrixUtils::CreateFitMapData(sMap.Bytes(), sMap.Size(), sMap.sResolution, sOut.Bytes(), sOut.Size()));
    for (unsigned int r = 0; r < 2; ++r) {
        for (int j = 0; j < 10; ++j) {
            SCOPED_TRACE(::testing::Message() << r << ", " << j);
            EXPECT_NEAR(sOut.Value(r, false, j), fnPoly(j), 1e-5 * fnPoly(9));
            EXPECT_NEAR(sOut.Value(r, true, j), 2.0 * j + 1.0 + r, 1e-3);
        }
    }
    EXPECT_NEAR(sOut.Coefficient(0, false, 7), 1.0 / 1024.0, 1e-9);
}

// Missing values are left out when 8 or more remain; with fewer, the row is
// fitted over every column with -1 in their place.
TEST(FitMapData, MissingValuesAndTheirFits)
{
    const unsigned int c_nWidth = 12;
    const auto fnValue = [](int r, int c) { return 40.0 + 10.0 * std::sin(0.7 * c + r); };
    // Row 0: columns 3 and 7 missing; row 1: only 5 valid; row 2: none valid.
    const auto fnMissing = [](int r, int c) {
        // Row 0 keeps 10 of its 12 columns, enough for a fit of its own. Row 1 keeps only the six
        // odd ones, fewer than the 8 coefficients.
        return (r == 0 && (c == 3 || c == 7)) || (r == 1 && c % 2 == 0) || r == 2;
    };
    // Only x words are marked missing, so y is fitted over all the columns in each row.
    PointMap sMap(
        c_nWidth, 3, [&](int r, int c) { return fnMissing(r, c) ? c_nMissing : Fixed(fnValue(r, c)); },
        [&](int r, int c) { return Fixed(fnValue(r, c)); });
    Package sOut(3);
    ASSERT_TRUE(
        QmMatrixUtils::CreateFitMapData(sMap.Bytes(), sMap.Size(), sMap.sResolution, sOut.Bytes(), sOut.Size()));

    for (unsigned int r = 0; r < 3; ++r) {
        std::vector<int> vValid, vAll;
        std::vector<double> vValidValues, vAllValues, vYValues;
        for (int c = 0; c < static_cast<int>(c_nWidth); ++c) {
            // Reads the map in row order, which is valid only because the call above has already
            // rearranged it.
            const double dValue = sMap.RowOrderX(r, c) == c_nMissing ? -1.0 : sMap.RowOrderX(r, c) / 1024.0;
            vAll.push_back(c);
            vAllValues.push_back(dValue);
            vYValues.push_back(static_cast<float>(Fixed(fnValue(r, c)) / 1024.0));
            if (!fnMissing(r, c)) {
                vValid.push_back(c);
                vValidValues.push_back(dValue);
            }
        }
        const bool bOwnFit = vValid.size() >= 8;
        // Covers the missing columns too, where the fit has to agree with the reference without
        // having seen a value.
        for (int j = 0; j < static_cast<int>(c_nWidth); ++j) {
            SCOPED_TRACE(::testing::Message() << r << ", " << j);
            const double dExpected = bOwnFit ? Reference(vValid, vValidValues, j) : Reference(vAll, vAllValues, j);
            EXPECT_NEAR(sOut.Value(r, false, j), dExpected, 1e-6 * sOut.Magnitude(r, false, j) + 1e-4);
            EXPECT_NEAR(sOut.Value(r, true, j), Reference(vAll, vYValues, j), 1e-6 * sOut.Magnitude(r, true, j) + 1e-4);
        }
    }
    // A row without any value: the constant -1.
    EXPECT_NEAR(sOut.Coefficient(2, false, 0), -1.0f, 1e-4);
    // All x values of row 2 count as -1, so nothing but the constant term may remain.
    for (int k = 1; k < 8; ++k)
        EXPECT_NEAR(sOut.Coefficient(2, false, k), 0.0f, 1e-4) << k;
}
