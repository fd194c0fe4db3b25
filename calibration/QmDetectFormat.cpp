#include <algorithm>
#include <utility>

#include "QmDetectUtils.h"
#include "calibration/QmDetectLimits.h"

namespace {

// What a pair is formatted to without the device's limits.
constexpr _SQmDeviceROILimitRange c_sFreePairLimits = {1, 1, 4, 1, 16, 16, 0};

// Edges in 64 bits, so that snapping or shifting an edge that lies anywhere in
// int cannot overflow.
struct _SQmEdges
{
    long long nLeft;
    long long nRight;
    long long nTop;
    long long nBottom;
};

struct _SQmFrameSize
{
    long long nWidth;
    long long nHeight;
};

_SQmEdges _Widen(const SQmKPROIRect& sRoi)
{
    return {sRoi.nLeft, sRoi.nRight, sRoi.nTop, sRoi.nBottom};
}

SQmKPROIRect _Narrow(const _SQmEdges& sEdges)
{
    return {static_cast<int>(sEdges.nLeft), static_cast<int>(sEdges.nRight), static_cast<int>(sEdges.nTop),
            static_cast<int>(sEdges.nBottom)};
}

// The nearest multiple of nStep; half a step rounds up, and values of 0 or
// below stay as they are.
long long _Snap(long long nValue, int nStep)
{
    const long long nRest = nValue % nStep;
    if (nRest <= 0)
        return nValue;
    return nRest < nStep / 2 ? nValue - nRest : nValue + nStep - nRest;
}

_SQmFrameSize _RoundFrameDown(const SQmVideoResolution& sFrame, const _SQmDeviceROILimitRange& sLimits)
{
    return {sFrame.nWidth - sFrame.nWidth % static_cast<unsigned int>(sLimits.nWidthStep),
            sFrame.nHeight - sFrame.nHeight % static_cast<unsigned int>(sLimits.nHeightStep)};
}

void _NormaliseAndClamp(_SQmEdges& sRoi, const _SQmFrameSize& sFrame)
{
    if (sRoi.nRight < sRoi.nLeft)
        std::swap(sRoi.nLeft, sRoi.nRight);
    if (sRoi.nBottom < sRoi.nTop)
        std::swap(sRoi.nTop, sRoi.nBottom);
    sRoi.nLeft = std::max(sRoi.nLeft, 0LL);
    sRoi.nTop = std::max(sRoi.nTop, 0LL);
    sRoi.nRight = std::min(sRoi.nRight, sFrame.nWidth);
    sRoi.nBottom = std::min(sRoi.nBottom, sFrame.nHeight);
}

// Moves the ROI by whole pixels until its first, or else its last, edge lies in the frame.
void _ShiftIntoFrame(_SQmEdges& sRoi, const _SQmFrameSize& sFrame)
{
    auto fnShift = [](long long nFirst, long long nLast, long long nSize) {
        return nFirst < 0 ? -nFirst : (nLast > nSize ? nSize - nLast : 0);
    };
    const long long nDx = fnShift(sRoi.nLeft, sRoi.nRight, sFrame.nWidth);
    const long long nDy = fnShift(sRoi.nTop, sRoi.nBottom, sFrame.nHeight);
    sRoi.nLeft += nDx;
    sRoi.nRight += nDx;
    sRoi.nTop += nDy;
    sRoi.nBottom += nDy;
}

// The left edge from the right one; an ROI that would start left of the frame starts at 0.
void _PlaceLeftEdge(_SQmEdges& sRoi, long long nWidth)
{
    sRoi.nLeft = sRoi.nRight - nWidth;
    if (sRoi.nLeft < 0) {
        sRoi.nLeft = 0;
        sRoi.nRight = nWidth;
    }
}

// The bottom from the top; an ROI that would reach below the frame ends at its bottom.
void _PlaceBottom(_SQmEdges& sRoi, long long nHeight, const _SQmFrameSize& sFrame)
{
    sRoi.nBottom = sRoi.nTop + nHeight;
    if (sRoi.nBottom > sFrame.nHeight) {
        sRoi.nBottom = sFrame.nHeight;
        sRoi.nTop = sFrame.nHeight - nHeight;
    }
}

} // namespace

void QmDetectUtils::FormatDetectROI(const SQmVideoResolution& sFrame, SQmKPROIRect& sRoi, unsigned int nDeviceWord,
                                    unsigned char bDeviceLimit, unsigned int* pMinWidth)
{
    if (_IsFullFrame(sRoi, sFrame))
        return;
    _SQmDeviceROILimitRange sLimits = _QueryROILimitRange(nDeviceWord, pMinWidth);
    const _SQmFrameSize sRounded = _RoundFrameDown(sFrame, sLimits);
    if (bDeviceLimit == 0)
        _UseUnitSteps(sLimits);

    _SQmEdges sEdges = _Widen(sRoi);
    _NormaliseAndClamp(sEdges, sRounded);
    const long long nWidth =
        std::max<long long>(_Snap(sEdges.nRight - sEdges.nLeft, sLimits.nWidthStep), sLimits.nMinWidth);
    const long long nHeight =
        std::max<long long>(_Snap(sEdges.nBottom - sEdges.nTop, sLimits.nHeightStep), sLimits.nMinHeight);
    sEdges.nTop = _Snap(sEdges.nTop, sLimits.nHeightStep);
    sEdges.nRight = _Snap(sEdges.nRight, sLimits.nWidthStep);
    _PlaceLeftEdge(sEdges, nWidth);
    _PlaceBottom(sEdges, nHeight, sRounded);
    _ShiftIntoFrame(sEdges, sRounded);
    sRoi = _Narrow(sEdges);
}

void QmDetectUtils::FormatDetectROI(const SQmVideoResolution& sFrame, SQmKPROIRect& sLeft, SQmKPROIRect& sRight,
                                    unsigned char bSameTop, unsigned int nDeviceWord, unsigned char bDeviceLimit,
                                    unsigned int* pMinWidth)
{
    if (_IsFullFrame(sLeft, sFrame) && _IsFullFrame(sRight, sFrame))
        return;
    _SQmDeviceROILimitRange sLimits = _QueryROILimitRange(nDeviceWord, pMinWidth);
    _SQmFrameSize sRounded = {sFrame.nWidth, sFrame.nHeight};
    if (bDeviceLimit != 0) {
        sRounded = _RoundFrameDown(sFrame, sLimits);
    } else {
        bSameTop = 1;
        sLimits = c_sFreePairLimits;
    }

    _SQmEdges sL = _Widen(sLeft);
    _SQmEdges sR = _Widen(sRight);
    _NormaliseAndClamp(sL, sRounded);
    _NormaliseAndClamp(sR, sRounded);
    const long long nWidth = std::max<long long>(
        _Snap(std::min(sL.nRight - sL.nLeft, sR.nRight - sR.nLeft), sLimits.nWidthStep), sLimits.nMinWidth);
    const long long nHeight = std::max<long long>(
        _Snap(std::min(sL.nBottom - sL.nTop, sR.nBottom - sR.nTop), sLimits.nHeightStep), sLimits.nMinHeight);
    if (bSameTop != 0)
        sL.nTop = sR.nTop = (sL.nTop + sR.nTop) / 2;

    // The right-image ROI keeps its left edge, the left-image ROI its right edge.
    sR.nTop = _Snap(sR.nTop, sLimits.nTopStep);
    sR.nLeft = _Snap(sR.nLeft, sLimits.nLeftStep);
    sR.nRight = sR.nLeft + nWidth;
    if (sR.nRight > sRounded.nWidth) {
        sR.nRight = sRounded.nWidth;
        sR.nLeft = sRounded.nWidth - nWidth;
    }
    _PlaceBottom(sR, nHeight, sRounded);

    sL.nTop = _Snap(sL.nTop, sLimits.nHeightStep);
    sL.nRight = _Snap(sL.nRight, sLimits.nWidthStep);
    _PlaceLeftEdge(sL, nWidth);
    _PlaceBottom(sL, nHeight, sRounded);

    _ShiftIntoFrame(sL, sRounded);
    _ShiftIntoFrame(sR, sRounded);
    sLeft = _Narrow(sL);
    sRight = _Narrow(sR);
}
