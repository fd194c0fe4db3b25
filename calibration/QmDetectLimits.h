#pragma once

#include "SQmKPROIRect.h"
#include "SQmVideoResolution.h"

// The ROI limits of a sensor model, from the device word the caller took
// from the device (bits 12 and 13).
struct _SQmDeviceROILimitRange
{
    int nLeftStep;   // the right-image ROI's left edge when a pair is formatted
    int nTopStep;    // the right-image ROI's top when a pair is formatted
    int nWidthStep;  // widths, the frame width, left edges, the left-image ROI's right edge
    int nHeightStep; // heights, the frame height, tops, the left-image ROI's top
    int nMinWidth;
    int nMinHeight;
    unsigned char bDiffTop; // the two ROIs of a pair may have different tops
};

_SQmDeviceROILimitRange _QueryROILimitRange(unsigned int nDeviceWord);
// The limits with the caller's smallest width, where given, in place of the model's.
_SQmDeviceROILimitRange _QueryROILimitRange(unsigned int nDeviceWord, const unsigned int* pMinWidth);

// Steps of one pixel everywhere; the smallest sizes stay.
void _UseUnitSteps(_SQmDeviceROILimitRange& sLimits);

bool _IsFullFrame(const SQmKPROIRect& sRoi, const SQmVideoResolution& sFrame);
