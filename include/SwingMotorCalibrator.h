#pragma once

#include <vector>

#include "QmExport.h"
#include "SQmCalibResult.h"

// One laser point recorded at a motor angle (degrees).
struct RecordPoint // NOLINT(readability-identifier-naming): the kit's own name
{
    int nAttr1;
    int nAttr2;
    float x;
    float y;
    float z;
    float fAngle;
};

// Calibrates a swinging laser from points recorded at known motor angles and
// predicts where the laser line lies for a motor angle.
class QM_API SwingMotorCalibrator
{
public:
    SwingMotorCalibrator() = delete;

    // Pairs points whose motor angles lie within 5 degrees of each other (in
    // ascending angle order; a point left without a partner, or without an
    // angle (NaN), is dropped), fits
    // the line k·x + z = b in the x-z plane through each pair (pairs less than
    // 0.1 apart in x are skipped), and averages the lines' offsets (line angle
    // minus motor angle) and their crossings. The quadratic fits the offsets
    // over the motor angles; fewer than three distinct angles leave it
    // infinite or NaN. Prints one "PolyFit X_..., Y_..." line per line and the
    // "PolyFit Result: " line on standard output. No line: six zeros and
    // nothing printed.
    static SQmCalibResult CalibrateStartAngle(const std::vector<RecordPoint>& vPoints);
    // The image column of the laser line at depth dZ for the motor angle:
    // dCentre + X / dZ · dScale, with the laser's x at that depth from the
    // crossing point and the start angle (or the quadratic offset with
    // bQuadratic). Prints "PolyFit start_angle: " and the offset. dC has no effect.
    static double PredictPostion(const SQmCalibResult& sResult, double dScale, double dCentre, double dC, double dZ,
                                 int nAngle, bool bQuadratic);
};
