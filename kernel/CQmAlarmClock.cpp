#include "kernel/CQmAlarmClock.h"

#include <new>

#include "QmKernel.h"
#include "QmLogUtils.h"
#include "kernel/QmHandOut.h"

bool CQmAlarmClock::CreateInstance(IQmAlarmClock** ppIAlarmClock)
{
    if (ppIAlarmClock == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmAlarmClock(), ppIAlarmClock, keFailedOut_Keep,
                     [&](CQmAlarmClock& sObject) { return sObject._Init(); });
}

bool QmCreateAlarmClock(IQmAlarmClock** ppIAlarmClock)
{
    return CQmAlarmClock::CreateInstance(ppIAlarmClock);
}

bool CQmAlarmClock::_Init()
{
    // Manual reset lets a stop be seen by every later test instead of being consumed by the first;
    // the initial signal makes a new clock count as stopped.
    return QmKernel::QmCreateEvent(true, true, m_pIStopEvent.Put());
}

bool CQmAlarmClock::_IsStopped()
{
    return m_pIStopEvent->WaitEvent(0);
}

double CQmAlarmClock::_GetElapsedMilliseconds()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QmElapsedMilliseconds(m_tStart);
}

bool CQmAlarmClock::_IsIntervalOver()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The comparison is strict: with a limit of 100, an elapsed time of exactly 100 ms is still
    // inside the interval.
    return QmElapsedMilliseconds(m_tStart) > m_nTimeOut;
}

void CQmAlarmClock::StartRecord(unsigned int nTimeOutMilliseconds)
{
    // The new interval is in place before the clock runs, so that a thread
    // testing it meanwhile never sees the old start against the new state.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nTimeOut = nTimeOutMilliseconds;
        m_tStart = QmSteadyNow();
    }
    m_pIStopEvent->ResetEvent();
}

void CQmAlarmClock::ReStartRecord()
{
    if (_IsStopped())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tStart = QmSteadyNow();
}

void CQmAlarmClock::StopRecord()
{
    if (!_IsStopped())
        m_pIStopEvent->SetEvent();
}

bool CQmAlarmClock::Wait()
{
    do {
        if (m_pIStopEvent->WaitEvent(1))
            return true;
    } while (!_IsIntervalOver());
    QmLogUtils::PrintLog(keLogLevel_Trace, "TimeOut %lf", _GetElapsedMilliseconds());
    return false;
}

bool CQmAlarmClock::IsTimeOut(bool& bStopped)
{
    bStopped = _IsStopped();
    return !bStopped && _IsIntervalOver();
}
