#include "kernel/CQmSignal.h"

#include <new>

#include "kernel/QmHandOut.h"
#include "kernel/QmSteadyClock.h"

bool CQmSignal::CreateInstance(IQmSignal** ppISignal)
{
    if (ppISignal == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmSignal(), ppISignal, keFailedOut_Keep);
}

void CQmSignal::ClearResource()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nState = keSignalState_Waiting;
}

void CQmSignal::Signal()
{
    _Settle(keSignalState_Signaled);
}

void CQmSignal::CanCel()
{
    _Settle(keSignalState_Canceled);
}

void CQmSignal::_Settle(EQmSignalState eState)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first outcome wins: CanCel after Signal changes nothing.
    if (m_nState != keSignalState_Waiting)
        return;
    m_nState = eState;
    m_cvSettled.notify_all();
}

unsigned int CQmSignal::Wait(unsigned int nMilliseconds)
{
    // Taken before the lock, so time spent blocked on the mutex counts against the limit.
    const QmSteadyTime tDeadline = QmSteadyNow() + std::chrono::milliseconds(nMilliseconds);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (nMilliseconds != 0)
        m_cvSettled.wait_until(lock, tDeadline, [this] { return m_nState != keSignalState_Waiting; });
    return m_nState;
}
