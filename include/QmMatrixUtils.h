#pragma once

#include "QmExport.h"
#include "SQmKP3DPosePointF.h"

// Stereo geometry arithmetic of the calibration code. Matrices are plain
// arrays of doubles in row-major order: 16 for a 4x4 matrix, 12 for a 3x4
// [R | t] matrix (element (i, j) at 4i + j in both). Q is the 4x4
// reprojection matrix in the layout of OpenCV's stereo rectification.
class QM_API QmMatrixUtils
{
public:
    QmMatrixUtils() = delete;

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
};
