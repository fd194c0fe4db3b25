#pragma once

#include <pthread.h>

#include <memory>
#include <mutex>
#include <set>

#include "IQmEvent.h"
#include "IQmThreadPool.h"
#include "kernel/CQmCPUCoreAlloc.h"
#include "kernel/CQmThread.h"
#include "kernel/QmUniqueRef.h"

class CQmThreadPoolLink;

class CQmThreadPool : public IQmThreadPool
{
public:
    // How workers are started: pthread_create, or a stand-in that fails.
    using QmStartThreadFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

    static bool CreateInstance(unsigned int nThreadCount, IQmThreadPool** ppIThreadPool,
                               QmStartThreadFn pfnStartThread = &pthread_create);

    bool QueryThread(IQmThread** ppIThread, unsigned int nCore) override;
    unsigned int GetCpuCoreCount() override;
    bool SetThreadExeCore(IQmThread* pIThread, unsigned int nCore) override;
    unsigned int BeginGetThread() override;
    bool GetNextThread(IQmThread** ppIThread) override;
    void EndGetThread() override;

private:
    friend class CQmThreadPoolLink;

    // What a new worker starts from. It lives on the creator's stack until
    // the worker has signalled the started event; the thread and quit event
    // each come with one reference that the worker owns from then on.
    struct _SQmCreateThreadParam
    {
        CQmThread* pThread;
        IQmEvent* pIStartedEvent;
        IQmEvent* pIQuitEvent;
    };

    CQmThreadPool() = default;
    ~CQmThreadPool() override;
    bool _Init(unsigned int nThreadCount, QmStartThreadFn pfnStartThread);
    // Takes the idle thread at the lowest address, ready for a new job.
    CQmThread* _TakeIdleThread();
    // Starts a worker for a new thread object; null when that fails.
    CQmThread* _StartWorker();
    static void* _WorkerProc(void* pParam);
    // A worker's hand-back: the thread returns to the idle set with eStatus.
    void _RemoveThread(CQmThread* pThread, IQmThread::EQmThreadStatus eStatus);
    static void _WaitUntilWorkerEnded(CQmThread* pThread);

    // The pool holds one reference on every thread in either set.
    std::set<CQmThread*> m_sUsingThreads;
    std::set<CQmThread*> m_sIdleThreads;
    std::set<CQmThread*>::iterator m_itThread = m_sUsingThreads.end();
    std::recursive_mutex m_mutex;
    QmUniqueRef<CQmCPUCoreAlloc> m_pCoreAlloc;
    int m_nThreadCount = 0;
    QmUniqueRef<IQmEvent> m_pIQuitEvent;
    std::shared_ptr<CQmThreadPoolLink> m_pLink;
    QmStartThreadFn m_pfnStartThread = nullptr;
};
