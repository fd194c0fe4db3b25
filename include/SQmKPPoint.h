#pragma once

#include <cstddef>
#include <type_traits>

// Integer pixel position in a camera image (also the origin of a surface
// inside its full camera frame).
struct SQmKP2DPoint
{
    int x;
    int y;
};

// Sub-pixel image positions and plane points.
struct SQmKP2DPointF
{
    float x;
    float y;
};

struct SQmKP2DPointD
{
    double x;
    double y;
};

// A point in space, in double precision.
struct SQmKP3DPoint
{
    double x;
    double y;
    double z;
};

// Both records are stored byte for byte inside point records on disk.
static_assert(std::is_trivial_v<SQmKP2DPoint> && std::is_standard_layout_v<SQmKP2DPoint>);
static_assert(sizeof(SQmKP2DPoint) == 8);
static_assert(offsetof(SQmKP2DPoint, x) == 0 && offsetof(SQmKP2DPoint, y) == 4);

static_assert(std::is_trivial_v<SQmKP3DPoint> && std::is_standard_layout_v<SQmKP3DPoint>);
static_assert(sizeof(SQmKP3DPoint) == 24);
static_assert(offsetof(SQmKP3DPoint, x) == 0 && offsetof(SQmKP3DPoint, y) == 8 && offsetof(SQmKP3DPoint, z) == 16);

static_assert(std::is_trivial_v<SQmKP2DPointF> && sizeof(SQmKP2DPointF) == 8);
static_assert(std::is_trivial_v<SQmKP2DPointD> && sizeof(SQmKP2DPointD) == 16);
