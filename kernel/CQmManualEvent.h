#pragma once

#include <condition_variable>
#include <mutex>

#include "IQmEvent.h"

// Manual-reset event: once set it releases every waiter until ResetEvent.
// Waiters sleep on the condition variable.
class CQmManualEvent : public IQmEvent
{
public:
    static bool CreateInstance(bool bInitialState, IQmEvent** ppIEvent);

    void SetEvent() override;
    void ResetEvent() override;
    bool WaitEvent(unsigned int nMilliseconds) override;

private:
    explicit CQmManualEvent(bool bInitialState) : m_bSignaled(bInitialState) {}

    std::mutex m_mutex;
    std::condition_variable m_cvSignaled;
    bool m_bSignaled;
};
