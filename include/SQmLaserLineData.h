#pragma once

#include <cstddef>
#include <type_traits>

// One scan line: the points measured along the laser line at one moment.
// The layout of the arrays is the EQmResultDataType of the file attachment or
// processing run the line travels through. The record never owns its arrays.
// Arrays of lines are laid out back to back, so the layout is binary interface.
// Value-initialise it (SQmLaserLineData sLine{}) to start from null arrays.
struct SQmLaserLineData
{
    unsigned char* p3DPoint; // nPointCount point records, or null
    // nPointCount records, SQmKP2DPosition for layout 0 and SQmKP2DLRPoint
    // otherwise, or null when the line carries no image positions
    unsigned char* p2DPoint;
    int nPointCount;
    double dAttr1;
    double dAttr2;
    unsigned long long nAttr3;
    unsigned long long nTimeStamp;
    unsigned int nAttr4;
    float fSwingAngle; // for scanners on a swinging motor
    unsigned char byReserved[8];
};

static_assert(std::is_trivial_v<SQmLaserLineData> && std::is_standard_layout_v<SQmLaserLineData>);
static_assert(sizeof(SQmLaserLineData) == 72);
static_assert(offsetof(SQmLaserLineData, p3DPoint) == 0 && offsetof(SQmLaserLineData, p2DPoint) == 8);
static_assert(offsetof(SQmLaserLineData, nPointCount) == 16 && offsetof(SQmLaserLineData, dAttr1) == 24);
static_assert(offsetof(SQmLaserLineData, dAttr2) == 32 && offsetof(SQmLaserLineData, nAttr3) == 40);
static_assert(offsetof(SQmLaserLineData, nTimeStamp) == 48 && offsetof(SQmLaserLineData, nAttr4) == 56);
static_assert(offsetof(SQmLaserLineData, fSwingAngle) == 60 && offsetof(SQmLaserLineData, byReserved) == 64);
