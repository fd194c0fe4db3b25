#pragma once

#include <cstddef>
#include <type_traits>

#include "SQmKPPoint.h"

// The 2D companions of the point records: where each point was seen in the
// left and right camera images. Stored byte for byte by the binary
// laser-line file, so sizes and offsets are part of that format.

// Companion of layouts 1 to 6.
struct SQmKP2DLRPoint
{
    SQmKP2DPoint sLeftPoint;
    SQmKP2DPoint sRightPoint;
};

// Companion of layout 0: the positions with the point's index in its line.
struct SQmKP2DPosition
{
    int nPointIdx;
    SQmKP2DLRPoint sLRPoint;
};

static_assert(std::is_trivial_v<SQmKP2DLRPoint> && std::is_standard_layout_v<SQmKP2DLRPoint>);
static_assert(sizeof(SQmKP2DLRPoint) == 16);
static_assert(offsetof(SQmKP2DLRPoint, sLeftPoint) == 0 && offsetof(SQmKP2DLRPoint, sRightPoint) == 8);

static_assert(std::is_trivial_v<SQmKP2DPosition> && std::is_standard_layout_v<SQmKP2DPosition>);
static_assert(sizeof(SQmKP2DPosition) == 20);
static_assert(offsetof(SQmKP2DPosition, nPointIdx) == 0 && offsetof(SQmKP2DPosition, sLRPoint) == 4);
