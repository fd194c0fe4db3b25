#pragma once

#include <climits>
#include <cmath>

// The rounding and truncation rules of the depth-map tile generator. Each works
// in the precision of its argument, because the pixels depend on it.

// Half away from zero: v + 0.5 for v > 0, v - 0.5 otherwise (in T), then
// truncated toward zero.
template <typename T>
inline T QmRoundHalfAway(T v)
{
    return std::trunc(v > T(0) ? v + T(0.5) : v - T(0.5));
}

// Truncation toward zero into an int; false, without converting, when the value
// (NaN and the infinities included) has no int.
template <typename T>
inline bool QmTruncToInt(T v, int& nOut)
{
    if (!(v > T(-2147483649.0) && v < T(2147483648.0)))
        return false;
    nOut = static_cast<int>(v);
    return true;
}

// Conversion of an already integral value to int that saturates at the ends of
// the range and gives 0 for NaN, so that absurd inputs yield absurd but defined
// counts, which the size checks then refuse.
inline int QmSaturateToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}
