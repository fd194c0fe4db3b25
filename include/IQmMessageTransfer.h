#pragma once

#include "IQmUnknown.h"

// A message carried by IQmMessageTransfer, implemented by the queue's clients.
class QM_API IQmMessage : public IQmUnknown
{
public:
    // The kit's message objects carry two operations of their own ahead of
    // IsCancel. The queue never calls them and their real names and
    // signatures are not known here: these placeholders only keep the slots.
    virtual void ReservedOperation1() = 0;
    virtual void ReservedOperation2() = 0;
    // A cancelled message is dropped by the queue instead of being delivered.
    // Client code may throw: the library catches at the call, logs at level 1
    // and goes on as if it had returned; a message whose IsCancel throws
    // counts as not cancelled and is delivered.
    virtual bool IsCancel() = 0;
};

// First-in first-out queue of messages between producers and a consumer. The
// queue holds one reference on every message in it.
class QM_API IQmMessageTransfer : public IQmUnknown
{
public:
    // 0 when queued (the queue takes a reference); keErrInvalidParam for null.
    virtual int PushMessage(IQmMessage* pIMessage) = 0;
    // 0 with the oldest message that is not cancelled, whose reference passes
    // to the caller; -1, and *ppIMessage unchanged, when none is left.
    // Cancelled messages met on the way are released and dropped.
    virtual int GetMessage(IQmMessage** ppIMessage) = 0;
};

QM_API bool QmCreateMessageTransfer(IQmMessageTransfer** ppIMessageTransfer);
