/*
 * Creates events and signals behind their interfaces, choosing the event class by its reset kind
 * and returning the result of the class's own factory.
 */
#include "QmKernel.h"

#include "kernel/CQmAutoEvent.h"
#include "kernel/CQmManualEvent.h"
#include "kernel/CQmSignal.h"

bool QmKernel::QmCreateEvent(bool bManualReset, bool bInitialState, IQmEvent** ppIEvent)
{
    return bManualReset ? CQmManualEvent::CreateInstance(bInitialState, ppIEvent)
                        : CQmAutoEvent::CreateInstance(bInitialState, ppIEvent);
}

bool QmKernel::QmCreateSignal(IQmSignal** ppISignal)
{
    return CQmSignal::CreateInstance(ppISignal);
}
