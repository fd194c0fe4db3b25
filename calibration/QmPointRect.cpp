// The image rectangle that 3D points occupy in a camera image.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "QmMatrixUtils.h"
#include "calibration/QmIntRange.h"
#include "imaging/QmOpenCVCall.h"

namespace {

// Wraps the sixteen row-major doubles without copying, then clones them, so the result owns its
// memory. The const_cast is there because the cv::Mat constructor takes a non-const pointer;
// nothing writes through it.
cv::Mat _ConvertToCvMat(const double* pMatrix)
{
    return cv::Mat(4, 4, CV_64F, const_cast<double*>(pMatrix)).clone();
}

// The top three rows of the rigid transform applied to every point.
std::vector<cv::Point3f> TransferPoints(const std::vector<cv::Point3f>& vPoints, const cv::Mat& mRT)
{
    std::vector<cv::Point3f> vMoved;
    if (vPoints.empty() || mRT.rows != 4 || mRT.cols != 4)
        return vMoved;
    vMoved.reserve(vPoints.size());
    // One pointer to row 0 reaches all the rows, r[4] being the start of row 1. That holds only
    // for a matrix stored without gaps between rows, which the clone in _ConvertToCvMat provides.
    const double* r = mRT.ptr<double>(0);
    for (const cv::Point3f& p : vPoints) {
        const double x = p.x, y = p.y, z = p.z;
        vMoved.emplace_back(static_cast<float>(r[0] * x + r[1] * y + r[2] * z + r[3]),
                            static_cast<float>(r[4] * x + r[5] * y + r[6] * z + r[7]),
                            static_cast<float>(r[8] * x + r[9] * y + r[10] * z + r[11]));
    }
    return vMoved;
}

// The shift that the offsets between the cameras cause at depth dZ.
cv::Point2f GetColorPostionSupple(float fOffsetX, float fOffsetY, double dZ, double dFocal)
{
    return {static_cast<float>(fOffsetX / dZ * dFocal), static_cast<float>(fOffsetY / dZ * dFocal)};
}

// Projects x / z and y / z with the focal length in pQ[11] and subtracts pQ[3] and pQ[7]. With
// focal 1000, pQ[3] = -640, dOffsetX = 0, x = 10 and z = 500, u is 10 / 500 * 1000 + 640 = 660.
// The disparity then shifts u alone, while the camera offsets shift both axes.
cv::Point2f GetColorPostion2d(const cv::Point3f& p, const double* pQ, float fOffsetX, float fOffsetY, double dOffsetX)
{
    const double dFocal = pQ[11];
    const double u = (p.x - dOffsetX) / p.z * dFocal - pQ[3];
    const double v = static_cast<double>(p.y / p.z) * dFocal - pQ[7];
    const double dDisparity = dFocal / pQ[14] / p.z;
    const cv::Point2f sSupple = GetColorPostionSupple(fOffsetX, fOffsetY, p.z, dFocal);
    return {static_cast<float>(u - dDisparity - sSupple.x), static_cast<float>(v - sSupple.y)};
}

// Replaces the point by the table's entry where it lands inside the table.
void _LookUp(cv::Point2f& p, const unsigned char* pTable, int nTableW, int nTableH, bool bSwapIndex)
{
    const int64_t x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    // Swapping exchanges the limits together with the index formula, so the index stays inside the
    // table. For a table 4 wide and 3 high, point (2, 1) reads entry 2 + 1 * 4 = 6 unswapped and 2
    // * 4 + 1 = 9 swapped.
    const int64_t nColumns = bSwapIndex ? nTableH : nTableW, nRows = bSwapIndex ? nTableW : nTableH;
    if (pTable == nullptr || x < 0 || y < 0 || x >= nColumns || y >= nRows)
        return;
    const int64_t nIndex = bSwapIndex ? x * nTableW + y : x + y * nTableW;
    // An entry is two 16-bit values, four bytes in all. They are copied out with memcpy because a
    // byte pointer promises no alignment for uint16_t.
    uint16_t anEntry[2];
    std::memcpy(anEntry, pTable + 4 * nIndex, sizeof(anEntry));
    p = cv::Point2f(anEntry[0], anEntry[1]);
}

} // namespace

SQmKPROIRect QmMatrixUtils::GetRectFromPoints(SQmKP3DPoint* pPoints, int nCount, double dOffsetX, double* pRT,
                                              double* pQ, float fOffsetX, float fOffsetY, unsigned char* pTable,
                                              int nTableW, int nTableH, bool bSwapIndex)
{
    SQmKPROIRect sRect;
    if (pPoints == nullptr || nCount <= 0 || pRT == nullptr || pQ == nullptr)
        return sRect;
    QmOpenCVCall([&] {
        std::vector<cv::Point3f> vPoints;
        vPoints.reserve(static_cast<size_t>(nCount));
        for (int i = 0; i < nCount; ++i)
            vPoints.emplace_back(static_cast<float>(pPoints[i].x), static_cast<float>(pPoints[i].y),
                                 static_cast<float>(pPoints[i].z));
        std::vector<cv::Point2f> vImage;
        vImage.reserve(vPoints.size());
        for (const cv::Point3f& p : TransferPoints(vPoints, _ConvertToCvMat(pRT))) {
            cv::Point2f s = GetColorPostion2d(p, pQ, fOffsetX, fOffsetY, dOffsetX);
            // This test must precede _LookUp, which casts both coordinates to int; a float outside
            // the int range has no defined conversion.
            if (!QmTruncatesToInt(s.x) || !QmTruncatesToInt(s.y))
                continue;
            _LookUp(s, pTable, nTableW, nTableH, bSwapIndex);
            vImage.push_back(s);
        }
        if (vImage.empty())
            return;
        // The smallest rotated rectangle is found first and its upright box second, so the result
        // can be larger than the plain minimum and maximum of the points.
        const cv::Rect sBox = cv::minAreaRect(vImage).boundingRect();
        // The box of points near the int limits may reach past them.
        sRect.nLeft = sBox.x;
        // Right and bottom lie one past the last pixel: x = 100 with width 50 gives 150 for
        // columns 100 to 149.
        sRect.nRight = cv::saturate_cast<int>(int64_t{sBox.x} + sBox.width);
        sRect.nTop = sBox.y;
        sRect.nBottom = cv::saturate_cast<int>(int64_t{sBox.y} + sBox.height);
    });
    return sRect;
}
