#pragma once

#include <exception>

#include "QmLogUtils.h"

// Runs fnCall, which calls into client code (a job, a task, a callback or a
// message). Whatever the client throws stops here: it is logged at level 1
// with szWhat, naming the call, and the answer is false, so that the caller
// carries on as if the client code had returned.
template <typename TCall>
bool QmCallOut(const char* szWhat, TCall&& fnCall) noexcept
{
    try {
        fnCall();
        return true;
    } catch (const std::exception& sError) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s Threw %s", szWhat, sError.what());
    } catch (...) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s Threw", szWhat);
    }
    return false;
}
