#pragma once

#include <algorithm>
#include <limits>

// Pools report their bytes in 32 bits: past 4 GiB the total stops at the
// largest value instead of wrapping to a small one.
inline unsigned int QmSaturatedMemorySize(unsigned long long nBytes)
{
    return static_cast<unsigned int>(std::min<unsigned long long>(nBytes, std::numeric_limits<unsigned int>::max()));
}
