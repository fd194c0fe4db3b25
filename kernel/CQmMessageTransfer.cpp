/*
 * Queues messages first in, first out between threads. PushMessage adds a reference that belongs
 * to the queue, and GetMessage passes that same reference on to its caller, dropping cancelled
 * messages on the way. Whatever is still queued at destruction is released there.
 */
#include "kernel/CQmMessageTransfer.h"

#include <new>
#include <utility>

#include "QmErrorCodes.h"
#include "kernel/QmCallOut.h"
#include "kernel/QmHandOut.h"

bool CQmMessageTransfer::CreateInstance(IQmMessageTransfer** ppIMessageTransfer)
{
    if (ppIMessageTransfer == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmMessageTransfer(), ppIMessageTransfer, keFailedOut_Keep);
}

bool QmCreateMessageTransfer(IQmMessageTransfer** ppIMessageTransfer)
{
    return CQmMessageTransfer::CreateInstance(ppIMessageTransfer);
}

CQmMessageTransfer::~CQmMessageTransfer()
{
    std::deque<IQmMessage*> qLeft;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        qLeft.swap(m_qMessages);
    }
    for (IQmMessage* pIMessage : qLeft)
        pIMessage->Release();
}

int CQmMessageTransfer::PushMessage(IQmMessage* pIMessage)
{
    if (pIMessage == nullptr)
        return keErrInvalidParam;
    // The queue's reference exists before a consumer can take it.
    pIMessage->AddRef();
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_qMessages.push_back(pIMessage);
    } catch (const std::bad_alloc&) {
        // Takes back the reference added above, as the message never got into the queue.
        pIMessage->Release();
        return keErrUnknown;
    }
    return keErrSuccess;
}

IQmMessage* CQmMessageTransfer::_PopFront()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_qMessages.empty())
        return nullptr;
    IQmMessage* pIMessage = m_qMessages.front();
    m_qMessages.pop_front();
    return pIMessage;
}

int CQmMessageTransfer::GetMessage(IQmMessage** ppIMessage)
{
    if (ppIMessage == nullptr)
        return keErrInvalidParam;
    while (IQmMessage* pIMessage = _PopFront()) {
        // A message that cannot tell is handed out rather than lost.
        bool bCancelled = false;
        QmCallOut("Message IsCancel", [&] { bCancelled = pIMessage->IsCancel(); });
        if (!bCancelled) {
            *ppIMessage = pIMessage;
            // No AddRef here: the caller now holds the queue's reference and must release it.
            return keErrSuccess;
        }
        pIMessage->Release();
    }
    // An empty queue, or one that held only cancelled messages, ends here with *ppIMessage left
    // unwritten; the call does not wait for a push.
    return keErrUnknown;
}
