#pragma once

#include <cstddef>
#include <type_traits>

// One swing-panel calibration record, stored byte for byte in the swing-panel
// package and carried through it unchanged.
struct SQmPanelCalibData
{
    int nValue;
    float fValue1;
    float fValue2;
    float fValue3;
};

static_assert(std::is_trivial_v<SQmPanelCalibData> && std::is_standard_layout_v<SQmPanelCalibData>);
static_assert(sizeof(SQmPanelCalibData) == 16 && offsetof(SQmPanelCalibData, fValue1) == 4 &&
              offsetof(SQmPanelCalibData, fValue2) == 8 && offsetof(SQmPanelCalibData, fValue3) == 12);
