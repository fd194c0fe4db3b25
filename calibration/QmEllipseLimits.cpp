// The extreme points of an ellipse fitted to points.

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "QmMatrixUtils.h"
#include "calibration/QmIntRange.h"
#include "imaging/QmOpenCVCall.h"

namespace {

// Centre (cx, cy) and the centred conic A·u² + B·u·v + C·v² + F = 0.
struct qm2D_ellipsePara // NOLINT(readability-identifier-naming): the kit's own name
{
    double cx, cy, A, B, C, F;
};

constexpr int c_nMinEllipsePoints = 5;
constexpr double c_dPi = 3.1415926;
// Rounding may leave a square's argument slightly below 0 at a tangent.
constexpr double c_dSqrtTolerance = -0.1;

qm2D_ellipsePara qm2D_GetEllipsePara(const cv::RotatedRect& sBox)
{
    const double dTheta = sBox.angle * c_dPi / 180.0;
    const double s = std::sin(dTheta), c = std::cos(dTheta);
    const double a = sBox.size.width / 2.0, b = sBox.size.height / 2.0;
    const double a2 = a * a, b2 = b * b;
    return {sBox.center.x,           sBox.center.y, a2 * s * s + b2 * c * c, -2.0 * (a2 - b2) * s * c,
            a2 * c * c + b2 * s * s, -a2 * b2};
}

// sqrt of v, values from the tolerance up to 0 counting as 0; false below it.
bool _TolerantSqrt(double v, double& dRoot)
{
    if (v < c_dSqrtTolerance)
        return false;
    dRoot = v < 0.0 ? 0.0 : std::sqrt(v);
    return true;
}

// [0] leftmost, [1] topmost, [2] rightmost, [3] bottommost.
bool qm2D_computeEllipseRectBox(const qm2D_ellipsePara& e, SQmKP2DPointD* pExtremes)
{
    if (e.F == 0.0)
        return false;
    if (e.B == 0.0) {
        if (-e.F / e.A < 0.0 || -e.F / e.C < 0.0)
            return false;
        const double rx = std::sqrt(-e.F / e.A), ry = std::sqrt(-e.F / e.C);
        pExtremes[0] = {e.cx - rx, e.cy};
        pExtremes[1] = {e.cx, e.cy - ry};
        pExtremes[2] = {e.cx + rx, e.cy};
        pExtremes[3] = {e.cx, e.cy + ry};
        return true;
    }
    const double t = -e.B * e.B * e.F;
    double dx = 0.0, ey = 0.0;
    if (!_TolerantSqrt(t / (4.0 * e.A * e.A * e.C - e.A * e.B * e.B), dx) ||
        !_TolerantSqrt(t / (4.0 * e.A * e.C * e.C - e.B * e.B * e.C), ey))
        return false;
    // The points of vertical tangents give the top and the bottom, those of
    // horizontal tangents the left and the right.
    const double dy = -2.0 * e.A * dx / e.B;
    const SQmKP2DPointD sV1{e.cx + dx, e.cy + dy}, sV2{e.cx - dx, e.cy - dy};
    const bool bV1Top = sV1.y < sV2.y;
    pExtremes[1] = bV1Top ? sV1 : sV2;
    pExtremes[3] = bV1Top ? sV2 : sV1;
    const double ex = -2.0 * e.C * ey / e.B;
    const SQmKP2DPointD sH1{e.cx + ex, e.cy + ey}, sH2{e.cx - ex, e.cy - ey};
    const bool bH1Left = sH1.x < sH2.x;
    pExtremes[0] = bH1Left ? sH1 : sH2;
    pExtremes[2] = bH1Left ? sH2 : sH1;
    return true;
}

} // namespace

bool QmMatrixUtils::CalcEllipseLimitPoint(SQmKP3DPoint* pPoints, int nCount, SQmKP2DPointD* pExtremes)
{
    if (pPoints == nullptr || pExtremes == nullptr || nCount < c_nMinEllipsePoints)
        return false;
    bool bFound = false;
    QmOpenCVCall([&] {
        std::vector<cv::Point> vPoints;
        vPoints.reserve(static_cast<size_t>(nCount));
        for (int i = 0; i < nCount; ++i) {
            if (QmTruncatesToInt(pPoints[i].x) && QmTruncatesToInt(pPoints[i].y))
                vPoints.emplace_back(static_cast<int>(pPoints[i].x), static_cast<int>(pPoints[i].y));
        }
        if (vPoints.size() < static_cast<size_t>(c_nMinEllipsePoints))
            return;
        SQmKP2DPointD asExtremes[4];
        bFound = qm2D_computeEllipseRectBox(qm2D_GetEllipsePara(cv::fitEllipse(vPoints)), asExtremes);
        if (bFound)
            std::copy(asExtremes, asExtremes + 4, pExtremes);
    });
    return bFound;
}
