#pragma once

#include "IQmUnknown.h"

// Measures an interval against a time-out; another thread may stop it while
// one waits. A new clock is stopped.
class QM_API IQmAlarmClock : public IQmUnknown
{
public:
    // Begins the interval again with the same time-out, unless the clock is stopped.
    virtual void ReStartRecord() = 0;
    virtual void StartRecord(unsigned int nTimeOutMilliseconds) = 0;
    virtual void StopRecord() = 0;
    // True when the clock was stopped, false once the interval exceeded the time-out.
    virtual bool Wait() = 0;
    // A stopped clock sets bStopped and answers false; a running one answers
    // whether its interval exceeded the time-out.
    virtual bool IsTimeOut(bool& bStopped) = 0;
};

QM_API bool QmCreateAlarmClock(IQmAlarmClock** ppIAlarmClock);
