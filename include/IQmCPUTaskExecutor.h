#pragma once

#include "IQmCPUTask.h"

// Implemented by the client, told of every task its executor is done with.
// Called on the executor's worker threads, one task at a time per queue and
// concurrently across queues, while the executor still holds the task. A
// report may release the executor. It is not reference counted and has no
// destructor slot. Client code may throw: the library catches at the call,
// logs at level 1 and goes on as if it had returned; after a report that
// throws, the worker goes on with its queue.
class QM_API IQmCPUTaskExecutorNotify
{
public:
    virtual void OnTaskFinish(IQmCPUTask* pITask, bool bSuccess) = 0;
    virtual void OnTaskCancel(IQmCPUTask* pITask) = 0;

protected:
    ~IQmCPUTaskExecutorNotify() = default;
};

// Runs tasks on one queue and worker per used core, each worker pinned to its
// core when more than one core is used. Tasks of one queue run in order.
class QM_API IQmCPUTaskExecutor : public IQmUnknown
{
public:
    // Queues the task on queue nIndex (taking a reference); false for a null
    // task or a queue that does not exist.
    virtual bool AddTask(IQmCPUTask* pITask, unsigned int nIndex) = 0;
    // Marks the task cancelled, wherever it is queued.
    virtual void CancelTask(IQmCPUTask* pITask) = 0;
    // Drops every queued task without notification.
    virtual void CancelAllTask() = 0;
    // Set before tasks are added; the executor does not own it.
    virtual void SetTaskNotify(IQmCPUTaskExecutorNotify* pINotify) = 0;
    // The queue with the fewest tasks, queued and running (the lowest index
    // on ties); 0 when there is none.
    virtual unsigned int QueryIdleCPU() = 0;
};

// An executor with min(nCount, core count, 64) queues; false for a null out
// pointer or nCount of 0. While the kernel is closed it has no queue at all.
QM_API bool QmCreateCPUTaskExecutor(unsigned int nCount, IQmCPUTaskExecutor** ppIExecutor);
