#pragma once

#include "IQmThread.h"

// Keeps one detached worker per thread object; idle thread objects are
// handed out again before new workers are started.
class QM_API IQmThreadPool : public IQmUnknown
{
public:
    // Hands out a thread (one reference for the caller), pinned to nCore when
    // nCore is below the core count; otherwise its affinity is left as it is.
    virtual bool QueryThread(IQmThread** ppIThread, unsigned int nCore) = 0;
    virtual unsigned int GetCpuCoreCount() = 0;
    // Pins the thread's worker to nCore; false when that did not take.
    virtual bool SetThreadExeCore(IQmThread* pIThread, unsigned int nCore) = 0;
    // Locks the pool until EndGetThread (no worker can hand a thread back
    // meanwhile) and answers the number of threads in use.
    virtual unsigned int BeginGetThread() = 0;
    // The next thread in use, without a reference, valid while locked.
    virtual bool GetNextThread(IQmThread** ppIThread) = 0;
    virtual void EndGetThread() = 0;
};

// A separate pool like the kernel's own.
QM_API bool QmCreateThreadPool(unsigned int nThreadCount, IQmThreadPool** ppIThreadPool);
