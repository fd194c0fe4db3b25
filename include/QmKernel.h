#pragma once

#include "IQmEvent.h"
#include "IQmSignal.h"

// The kernel's entry points.
class QM_API QmKernel
{
public:
    // A manual-reset event stays signalled until ResetEvent; an auto-reset one
    // releases one waiter per SetEvent.
    static bool QmCreateEvent(bool bManualReset, bool bInitialState, IQmEvent** ppIEvent);
    // An armed signal with no parent pool.
    static bool QmCreateSignal(IQmSignal** ppISignal);
};
