#pragma once

// The kit's record of one measured laser point, as far as the swing-motor
// calibration reads it. The record has further fields between the carried
// values and the coordinates that this library never reads; only the fields
// below are declared, so records from the kit's device library must be
// converted into this shape, not cast.
struct SQmKPPosition
{
    int nValue = 0; // not read here
    int nAttr1 = 0; // carried along unchanged
    int nAttr2 = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
