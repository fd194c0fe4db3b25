#include "QmDetectUtils.h"
#include "QmErrorCodes.h"
#include "calibration/QmDetectLimits.h"

namespace {

// Non-empty and inside the frame as it is (not rounded to the steps).
bool _IsInFrame(const SQmKPROIRect& sRoi, const SQmVideoResolution& sFrame)
{
    const long long nWidth = sFrame.nWidth;
    const long long nHeight = sFrame.nHeight;
    return sRoi.nLeft < sRoi.nRight && sRoi.nLeft >= 0 && sRoi.nTop < sRoi.nBottom && sRoi.nTop >= 0 &&
           sRoi.nTop < nHeight && sRoi.nBottom <= nHeight && sRoi.nLeft < nWidth && sRoi.nRight <= nWidth;
}

// At least the smallest size, with left edge and width, top and height in the steps.
bool _MeetsLimits(const SQmKPROIRect& sRoi, const _SQmDeviceROILimitRange& sLimits)
{
    const long long nWidth = static_cast<long long>(sRoi.nRight) - sRoi.nLeft;
    const long long nHeight = static_cast<long long>(sRoi.nBottom) - sRoi.nTop;
    return nHeight >= sLimits.nMinHeight && nWidth >= sLimits.nMinWidth && sRoi.nLeft % sLimits.nWidthStep == 0 &&
           nWidth % sLimits.nWidthStep == 0 && sRoi.nTop % sLimits.nHeightStep == 0 &&
           nHeight % sLimits.nHeightStep == 0;
}

bool _IsValidPair(const SQmKPROIRect& sLeft, const SQmKPROIRect& sRight, const SQmVideoResolution& sFrame,
                  const _SQmDeviceROILimitRange& sLimits, bool bSameTop)
{
    if (_IsFullFrame(sLeft, sFrame) && _IsFullFrame(sRight, sFrame))
        return true;
    if (!_IsInFrame(sLeft, sFrame) || !_IsInFrame(sRight, sFrame))
        return false;
    if (bSameTop && sLeft.nTop != sRight.nTop)
        return false;
    // Both in the frame, so the sizes below cannot overflow.
    if (sLeft.nRight - sLeft.nLeft != sRight.nRight - sRight.nLeft ||
        sLeft.nBottom - sLeft.nTop != sRight.nBottom - sRight.nTop)
        return false;
    return _MeetsLimits(sLeft, sLimits) && _MeetsLimits(sRight, sLimits);
}

int _Answer(bool bValid)
{
    return bValid ? 0 : keErrInvalidROIRange;
}

} // namespace

int QmDetectUtils::IsValidDetectROIEx(const SQmKPROIRect& sRoi, const SQmVideoResolution& sFrame,
                                      unsigned int nDeviceWord, unsigned char bDeviceLimit, unsigned int* pMinWidth)
{
    _SQmDeviceROILimitRange sLimits = _QueryROILimitRange(nDeviceWord, pMinWidth);
    if (bDeviceLimit == 0)
        _UseUnitSteps(sLimits);
    return _Answer(_IsInFrame(sRoi, sFrame) && _MeetsLimits(sRoi, sLimits));
}

int QmDetectUtils::IsValidDetectROI(const SQmKPROIRect& sRoi, const SQmVideoResolution& sFrame,
                                    unsigned int nDeviceWord, unsigned int* pMinWidth)
{
    return IsValidDetectROIEx(sRoi, sFrame, nDeviceWord, 1, pMinWidth);
}

int QmDetectUtils::IsValidDetectROI(const SQmKPROIRect& sLeft, const SQmKPROIRect& sRight,
                                    const SQmVideoResolution& sFrame, unsigned int nDeviceWord, unsigned int* pMinWidth)
{
    const _SQmDeviceROILimitRange sLimits = _QueryROILimitRange(nDeviceWord, pMinWidth);
    return _Answer(_IsValidPair(sLeft, sRight, sFrame, sLimits, sLimits.bDiffTop == 0));
}

int QmDetectUtils::IsValidDetectROIEx(const SQmKPROIRect& sLeft, const SQmKPROIRect& sRight,
                                      const SQmVideoResolution& sFrame, unsigned int nDeviceWord,
                                      unsigned char bDeviceLimit, unsigned int* pMinWidth)
{
    _SQmDeviceROILimitRange sLimits = _QueryROILimitRange(nDeviceWord, pMinWidth);
    if (bDeviceLimit == 0)
        _UseUnitSteps(sLimits);
    return _Answer(_IsValidPair(sLeft, sRight, sFrame, sLimits, bDeviceLimit == 0));
}
