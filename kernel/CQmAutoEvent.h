#pragma once

#include <atomic>

#include "IQmEvent.h"

// Auto-reset event on one atomic flag: a successful wait consumes the signal,
// so each SetEvent releases at most one waiter. Waiters poll every millisecond.
class CQmAutoEvent : public IQmEvent
{
public:
    static bool CreateInstance(bool bInitialState, IQmEvent** ppIEvent);

    void SetEvent() override;
    void ResetEvent() override;
    bool WaitEvent(unsigned int nMilliseconds) override;

private:
    explicit CQmAutoEvent(bool bInitialState)
    {
        if (!bInitialState)
            m_bNotSignaled.test_and_set();
    }

    // Clear means signalled, so that test-and-set both tests and consumes.
    std::atomic_flag m_bNotSignaled = ATOMIC_FLAG_INIT;
};
