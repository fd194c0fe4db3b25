#pragma once

#include <cstddef>
#include <type_traits>

#include "SQmKPPointRecords.h"

// A pose: a position and three axis vectors, all in single precision.
struct SQmKP3DPosePointF
{
    SQmKP3DPointF sPosition;
    SQmKP3DPointF sAxisA;
    SQmKP3DPointF sAxisB;
    SQmKP3DPointF sAxisC;
};

// Twelve floats back to back, as the device library hands them over.
static_assert(std::is_trivial_v<SQmKP3DPosePointF> && std::is_standard_layout_v<SQmKP3DPosePointF>);
static_assert(sizeof(SQmKP3DPosePointF) == 12 * sizeof(float));
static_assert(offsetof(SQmKP3DPosePointF, sAxisA) == 12 && offsetof(SQmKP3DPosePointF, sAxisB) == 24 &&
              offsetof(SQmKP3DPosePointF, sAxisC) == 36);
