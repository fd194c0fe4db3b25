#pragma once

#include <deque>
#include <mutex>

#include "IQmMessageTransfer.h"

// Clients' code (IsCancel, destructors reached through Release) runs only
// after the mutex is unlocked, so a message may touch the queue from there.
class CQmMessageTransfer : public IQmMessageTransfer
{
public:
    static bool CreateInstance(IQmMessageTransfer** ppIMessageTransfer);

    int PushMessage(IQmMessage* pIMessage) override;
    int GetMessage(IQmMessage** ppIMessage) override;

private:
    CQmMessageTransfer() = default;
    ~CQmMessageTransfer() override;
    // The front message with its queue reference, or null when empty.
    IQmMessage* _PopFront();

    std::mutex m_mutex;
    std::deque<IQmMessage*> m_qMessages;
};
