#pragma once

#include <exception>
#include <utility>

// Runs a step that calls into OpenCV and answers whether it completed. OpenCV
// reports bad arguments and failed allocations by throwing (cv::Exception,
// std::bad_alloc); no exception may cross the library's interface, so every
// exported operation runs its OpenCV work through here and turns a throw into
// its own failure result. Locks taken before the step are released by their
// holders as the stack unwinds.
template <typename TStep>
bool QmOpenCVCall(TStep&& step) noexcept
{
    try {
        std::forward<TStep>(step)();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
