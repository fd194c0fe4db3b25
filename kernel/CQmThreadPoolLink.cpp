/*
 * Passes a worker's hand-back to the pool, or stores only the status once the pool is gone.
 */
#include "kernel/CQmThreadPoolLink.h"

#include "kernel/CQmThread.h"
#include "kernel/CQmThreadPool.h"

void CQmThreadPoolLink::HandBack(CQmThread* pThread, IQmThread::EQmThreadStatus eStatus)
{
    // Held during the whole pool call, which is what makes Cut wait.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pPool != nullptr)
        m_pPool->_RemoveThread(pThread, eStatus);
    else
        pThread->SetThreadStatus(eStatus);
}

void CQmThreadPoolLink::Cut()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pPool = nullptr;
}
