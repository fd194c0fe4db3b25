#pragma once

#include "IQmUnknown.h"

// Auto- or manual-reset event. Time-outs are in milliseconds: 0 tests once
// without waiting, 0xFFFFFFFF is simply the longest wait (about 49.7 days).
constexpr unsigned int keWaitInfinite = 0xFFFFFFFFu;

class QM_API IQmEvent : public IQmUnknown
{
public:
    virtual void SetEvent() = 0;
    virtual void ResetEvent() = 0;
    // True when the event was (or became) signalled within nMilliseconds.
    virtual bool WaitEvent(unsigned int nMilliseconds) = 0;
};
