#pragma once

#include <type_traits>

// Ranges found by scans over points or pixels. No start values: each scan
// states its own (an empty range, or the first value found).
struct SQmKPRange
{
    int nMin;
    int nMax;
};

struct SQmKPRangeD
{
    double dMin;
    double dMax;
};

static_assert(std::is_trivial_v<SQmKPRange> && sizeof(SQmKPRange) == 8);
static_assert(std::is_trivial_v<SQmKPRangeD> && sizeof(SQmKPRangeD) == 16);
