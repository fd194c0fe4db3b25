#pragma once

#include <mutex>

#include "IQmAlarmClock.h"
#include "IQmEvent.h"
#include "kernel/QmSteadyClock.h"
#include "kernel/QmUniqueRef.h"

class CQmAlarmClock : public IQmAlarmClock
{
public:
    static bool CreateInstance(IQmAlarmClock** ppIAlarmClock);

    void ReStartRecord() override;
    void StartRecord(unsigned int nTimeOutMilliseconds) override;
    void StopRecord() override;
    bool Wait() override;
    bool IsTimeOut(bool& bStopped) override;

private:
    CQmAlarmClock() = default;
    bool _Init();
    bool _IsStopped();
    double _GetElapsedMilliseconds();
    bool _IsIntervalOver();

    // The interval's start and time-out are read by waiting threads, so both
    // sit under the mutex.
    QmSteadyTime m_tStart{};
    unsigned int m_nTimeOut = 0;
    std::mutex m_mutex;
    // Signalled while the clock is stopped.
    QmUniqueRef<IQmEvent> m_pIStopEvent;
};
