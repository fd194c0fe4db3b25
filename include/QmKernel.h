#pragma once

#include "IQmCPUTask.h"
#include "IQmEvent.h"
#include "IQmSignal.h"
#include "IQmThread.h"

// The kernel's entry points. Threads need an open kernel: Init and Close are
// counted, the first Init creates the process-wide thread pool and the last
// Close stops every worker. Init and Close are called from one thread.
// The core number that pins a thread to no core.
constexpr unsigned int keAnyCore = 0xFFFFFFFFu;

class QM_API QmKernel
{
public:
    struct SQmThreadProcInfo
    {
        QmThreadProc fnThreadProc;
        void* pData;
    };

    static bool Init(unsigned int nThreadCount);
    static void Close();
    // A thread from the process-wide pool; false while the kernel is closed.
    // nCore keAnyCore leaves the thread free to run on any core.
    static bool QmCreateThread(IQmThread** ppIThread, unsigned int nCore);
    // Number of online processors; 0 while the kernel is closed.
    static unsigned int QmCpuCoreCount();

    // A manual-reset event stays signalled until ResetEvent; an auto-reset one
    // releases one waiter per SetEvent.
    static bool QmCreateEvent(bool bManualReset, bool bInitialState, IQmEvent** ppIEvent);
    // An armed signal with no parent pool.
    static bool QmCreateSignal(IQmSignal** ppISignal);
    // A task holding a copy of the job; with null data it keeps no job.
    static bool QmCreateCPUTask(const SQmThreadProcInfo& sInfo, IQmCPUTask** ppITask);
};
