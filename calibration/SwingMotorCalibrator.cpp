#include "SwingMotorCalibrator.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <locale>
#include <new>
#include <sstream>
#include <utility>

namespace {

// A pair of points recorded at nearly the same motor angle.
struct CalibGroupData // NOLINT(readability-identifier-naming): the kit's own name
{
    float fAngle; // the pair's mean motor angle
    float fX1, fY1, fZ1;
    float fX2, fY2, fZ2;
};

// The line k·x + z = b through a pair, its angle in [0, 180) degrees and the
// angle's offset from the pair's motor angle.
struct LineFactor // NOLINT(readability-identifier-naming): the kit's own name
{
    double dK;
    double dB;
    double dLineAngle;
    double dOffset;
};

constexpr double c_dPi = 3.141592653;
constexpr float c_fPairAngleSpan = 5.0f;
constexpr float c_fMinPairSpanX = 0.1f;
constexpr double c_dMinSlopeDifference = 1e-6;
constexpr int c_nOffsetDegree = 2;

// The fit lines go to standard output in the "C" locale, whatever the
// application set, and appear whole even when stdout is redirected.
// Printing is a report only: a failure to print changes no result.
template <typename... TValues>
void _PrintLine(const TValues&... values) noexcept
{
    try {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        (stream << ... << values) << '\n';
        std::cout << stream.str() << std::flush;
    } catch (const std::exception&) {
    }
}

std::vector<CalibGroupData> GroupDataFilter(const std::vector<RecordPoint>& vPoints)
{
    // A point without an angle pairs with nothing, and NaN would break the sort's ordering.
    std::vector<RecordPoint> vSorted;
    std::copy_if(vPoints.begin(), vPoints.end(), std::back_inserter(vSorted),
                 [](const RecordPoint& p) { return !std::isnan(p.fAngle); });
    std::sort(vSorted.begin(), vSorted.end(),
              [](const RecordPoint& a, const RecordPoint& b) { return a.fAngle < b.fAngle; });
    std::vector<CalibGroupData> vPairs;
    bool bOpen = false;
    CalibGroupData sPair{};
    for (const RecordPoint& p : vSorted) {
        if (!bOpen || std::fabs(p.fAngle - sPair.fAngle) > c_fPairAngleSpan) {
            sPair = {p.fAngle, p.x, p.y, p.z, 0.0f, 0.0f, 0.0f};
            bOpen = true;
            continue;
        }
        sPair.fAngle = (sPair.fAngle + p.fAngle) * 0.5f;
        sPair.fX2 = p.x;
        sPair.fY2 = p.y;
        sPair.fZ2 = p.z;
        vPairs.push_back(sPair);
        bOpen = false;
    }
    return vPairs;
}

std::vector<LineFactor> fitLineFactor(const std::vector<CalibGroupData>& vPairs)
{
    std::vector<LineFactor> vLines;
    for (const CalibGroupData& g : vPairs) {
        if (std::fabs(g.fX1 - g.fX2) < c_fMinPairSpanX)
            continue;
        const double dK = -(static_cast<double>(g.fZ1) - g.fZ2) / (static_cast<double>(g.fX1) - g.fX2);
        const double dB = g.fZ1 + dK * g.fX1;
        const double dAtan = std::atan(dK);
        const double dLineAngle = dAtan / c_dPi * 180.0 + (dAtan < 0.0 ? 180.0 : 0.0);
        vLines.push_back({dK, dB, dLineAngle, dLineAngle - g.fAngle});
    }
    return vLines;
}

// Solves A·x = b (A row-major n x n) by elimination with partial pivoting:
// the pivot of column j is the row at or below j, the last one included,
// with the largest |A[k][j]|. A and b are overwritten.
void gauss_solve(int n, double* A, double* x, double* b)
{
    auto a = [&](int r, int c) -> double& { return A[r * n + c]; };
    for (int j = 0; j < n - 1; ++j) {
        int p = j;
        for (int k = j + 1; k < n; ++k)
            if (std::fabs(a(k, j)) > std::fabs(a(p, j)))
                p = k;
        if (p != j) {
            std::swap_ranges(&a(j, 0), &a(j, 0) + n, &a(p, 0));
            std::swap(b[j], b[p]);
        }
        for (int k = j + 1; k < n; ++k) {
            for (int l = j + 1; l < n; ++l)
                a(k, l) -= a(k, j) * a(j, l) / a(j, j);
            b[k] -= a(k, j) * b[j] / a(j, j);
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        double dSum = b[i];
        for (int j = i + 1; j < n; ++j)
            dSum -= a(i, j) * x[j];
        x[i] = dSum / a(i, i);
    }
}

// Least-squares polynomial of the degree through (x, y): coef[k] is the
// coefficient of x^k.
void polyfit(int n, const double* x, const double* y, int nDegree, double* coef)
{
    const int m = nDegree + 1;
    std::vector<double> vPowerSums(2 * nDegree + 1, 0.0), vRight(m, 0.0), vA(static_cast<size_t>(m) * m, 0.0);
    for (int i = 0; i < n; ++i) {
        double dPower = 1.0;
        for (int k = 0; k <= 2 * nDegree; ++k) {
            vPowerSums[k] += dPower;
            if (k <= nDegree)
                vRight[k] += y[i] * dPower;
            dPower *= x[i];
        }
    }
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            vA[i * m + j] = vPowerSums[i + j];
    gauss_solve(m, vA.data(), coef, vRight.data());
}

SQmCalibResult _CalibrateStartAngle(const std::vector<RecordPoint>& vPoints)
{
    SQmCalibResult sResult{};
    const std::vector<LineFactor> vLines = fitLineFactor(GroupDataFilter(vPoints));
    if (vLines.empty())
        return sResult;

    for (const LineFactor& l : vLines)
        sResult.dStartAngle += l.dOffset;
    sResult.dStartAngle /= static_cast<double>(vLines.size());

    double dSumX = 0.0, dSumZ = 0.0;
    int nCrossings = 0;
    for (size_t i = 0; i < vLines.size(); ++i) {
        for (size_t j = i + 1; j < vLines.size(); ++j) {
            const LineFactor &li = vLines[i], &lj = vLines[j];
            if (std::fabs(lj.dK - li.dK) < c_dMinSlopeDifference)
                continue;
            const double x = (lj.dB - li.dB) / (lj.dK - li.dK);
            dSumX += x;
            dSumZ += li.dB - li.dK * x;
            ++nCrossings;
        }
    }
    if (nCrossings > 0) {
        sResult.dCrossX = dSumX / nCrossings;
        sResult.dCrossZ = dSumZ / nCrossings;
    }

    std::vector<double> vX, vY;
    for (const LineFactor& l : vLines) {
        vX.push_back(l.dLineAngle - l.dOffset);
        vY.push_back(l.dOffset);
        _PrintLine("PolyFit X_", vX.back(), ", Y_", vY.back());
    }
    double adCoef[c_nOffsetDegree + 1] = {};
    polyfit(static_cast<int>(vX.size()), vX.data(), vY.data(), c_nOffsetDegree, adCoef);
    sResult.dQuadA = adCoef[2];
    sResult.dQuadB = adCoef[1];
    sResult.dQuadC = adCoef[0];
    _PrintLine("PolyFit Result: ", sResult.dQuadA, ", ", sResult.dQuadB, ", ", sResult.dQuadC);
    return sResult;
}

} // namespace

SQmCalibResult SwingMotorCalibrator::CalibrateStartAngle(const std::vector<RecordPoint>& vPoints)
{
    try {
        return _CalibrateStartAngle(vPoints);
    } catch (const std::bad_alloc&) {
        return SQmCalibResult{};
    }
}

double SwingMotorCalibrator::PredictPostion(const SQmCalibResult& sResult, double dScale, double dCentre, double,
                                            double dZ, int nAngle, bool bQuadratic)
{
    const double dAngle = nAngle;
    const double dOffset =
        bQuadratic ? sResult.dQuadA * dAngle * dAngle + sResult.dQuadB * dAngle + sResult.dQuadC : sResult.dStartAngle;
    _PrintLine("PolyFit start_angle: ", dOffset);
    const double dX = sResult.dCrossX - (dZ - sResult.dCrossZ) / std::tan((dAngle + dOffset) / 180.0 * c_dPi);
    return dCentre + dX / dZ * dScale;
}
