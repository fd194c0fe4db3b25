/*
 * Pins the edge cases of the depth rounding helpers: ties, single against double precision,
 * conversions beyond the range of int, and a range test that predicts where truncation lands. Each
 * case is a plain value check with no shared state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processing/QmDepthRounding.h"

TEST(DepthRounding, HalfAwayFromZeroInThePrecisionOfTheArgument)
{
    EXPECT_EQ(QmRoundHalfAway(127.5f), 128.0f);
    EXPECT_EQ(QmRoundHalfAway(-127.5f), -128.0f);
    EXPECT_EQ(QmRoundHalfAway(2.4999f), 2.0f);
    EXPECT_EQ(QmRoundHalfAway(-0.2f), 0.0f);
    // v + 0.5 is formed in single precision, where it rounds up to 1.
    EXPECT_EQ(QmRoundHalfAway(0.49999997f), 1.0f);
    // The same literal as a double: the sum 0.99999997 stays below 1, so the result is 0.
    EXPECT_EQ(QmRoundHalfAway(0.49999997), 0.0);
}

TEST(DepthRounding, SaturatingConversion)
{
    EXPECT_EQ(QmSaturateToInt(12.0), 12);
    EXPECT_EQ(QmSaturateToInt(-12.0), -12);
    // 3e9 lies above INT_MAX, 2147483647, where a plain cast would be undefined; the result is
    // clamped instead, and NaN becomes 0.
    EXPECT_EQ(QmSaturateToInt(3e9), INT_MAX);
    EXPECT_EQ(QmSaturateToInt(-3e9), INT_MIN);
    EXPECT_EQ(QmSaturateToInt(std::numeric_limits<double>::infinity()), INT_MAX);
    EXPECT_EQ(QmSaturateToInt(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(DepthRounding, TruncRangeHoldsExactlyTheFloatsThatTruncateIntoIt)
{
    struct SCase
    {
        // The range is half open. Truncation goes toward zero, so -0.99 becomes 0 and belongs to
        // [0, 4), while -1 does not.
        long long nLow;
        long long nHigh;
        float v;
        bool bIn;
    } const c_aCases[] = {
        {0, 4, -0.99f, true},
        {0, 4, -1.0f, false},
        {0, 4, 3.9999998f, true},
        {0, 4, 4.0f, false},
        {0, 4, std::numeric_limits<float>::quiet_NaN(), false},
        {0, 4, std::numeric_limits<float>::infinity(), false},
        {0, 4, -std::numeric_limits<float>::infinity(), false},
        {10, 20, 9.999999f, false},
        {10, 20, 10.0f, true},
        {10, 20, 19.999998f, true},
        {10, 20, 20.0f, false},
        // Bounds that are no floats: 2^24 + 1 and 2^24 + 3.
        {16777217, 16777219, 16777216.0f, false},
        {16777217, 16777219, 16777218.0f, true},
        {16777217, 16777219, 16777220.0f, false},
        // No int lies beyond 2^31.
        {0, 5000000000LL, 2147483520.0f, true},
        {0, 5000000000LL, 2147483648.0f, false},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(testing::Message() << "[" << sCase.nLow << ", " << sCase.nHigh << ") " << sCase.v);
        const bool bIn = QmTruncRange(sCase.nLow, sCase.nHigh).Contains(sCase.v);
        EXPECT_EQ(bIn, sCase.bIn);
        if (bIn) {
            // Checks the table against the real cast, but only for values inside the range, since
            // casting NaN or infinity is undefined.
            const long long nTruncated = static_cast<long long>(sCase.v);
            EXPECT_GE(nTruncated, sCase.nLow);
            EXPECT_LT(nTruncated, sCase.nHigh);
        }
    }
}
