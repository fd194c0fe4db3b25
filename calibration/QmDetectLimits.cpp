#include "calibration/QmDetectLimits.h"

namespace {

// Bits 12 and 13 of the device word, both set: the sensor with 128-row steps.
constexpr unsigned int c_nTallStepModel = 0x3000;

} // namespace

_SQmDeviceROILimitRange _QueryROILimitRange(unsigned int nDeviceWord)
{
    if ((nDeviceWord & c_nTallStepModel) == c_nTallStepModel)
        return {32, 128, 32, 128, 64, 256, 0};
    return {32, 32, 32, 32, 64, 128, 0};
}

_SQmDeviceROILimitRange _QueryROILimitRange(unsigned int nDeviceWord, const unsigned int* pMinWidth)
{
    _SQmDeviceROILimitRange sLimits = _QueryROILimitRange(nDeviceWord);
    if (pMinWidth != nullptr)
        sLimits.nMinWidth = static_cast<int>(*pMinWidth);
    return sLimits;
}

void _UseUnitSteps(_SQmDeviceROILimitRange& sLimits)
{
    sLimits.nLeftStep = sLimits.nTopStep = sLimits.nWidthStep = sLimits.nHeightStep = 1;
}

bool _IsFullFrame(const SQmKPROIRect& sRoi, const SQmVideoResolution& sFrame)
{
    return sRoi.nLeft == 0 && sRoi.nTop == 0 && static_cast<long long>(sRoi.nRight) == sFrame.nWidth &&
           static_cast<long long>(sRoi.nBottom) == sFrame.nHeight;
}
