#pragma once

#include "QmExport.h"
#include "SQmKP3DPosePointF.h"
#include "SQmKPPoint.h"
#include "SQmKPPointRecords.h"
#include "SQmKPROIRect.h"
#include "SQmKPRange.h"
#include "SQmVideoResolution.h"

class IQmMapData;
class IQmSurface;
class IQmSurfacePool;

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
    static constexpr double s_dPositiveMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Reads the 4x4 double matrix of node "MatrixQ" of an OpenCV storage file
    // (any format OpenCV reads) into 16 doubles. False, with pQ untouched, when
    // the file does not open or parse, or the node is not a double matrix of
    // at least 4 x 4 (only its top-left 4 x 4 is read).
    static bool LoadQMatrix(const char* szPath, double* pQ);
    // Writes 16 doubles as an OpenCV XML storage file with node "MatrixQ";
    // whole numbers as "3.", other values as "1.500000e+00". False when the
    // file cannot be opened or written completely.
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
    // |fAngle| is above 45, else -B, A, C; then the nearest proper rotation.
    static void GetMatrixFromNormal3D(const SQmKP3DPosePointF& sPose, float fAngle, double (*pMatrix)[4]);
    // ---- end of matrix files and conversions ----

    // ---- Laser plane, ellipse and rectangles ----
    static void ComputeLaserPlane(SQmKP3DPosition* pPoints, int nCount, double* pPlane);
    static void ComputeLaserPlane(double* pNormal, double* pPlane, double dDistance, double dScale, double dOffsetX,
                                  double dOffsetY);
    static SQmKPRangeD Calc3DYValFromROI(const SQmKPROIRect& sFirst, const SQmKPROIRect& sSecond, double* pQ);
    static bool CalcEllipseLimitPoint(SQmKP3DPoint* pPoints, int nCount, SQmKP2DPointD* pExtremes);
    static SQmKPROIRect GetRectFromPoints(SQmKP3DPoint* pPoints, int nCount, double dOffsetX, double* pRT, double* pQ,
                                          float fOffsetX, float fOffsetY, unsigned char* pTable, int nTableW,
                                          int nTableH, bool bSwapIndex);
    // ---- end of laser plane, ellipse and rectangles ----

    // ---- Fit maps and image remap ----
    static void MapImageRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& sRoiA,
                            const SQmKPROIRect& sRoi, IQmMapData* pMap, IQmSurfacePool* pPool, IQmSurface** ppOut);
    static void ReMapImageRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& sRoiA,
                              const SQmKPROIRect& sRoi, IQmMapData* pMap, IQmSurfacePool* pPool, IQmSurface** ppOut);
    static bool CreateFitMapData(unsigned char* pPoints, unsigned int nSize, const SQmVideoResolution& sResolution,
                                 unsigned char* pOut, unsigned int nOutSize);
    // ---- end of fit maps and image remap ----
};
