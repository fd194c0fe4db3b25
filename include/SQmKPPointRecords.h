#pragma once

#include <cstddef>
#include <type_traits>

#include "SQmKPPoint.h"

// The point records of the seven line layouts (EQmResultDataType). The binary
// laser-line file stores them byte for byte, so sizes and offsets, padding
// included, are part of that format; padding and reserved bytes carry no
// meaning and readers ignore them.

// Layout 0: a double-precision point with its index in the line.
struct SQmKP3DPosition
{
    int nPointIdx;
    // 4 padding bytes
    SQmKP3DPoint s3DPoint;
};

// Layout 1.
struct SQmKP3DPointF
{
    float x;
    float y;
    float z;
};

// Layouts 2, 3 and 4 share one shape and differ only in the meaning of the word.
struct SQmKPPointXYZ
{
    float x;
    float y;
    float z;
    unsigned int nFlag;
};

// nRGBA holds the colour bytes red, green, blue, alpha in memory order.
struct SQmKPPointXYZRGBA
{
    float x;
    float y;
    float z;
    unsigned int nRGBA;
};

// The grey level is the low byte of nGray.
struct SQmKPPointXYZGray
{
    float x;
    float y;
    float z;
    unsigned int nGray;
};

// Layout 5.
struct SQmKPPointXYZI
{
    float x;
    float y;
    float z;
    unsigned int nRGBA;
    float fIntensity;
    unsigned char byReserved[12];
};

// Layout 6.
struct SQmKPPointRGBA_D
{
    double x;
    double y;
    double z;
    unsigned int nRGBA;
    // 4 padding bytes
};

static_assert(std::is_trivial_v<SQmKP3DPosition> && std::is_standard_layout_v<SQmKP3DPosition>);
static_assert(std::is_trivial_v<SQmKP3DPointF> && std::is_standard_layout_v<SQmKP3DPointF>);
static_assert(std::is_trivial_v<SQmKPPointXYZ> && std::is_standard_layout_v<SQmKPPointXYZ>);
static_assert(std::is_trivial_v<SQmKPPointXYZRGBA> && std::is_standard_layout_v<SQmKPPointXYZRGBA>);
static_assert(std::is_trivial_v<SQmKPPointXYZGray> && std::is_standard_layout_v<SQmKPPointXYZGray>);
static_assert(std::is_trivial_v<SQmKPPointXYZI> && std::is_standard_layout_v<SQmKPPointXYZI>);
static_assert(std::is_trivial_v<SQmKPPointRGBA_D> && std::is_standard_layout_v<SQmKPPointRGBA_D>);

static_assert(sizeof(SQmKP3DPosition) == 32);
static_assert(offsetof(SQmKP3DPosition, nPointIdx) == 0 && offsetof(SQmKP3DPosition, s3DPoint) == 8);

static_assert(sizeof(SQmKP3DPointF) == 12);
static_assert(offsetof(SQmKP3DPointF, x) == 0 && offsetof(SQmKP3DPointF, y) == 4 && offsetof(SQmKP3DPointF, z) == 8);

static_assert(sizeof(SQmKPPointXYZ) == 16 && offsetof(SQmKPPointXYZ, nFlag) == 12);
static_assert(offsetof(SQmKPPointXYZ, x) == 0 && offsetof(SQmKPPointXYZ, y) == 4 && offsetof(SQmKPPointXYZ, z) == 8);
static_assert(sizeof(SQmKPPointXYZRGBA) == 16 && offsetof(SQmKPPointXYZRGBA, nRGBA) == 12);
static_assert(offsetof(SQmKPPointXYZRGBA, x) == 0 && offsetof(SQmKPPointXYZRGBA, y) == 4 &&
              offsetof(SQmKPPointXYZRGBA, z) == 8);
static_assert(sizeof(SQmKPPointXYZGray) == 16 && offsetof(SQmKPPointXYZGray, nGray) == 12);
static_assert(offsetof(SQmKPPointXYZGray, x) == 0 && offsetof(SQmKPPointXYZGray, y) == 4 &&
              offsetof(SQmKPPointXYZGray, z) == 8);

static_assert(sizeof(SQmKPPointXYZI) == 32);
static_assert(offsetof(SQmKPPointXYZI, x) == 0 && offsetof(SQmKPPointXYZI, y) == 4 && offsetof(SQmKPPointXYZI, z) == 8);
static_assert(offsetof(SQmKPPointXYZI, nRGBA) == 12 && offsetof(SQmKPPointXYZI, fIntensity) == 16 &&
              offsetof(SQmKPPointXYZI, byReserved) == 20);

static_assert(sizeof(SQmKPPointRGBA_D) == 32);
static_assert(offsetof(SQmKPPointRGBA_D, x) == 0 && offsetof(SQmKPPointRGBA_D, y) == 8 &&
              offsetof(SQmKPPointRGBA_D, z) == 16 && offsetof(SQmKPPointRGBA_D, nRGBA) == 24);
