#pragma once

#include <chrono>

// Waits and time-outs are measured on the steady clock, so that setting the
// wall clock neither ends a wait early nor stretches it.
using QmSteadyTime = std::chrono::steady_clock::time_point;

inline QmSteadyTime QmSteadyNow()
{
    return std::chrono::steady_clock::now();
}

inline double QmElapsedMilliseconds(QmSteadyTime tStart)
{
    return std::chrono::duration<double, std::milli>(QmSteadyNow() - tStart).count();
}
