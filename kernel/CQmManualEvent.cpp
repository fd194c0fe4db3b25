#include "kernel/CQmManualEvent.h"

#include <new>

#include "kernel/QmHandOut.h"
#include "kernel/QmSteadyClock.h"

bool CQmManualEvent::CreateInstance(bool bInitialState, IQmEvent** ppIEvent)
{
    if (ppIEvent == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmManualEvent(bInitialState), ppIEvent, keFailedOut_Keep);
}

void CQmManualEvent::SetEvent()
{
    // Notified under the lock: a woken waiter may drop the last reference as
    // soon as it returns, and nothing here may touch the event after that.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignaled = true;
    m_cvSignaled.notify_all();
}

void CQmManualEvent::ResetEvent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignaled = false;
}

bool CQmManualEvent::WaitEvent(unsigned int nMilliseconds)
{
    const QmSteadyTime tDeadline = QmSteadyNow() + std::chrono::milliseconds(nMilliseconds);
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cvSignaled.wait_until(lock, tDeadline, [this] { return m_bSignaled; });
}
