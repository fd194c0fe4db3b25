#pragma once

#include <mutex>

#include "IQmThread.h"

class CQmThread;
class CQmThreadPool;

// The way from a thread object back to its pool. Workers may outlive the
// pool (a job still running when Exit gave up on it), so they reach the pool
// only through this link, which the pool cuts as it is destroyed: after Cut
// has returned no worker is inside the pool, and none will enter it again.
class CQmThreadPoolLink
{
public:
    explicit CQmThreadPoolLink(CQmThreadPool* pPool) : m_pPool(pPool) {}

    // Returns the thread to its pool's idle set with eStatus; nothing once cut.
    void HandBack(CQmThread* pThread, IQmThread::EQmThreadStatus eStatus);
    void Cut();

private:
    std::mutex m_mutex;
    CQmThreadPool* m_pPool;
};
