#pragma once

#include <chrono>
#include <cstdint>

// In 64 bits: from 4294968 ms on, the microsecond count no longer fits 32 bits.
constexpr std::chrono::microseconds QmSleepDuration(unsigned int nMilliseconds)
{
    return std::chrono::microseconds(static_cast<std::int64_t>(nMilliseconds) * 1000);
}
