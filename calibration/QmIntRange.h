#pragma once

// Whether v truncates toward zero to an int: finite and inside (INT_MIN - 1,
// INT_MAX + 1). NaN fails both comparisons.
inline bool QmTruncatesToInt(double v)
{
    return v > -2147483649.0 && v < 2147483648.0;
}
