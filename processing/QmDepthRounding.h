#pragma once

#include <algorithm>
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

// The floats whose truncation toward zero lies in [nLow, nHigh), nLow >= 0:
// exactly those that pass Contains, so one test per coordinate both bounds an
// index and guards its conversion (NaN and the infinities fail it).
struct SQmTruncRange
{
    float fAbove; // largest float whose truncation is below nLow
    float fBelow; // smallest float whose truncation is nHigh or more

    bool Contains(float v) const { return v > fAbove && v < fBelow; }
};

inline SQmTruncRange QmTruncRange(long long nLow, long long nHigh)
{
    // Beyond 2^31 a truncation has no int.
    const double dHigh = std::min(static_cast<double>(nHigh), 2147483648.0);
    float fBelow = static_cast<float>(dHigh);
    if (static_cast<double>(fBelow) < dHigh)
        fBelow = std::nextafter(fBelow, HUGE_VALF);
    float fAbove = -1.0f;
    if (nLow > 0) {
        fAbove = static_cast<float>(nLow);
        if (static_cast<double>(fAbove) >= static_cast<double>(nLow))
            fAbove = std::nextafter(fAbove, -HUGE_VALF);
    }
    return SQmTruncRange{fAbove, fBelow};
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
