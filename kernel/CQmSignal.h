/*
 * Declares a signal that settles once, can be armed again and may have several waiters.
 */
#pragma once

#include <condition_variable>
#include <mutex>

#include "IQmSignal.h"

class CQmSignal : public IQmSignal
{
public:
    static bool CreateInstance(IQmSignal** ppISignal);

    void ClearResource() override;
    void Signal() override;
    void CanCel() override;
    unsigned int Wait(unsigned int nMilliseconds) override;

private:
    CQmSignal() = default;
    // Moves an armed signal to eState and wakes every waiter.
    void _Settle(EQmSignalState eState);

    std::mutex m_mutex;
    std::condition_variable m_cvSettled;
    // Holds an EQmSignalState value, changed only under m_mutex; a new signal starts armed.
    unsigned int m_nState = keSignalState_Waiting;
};
