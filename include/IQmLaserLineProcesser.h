#pragma once

#include "EQmResultDataType.h"
#include "IQmUnknown.h"
#include "SQmLaserLineData.h"

// Resamples the points of a scan onto a regular x-y grid: the lines are
// collected with the extent of their valid points (every coordinate at least
// 1e-6 away from 0), and the end fills one cell per grid step with the
// measured point nearest to the cell's corner node. Grid columns run along x
// (one line after another), rows along y. One thread at a time. The slot
// order is binary interface.
class QM_API IQmLaserLineProcesser : public IQmUnknown
{
public:
    // The grid step in the points' units; 0 takes the suggested step. Reset
    // by the begin, so it belongs between the begin and the end.
    virtual void SetGridSize(float fSize) = 0;
    // 0 for layouts 0, 1, 2, 3 and 6, starting afresh; keErrUnsupportedPointType
    // for any other, changing nothing.
    virtual int BeginCloudPointProc(EQmResultDataType eType) = 0;
    // Collects nCount consecutive lines of the run's layout.
    virtual void CloudPointProc(SQmLaserLineData* pLines, unsigned int nCount) = 0;
    // The grid of rows x cols point records (cells without a point all zero),
    // valid until the next begin, end or destruction; null with rows and cols
    // 0 when nothing valid was collected or no grid can be formed (a step that
    // is not finite and positive, or a grid too large for memory blocks). The
    // collected lines are used up; ranges and the step stay.
    virtual void* EndCloudPointProc(int& nRows, int& nCols) = 0;
    // The larger of the point spacing along a line and the spacing between
    // lines (along the line alone for a scan of one line); 1 with nothing
    // collected.
    virtual float GetSuggestGridSize() = 0;
};

QM_API bool QmCreateLaserLineProcesser(IQmLaserLineProcesser** ppOut);
