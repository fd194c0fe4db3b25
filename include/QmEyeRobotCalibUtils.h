#pragma once

#include "QmExport.h"
#include "SQmKPPoint.h"

// Hand-eye calibration: the 4x4 affine transform (16 doubles, row-major) that
// takes camera points to robot points, and its application.
class QM_API QmEyeRobotCalibUtils
{
public:
    QmEyeRobotCalibUtils() = delete;

    // Least-squares transform from nCount point pairs, 4 to 64 of them.
    // keErrInvalidParam with pTransform untouched for a count outside that
    // range, a null pointer, or camera points that do not determine an affine
    // transform (all on one plane or line).
    static int QmCameraToHandCalib_Process(int nCount, SQmKP3DPoint* pCamera, SQmKP3DPoint* pRobot, double* pTransform);
    // out = the top three rows of the transform applied to (x, y, z, 1).
    // keErrInvalidParam for a null pointer; a count of 0 or less converts nothing.
    static int CoordinateConversion_Camera2Hand(int nCount, SQmKP3DPoint* pIn, SQmKP3DPoint* pOut, double* pTransform);
};
