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
