#pragma once

#include "SQmKPRange.h"

// Widens sRange to take dValue. Strict comparisons, so NaN never replaces a
// bound; the start values are each scan's own.
inline void QmExtendRange(SQmKPRangeD& sRange, double dValue)
{
    if (dValue < sRange.dMin)
        sRange.dMin = dValue;
    if (dValue > sRange.dMax)
        sRange.dMax = dValue;
}

// The same for whole numbers.
inline void QmExtendRange(SQmKPRange& sRange, int nValue)
{
    if (nValue < sRange.nMin)
        sRange.nMin = nValue;
    if (nValue > sRange.nMax)
        sRange.nMax = nValue;
}
