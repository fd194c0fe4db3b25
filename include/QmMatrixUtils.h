#pragma once

#include "IQmMapData.h"
#include "IQmSurface.h"
#include "IQmSurfacePool.h"
#include "QmExport.h"
#include "SQmKP3DPosePointF.h"
#include "SQmKPPoint.h"
#include "SQmKPPointRecords.h"
#include "SQmKPROIRect.h"
#include "SQmKPRange.h"
#include "SQmVideoResolution.h"

// Stereo geometry arithmetic of the calibration code. Matrices are plain
// arrays of doubles in row-major order: 16 for a 4x4 matrix, 12 for a 3x4
// [R | t] matrix (element (i, j) at 4i + j in both). Q is the 4x4
// reprojection matrix in the layout of OpenCV's stereo rectification.
class QM_API QmMatrixUtils
{
public:
    QmMatrixUtils() = delete;

    // ---- Matrix files and conversions ----
    // The 4x4 identity.
    static const double s_dPositiveMatrix[16];

    // Reads the 4x4 double matrix of node "MatrixQ" of an OpenCV storage file
    // (any format OpenCV reads) into 16 doubles. False, with pQ untouched, when
    // the file does not open or parse, or the node is not a double matrix of
    // at least 4 x 4 (only its top-left 4 x 4 is read).
    static bool LoadQMatrix(const char* szPath, double* pQ);
    // Writes 16 doubles as an OpenCV XML storage file with node "MatrixQ":
    // values within 1e-6 of a whole number as that number ("3."), except
    // non-zero values below 1e-6, which keep their value; the others as
    // "1.500000e+00". False when the file cannot be opened or written completely.
    static bool SaveQMatrix(const char* szPath, double* pQ);
    // Reads rows 0 to 2, columns 0 to 3 of the double matrix of node
    // "MatrixRT". False, with pRT untouched, as for LoadQMatrix, and when the
    // matrix is smaller than 3 x 4.
    static bool LoadMultiEyeMatrix(const char* szPath, double (*pRT)[4]);
    // [R^T | -R^T t] over the row 0 0 0 1 for a 4x4 rigid transform [R | t]
    // (its bottom row is not read). pInverse may be pRT itself.
    static void GetInverseRT(double* pRT, double* pInverse);
    // Whether the 16 doubles are the identity bit for bit (-0.0 is not 0).
    static bool IsPositiveMatrix(const double* pMatrix);
    static void GetPositiveMatrix(double* pMatrix);
    // Three angles of a rotation vector (axis times angle) in degrees and
    // three offsets to a 3x4 [R | t] matrix; always 0.
    static int GetMatrixFromAxisAngleAndOffset(double* pAngles, double* pOffset, double* pMatrix);
    // A 3x4 [R | t] matrix to the angles of its rotation vector in degrees and
    // its offsets; always 0. The degrees use the constant 3.1415926 for pi, so
    // a round trip through both conversions drifts by about 1.7e-8 relative.
    static int GetAxisAngleAndOffsetFromMatrix(double* pMatrix, double* pAngles, double* pOffset);
    // A 4x4 rotation (no translation) from the pose's axes: rows A, -B, C when
    // |fAngle| is above 45, else -B, A, C, with the third row negated when
    // those rows are left-handed; then the nearest rotation to them. The
    // result is always a rotation, never a mirror.
    static void GetMatrixFromNormal3D(const SQmKP3DPosePointF& sPose, float fAngle, double (*pMatrix)[4]);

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
