#pragma once

#include <deque>
#include <mutex>

#include "IQmCPUTask.h"
#include "IQmEvent.h"
#include "IQmThread.h"

// A second dispatcher: one dispatch thread hands queued tasks to one worker
// per core. Nothing in the library constructs or starts one; _Init starts it.
class QM_API CQmCPUTaskController
{
public:
    CQmCPUTaskController() = default;
    CQmCPUTaskController(const CQmCPUTaskController&) = delete;
    CQmCPUTaskController& operator=(const CQmCPUTaskController&) = delete;
    // Waits for the tasks being executed, then releases the queued ones.
    virtual ~CQmCPUTaskController();

    // Queues the task with a reference; false for null.
    virtual bool AddTask(IQmCPUTask* pITask);

protected:
    // Starts the dispatch thread; false while the kernel is closed.
    bool _Init();

private:
    // One per core: its worker, the task it was given and the event that
    // tells the worker the task is there (reset when it has been executed).
    struct _SQmTaskThread
    {
        IQmThread* pIThread = nullptr;
        IQmCPUTask* pITask = nullptr;
        IQmEvent* pIEvent = nullptr;
    };

    unsigned int _OnProcLoop(void* pData, IQmEvent* pIExitEvent);
    unsigned int _OnExecTask(void* pData, IQmEvent* pIExitEvent);
    // Gives queued tasks to the slots that are free, as long as there are both.
    void _Dispatch(_SQmTaskThread* pSlots, unsigned int nSlots);
    bool _StartSlot(_SQmTaskThread& sSlot, unsigned int nCore);
    IQmCPUTask* _TakeTask();

    std::mutex m_mutex;
    std::deque<IQmCPUTask*> m_qTasks;
    IQmThread* m_pIThread = nullptr;
};
