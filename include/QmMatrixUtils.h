#pragma once

#include "IQmMapData.h"
#include "IQmSurface.h"
#include "IQmSurfacePool.h"
#include "QmExport.h"
#include "SQmKPPoint.h"
#include "SQmKPPointRecords.h"
#include "SQmKPROIRect.h"
#include "SQmKPRange.h"
#include "SQmVideoResolution.h"

// Matrix arithmetic of the calibration code. Matrices are plain arrays of
// doubles in row-major order (16 for 4x4); Q is the reprojection matrix in
// the layout of OpenCV's stereo rectification.
class QM_API QmMatrixUtils
{
public:
    QmMatrixUtils() = delete;

    // ---- Laser plane, ellipse and rectangles ----
    // Least-squares plane z = a·x + b·y + c through at least 10 points:
    // pPlane receives {a, b, c, mean residual, residual norm}, the residual of
    // a point being the plane's z there minus the point's z. Fewer points, a
    // null pointer or a failed fit leave pPlane untouched.
    static void ComputeLaserPlane(SQmKP3DPosition* pPoints, int nCount, double* pPlane);
    // The plane p·X + q·Y + r·Z = dDistance of pNormal = (p, q, r), rewritten
    // as z = a·x + b·y + c for X = x + dOffsetX, Y = y + dOffsetY and
    // z = dScale·Z: pPlane receives {a, b, c}. Nothing for a null pointer.
    static void ComputeLaserPlane(double* pNormal, double* pPlane, double dDistance, double dScale, double dOffsetX,
                                  double dOffsetY);
    // The y range that the rows of sFirst cover at the disparity
    // sSecond.nRight - sFirst.nLeft, reprojected through Q as OpenCV does:
    // y = (row + Q[7]) / (Q[14]·disparity + Q[15]). {smaller, larger}, or
    // {0, 0} when the divisor is 0 or a value is not finite (or Q is null).
    static SQmKPRangeD Calc3DYValFromROI(const SQmKPROIRect& sFirst, const SQmKPROIRect& sSecond, double* pQ);
    // Fits an ellipse to the points (x and y truncated to int; points outside
    // the int range or not finite are dropped) and writes its leftmost,
    // topmost, rightmost and bottommost points into pExtremes[0..3]. false for
    // fewer than 5 usable points, null pointers or a degenerate fit.
    static bool CalcEllipseLimitPoint(SQmKP3DPoint* pPoints, int nCount, SQmKP2DPointD* pExtremes);
    // The image rectangle the points occupy in a camera: each point moved by
    // the top three rows of pRT, projected through pQ (focal length Q[11],
    // shifted by dOffsetX before and by fOffsetX, fOffsetY behind the
    // projection), and, where it lands inside the nTableW x nTableH table of
    // 16-bit x, y pairs (indexed x·nTableW + y with bSwapIndex, y·nTableW + x
    // without), replaced by the table's entry. Projections that are not
    // finite or lie outside the int range are dropped. {left, right, top,
    // bottom} of the bounding box of the points' minimum-area rectangle;
    // {0, 0, 0, 0} with no point or a null matrix.
    static SQmKPROIRect GetRectFromPoints(SQmKP3DPoint* pPoints, int nCount, double dOffsetX, double* pRT, double* pQ,
                                          float fOffsetX, float fOffsetY, unsigned char* pTable, int nTableW,
                                          int nTableH, bool bSwapIndex);

    // ---- Image remap through camera remap planes, and fit maps ----
    // The planes are the map's pair for bySelector (non-zero: the first
    // table's). Surfaces are read as 8-bit images of their format's channel
    // count (1, 3 or 4), rows of width x channels bytes. sRoiA is not read.
    // Neither operation touches *ppOut unless it hands out a surface.

    // A new surface from pIPool of sRoi's size and origin (sRoi.nLeft,
    // sRoi.nTop), each pixel bilinearly sampled from pSource at the position
    // the planes give at the same place of the ROI window (0 outside the
    // source). Nothing when sRoi is not inside the planes.
    static void MapImageRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& sRoiA,
                            const SQmKPROIRect& sRoi, IQmMapData* pIMap, IQmSurfacePool* pIPool, IQmSurface** ppOut);
    // The reverse: pSource, of sRoi's size, is scattered into a new surface of
    // that size, each pixel to the floor of the position the planes give (grey
    // and three-channel images only; other formats scatter nothing), and every
    // 0 left is replaced by the 5 x 5 median of its neighbourhood.
    static void ReMapImageRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& sRoiA,
                              const SQmKPROIRect& sRoi, IQmMapData* pIMap, IQmSurfacePool* pIPool, IQmSurface** ppOut);
    // Condenses a point map into one pair of degree-7 polynomials per row.
    // pPoints holds width x height records of two 32-bit fixed-point values
    // (x, y, 10 fraction bits; all bits set: missing), column after column; it
    // is left rewritten in row order. pOut receives per row the 8 float
    // coefficients of x and then of y over the column index (c0 + c1 j + ...).
    // Missing values are left out of a row's fit, unless fewer than 8 remain:
    // the row is then fitted over every column with -1 for the missing ones.
    // False, writing nothing to pOut, unless nSize is width x height x 8,
    // nOutSize is height x 64 and the map has at least 8 columns.
    static bool CreateFitMapData(unsigned char* pPoints, unsigned int nSize, const SQmVideoResolution& sResolution,
                                 unsigned char* pOut, unsigned int nOutSize);
};
