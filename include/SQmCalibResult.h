#pragma once

#include <type_traits>

// The swing-motor calibration: the laser angle departs from the motor angle by
// a constant start-angle offset, or by dQuadA·angle² + dQuadB·angle + dQuadC
// (degrees); the swept planes cross at (dCrossX, dCrossZ) in the x-z plane.
struct SQmCalibResult
{
    double dStartAngle;
    double dCrossX;
    double dCrossZ;
    double dQuadA;
    double dQuadB;
    double dQuadC;
};

static_assert(std::is_trivial_v<SQmCalibResult> && sizeof(SQmCalibResult) == 48);
