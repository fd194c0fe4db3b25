#include "kernel/CQmAutoEvent.h"

#include <new>

#include "QmSleep.h"
#include "kernel/QmHandOut.h"
#include "kernel/QmSteadyClock.h"

bool CQmAutoEvent::CreateInstance(bool bInitialState, IQmEvent** ppIEvent)
{
    if (ppIEvent == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmAutoEvent(bInitialState), ppIEvent, keFailedOut_Keep);
}

void CQmAutoEvent::SetEvent()
{
    m_bNotSignaled.clear();
}

void CQmAutoEvent::ResetEvent()
{
    m_bNotSignaled.test_and_set();
}

bool CQmAutoEvent::WaitEvent(unsigned int nMilliseconds)
{
    const QmSteadyTime tStart = QmSteadyNow();
    for (;;) {
        if (!m_bNotSignaled.test_and_set())
            return true;
        // Checked after the flag, so a time-out of 0 still takes a pending signal.
        if (QmElapsedMilliseconds(tStart) > nMilliseconds)
            return false;
        QmSleep(1);
    }
}
