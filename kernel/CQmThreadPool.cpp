#include "kernel/CQmThreadPool.h"

#include <unistd.h>

#include <new>
#include <vector>

#include "QmKernel.h"
#include "QmSafeRelease.h"
#include "QmSleep.h"
#include "kernel/CQmThreadPoolLink.h"
#include "kernel/QmHandOut.h"

bool CQmThreadPool::CreateInstance(unsigned int nThreadCount, IQmThreadPool** ppIThreadPool,
                                   QmStartThreadFn pfnStartThread)
{
    if (ppIThreadPool == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmThreadPool(), ppIThreadPool, keFailedOut_Keep,
                     [&](CQmThreadPool& sObject) { return sObject._Init(nThreadCount, pfnStartThread); });
}

bool QmCreateThreadPool(unsigned int nThreadCount, IQmThreadPool** ppIThreadPool)
{
    return CQmThreadPool::CreateInstance(nThreadCount, ppIThreadPool);
}

bool CQmThreadPool::_Init(unsigned int nThreadCount, QmStartThreadFn pfnStartThread)
{
    m_nThreadCount = static_cast<int>(nThreadCount);
    m_pfnStartThread = pfnStartThread;
    m_pLink = std::shared_ptr<CQmThreadPoolLink>(new (std::nothrow) CQmThreadPoolLink(this));
    // The quit event has to stay last in this chain: the destructor takes it as proof that the
    // link exists and calls Cut without another test.
    return m_pLink && CQmCPUCoreAlloc::CreateInstance(m_pCoreAlloc.Put()) &&
           QmKernel::QmCreateEvent(true, false, m_pIQuitEvent.Put());
}

CQmThreadPool::~CQmThreadPool()
{
    // The quit event is made last: without it no worker was ever started.
    if (m_pIQuitEvent) {
        m_pIQuitEvent->SetEvent();
        std::vector<CQmThread*> vThreads;
        {
            // The set is copied because the waits below must run without m_mutex: a worker needs
            // it to hand its thread back, and that hand-back also changes the set.
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            vThreads.assign(m_sUsingThreads.begin(), m_sUsingThreads.end());
        }
        for (CQmThread* pThread : vThreads) {
            // Stop returns at once for a thread that is only Ready, so Exit has to follow. Its
            // limit of 2000 ms matters for a job that starts between the two calls.
            pThread->Stop();
            pThread->Exit(2000);
            _WaitUntilWorkerEnded(pThread);
        }
        {
            // Copied only now, so that it also holds the threads which the first pass sent back to
            // the idle set.
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            vThreads.assign(m_sIdleThreads.begin(), m_sIdleThreads.end());
        }
        for (CQmThread* pThread : vThreads)
            _WaitUntilWorkerEnded(pThread);
        // Waits for a worker still inside a hand-back; none comes in after.
        m_pLink->Cut();
    }
    m_pCoreAlloc.Reset();
    // Released after Cut, since until then a hand-back could still move threads between the sets.
    QmSafeRelease(m_sUsingThreads);
    QmSafeRelease(m_sIdleThreads);
}

void CQmThreadPool::_WaitUntilWorkerEnded(CQmThread* pThread)
{
    for (;;) {
        const IQmThread::EQmThreadStatus eStatus = pThread->GetThreadStatus();
        // Killed counts as ended because its job may never return; such a worker finds the link
        // cut when it hands back.
        if (eStatus == IQmThread::keThreadStatus_Quit || eStatus == IQmThread::keThreadStatus_Killed)
            return;
        QmSleep(1);
    }
}

bool CQmThreadPool::QueryThread(IQmThread** ppIThread, unsigned int nCore)
{
    if (ppIThread == nullptr)
        return false;
    // The pool's reference: the idle set's, or the one a new thread is born with.
    QmUniqueRef<CQmThread> pThread(_TakeIdleThread());
    if (!pThread)
        pThread.Reset(_StartWorker());
    if (!pThread)
        return false;
    // A core number at or above the count requests no binding: with 4 cores, 0 to 3 bind the
    // thread and 4 does not.
    if (nCore < m_pCoreAlloc->GetCPUCoreCount())
        m_pCoreAlloc->SetThreadToCPUCore(nCore, static_cast<int>(pThread->GetThreadKernelID()));

    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    try {
        m_sUsingThreads.insert(pThread.Get());
    } catch (const std::bad_alloc&) {
        // Not in either set, the worker's hand-backs pass it by; the worker
        // still holds its own reference and ends when the pool does.
        return false;
    }
    // Two references are needed from here on: the one held by pThread passes to the using set, the
    // added one belongs to the caller.
    pThread->AddRef();
    *ppIThread = pThread.Detach();
    return true;
}

CQmThread* CQmThreadPool::_TakeIdleThread()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_sIdleThreads.empty())
        return nullptr;
    // The set's reference goes to the caller along with the pointer, so no AddRef is needed.
    CQmThread* pThread = m_sIdleThreads.extract(m_sIdleThreads.begin()).value();
    // Clears signals that a former client may have sent after the last hand-back; a leftover ready
    // or exit event would make the worker act before the new job is set.
    pThread->ResetThread();
    pThread->SetThreadStatus(IQmThread::keThreadStatus_Ready);
    return pThread;
}

CQmThread* CQmThreadPool::_StartWorker()
{
    QmUniqueRef<CQmThread> pThread;
    {
        CQmThread* pNew = nullptr;
        if (!CQmThread::CreateIntance(m_pLink, &pNew))
            return nullptr;
        pThread.Reset(pNew);
    }
    pThread->SetThreadStatus(IQmThread::keThreadStatus_Ready);
    QmUniqueRef<IQmEvent> pIStartedEvent;
    if (!QmKernel::QmCreateEvent(false, false, pIStartedEvent.Put()))
        return nullptr;

    pthread_attr_t sAttr;
    if (pthread_attr_init(&sAttr) != 0)
        return nullptr;
    pthread_attr_setdetachstate(&sAttr, PTHREAD_CREATE_DETACHED);
    _SQmCreateThreadParam sParam{pThread.Get(), pIStartedEvent.Get(), m_pIQuitEvent.Get()};
    pThread->AddRef();
    m_pIQuitEvent->AddRef();
    pthread_t hThread;
    const int nResult = m_pfnStartThread(&hThread, &sAttr, &CQmThreadPool::_WorkerProc, &sParam);
    pthread_attr_destroy(&sAttr);
    if (nResult != 0) {
        // No worker will ever signal the started event: answer at once.
        pThread->Release();
        m_pIQuitEvent->Release();
        return nullptr;
    }
    pIStartedEvent->WaitEvent(keWaitInfinite);
    return pThread.Detach();
}

void* CQmThreadPool::_WorkerProc(void* pParam)
{
    // Everything the worker needs is taken from the start record before the
    // started event lets the creator go on.
    const auto* pStart = static_cast<const _SQmCreateThreadParam*>(pParam);
    QmUniqueRef<CQmThread> pThread(pStart->pThread);
    QmUniqueRef<IQmEvent> pIQuitEvent(pStart->pIQuitEvent);
    IQmEvent* pIStartedEvent = pStart->pIStartedEvent;
    pThread->SetThreadParam(static_cast<int>(gettid()), pthread_self());
    // The creator may drop its reference as soon as it wakes, while SetEvent is still running
    // here; the extra reference keeps the event alive until that call has returned.
    pIStartedEvent->AddRef();
    pIStartedEvent->SetEvent();
    pIStartedEvent->Release();

    while (!pIQuitEvent->WaitEvent(0)) {
        // Exit is tested before ready, so a thread with both events set is handed back as Exited
        // and its job does not run.
        if (pThread->IsExit(0)) {
            pThread->HandBack(IQmThread::keThreadStatus_Exited);
        } else if (!pThread->IsReady(0)) {
            QmSleep(2);
        } else {
            // Without a job this returns at once, and the hand-back still clears the ready event.
            pThread->OnProcThread();
            pThread->HandBack(IQmThread::keThreadStatus_Finished);
        }
    }
    // The destructor waits for this status, so it is reported after the last pass of the loop.
    pThread->HandBack(IQmThread::keThreadStatus_Quit);
    return nullptr;
}

void CQmThreadPool::_RemoveThread(CQmThread* pThread, IQmThread::EQmThreadStatus eStatus)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto itUsing = m_sUsingThreads.find(pThread);
    const bool bInUse = itUsing != m_sUsingThreads.end();
    if (!bInUse && m_sIdleThreads.count(pThread) == 0)
        return;
    // An idle thread is reset as well: an exit or ready signal that came late
    // would otherwise keep its worker handing it back without pause.
    pThread->ResetThread();
    // Stored after the reset because Stop returns once the status leaves Running; a reset after
    // that could wipe what its caller sets next.
    pThread->SetThreadStatus(eStatus);
    if (bInUse)
        m_sIdleThreads.insert(m_sUsingThreads.extract(itUsing));
}

unsigned int CQmThreadPool::GetCpuCoreCount()
{
    return m_pCoreAlloc->GetCPUCoreCount();
}

bool CQmThreadPool::SetThreadExeCore(IQmThread* pIThread, unsigned int nCore)
{
    if (pIThread == nullptr || nCore >= m_pCoreAlloc->GetCPUCoreCount())
        return false;
    return m_pCoreAlloc->SetThreadToCPUCore(nCore, static_cast<int>(pIThread->GetThreadKernelID()));
}

unsigned int CQmThreadPool::BeginGetThread()
{
    // The lock is kept until EndGetThread, which the same thread must call. Hand-backs block
    // meanwhile, so calling Stop on a running thread during the enumeration would wait forever.
    m_mutex.lock();
    m_itThread = m_sUsingThreads.begin();
    return static_cast<unsigned int>(m_sUsingThreads.size());
}

bool CQmThreadPool::GetNextThread(IQmThread** ppIThread)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The recursive mutex lets the enumerating thread in again. With two threads in use, two calls
    // succeed and the third returns false; no reference is added to the pointers given out.
    if (ppIThread == nullptr || m_itThread == m_sUsingThreads.end())
        return false;
    *ppIThread = *m_itThread++;
    return true;
}

void CQmThreadPool::EndGetThread()
{
    m_itThread = m_sUsingThreads.end();
    m_mutex.unlock();
}
