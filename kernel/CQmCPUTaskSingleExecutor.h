#pragma once

#include <atomic>
#include <list>
#include <mutex>

#include "IQmCPUTaskExecutor.h"
#include "IQmThread.h"
#include "kernel/QmUniqueRef.h"

// One task queue and the pooled worker that empties it, polling every
// millisecond while the queue is empty.
class CQmCPUTaskSingleExecutor : public IQmUnknown
{
public:
    enum EQmExectorStatus : int
    {
        keExectorStatus_Init = 0,
        keExectorStatus_Idle = 1, // found its queue empty
        keExectorStatus_Busy = 2, // took a task
    };

    // Its worker is pinned to nCore when nCore is below the kernel's core
    // count. False while the kernel is closed.
    static bool CreateInstance(unsigned int nCore, CQmCPUTaskSingleExecutor** ppExecutor);

    bool AddTask(IQmCPUTask* pITask);
    // Removes a queued task silently, or only marks it cancelled so that it
    // is reported as such when its turn comes.
    void CancelTask(IQmCPUTask* pITask, bool bRemove);
    void CancelAllTask();
    void SetTaskNotify(IQmCPUTaskExecutorNotify* pINotify);
    // Queued tasks, and the one running.
    unsigned int GetCPUTaskCount();

private:
    CQmCPUTaskSingleExecutor() = default;
    ~CQmCPUTaskSingleExecutor() override;
    bool _Init(unsigned int nCore);
    unsigned int _OnCPUTaskProcLoop(void* pData, IQmEvent* pIExitEvent);
    // The next queued task with the queue's reference, or null; sets the status.
    IQmCPUTask* _TakeTask();

    std::mutex m_mutex;
    std::list<IQmCPUTask*> m_lTasks;
    QmUniqueRef<IQmThread> m_pIThread;
    std::atomic<IQmCPUTaskExecutorNotify*> m_pINotify{nullptr};
    // Changed under the mutex together with the queue, so counts never miss
    // the task in hand.
    std::atomic<EQmExectorStatus> m_eStatus{keExectorStatus_Init};
};
