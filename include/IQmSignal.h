#pragma once

#include "IQmUnknown.h"

// One-shot outcome: an armed signal is either signalled or cancelled, and the
// first of the two wins. ClearResource re-arms it for reuse from a pool.
class QM_API IQmSignal : public IQmPoolElement
{
public:
    enum EQmSignalState : unsigned int
    {
        keSignalState_Signaled = 1,
        keSignalState_Canceled = 2,
        keSignalState_Waiting = 3,
    };

    virtual void Signal() = 0;
    virtual void CanCel() = 0;
    // Waits up to nMilliseconds while the signal is armed (not at all for 0)
    // and answers the state then, an EQmSignalState value.
    virtual unsigned int Wait(unsigned int nMilliseconds) = 0;
};
