#include "CQmCPUTaskController.h"

#include <functional>
#include <new>
#include <vector>

#include "QmKernel.h"
#include "QmSafeRelease.h"
#include "kernel/QmCallOut.h"

namespace {

// Stops a worker that runs code of the controller: Stop waits, without a
// limit, for a job in progress, so that none outlives the controller.
void _StopAndRelease(IQmThread** ppIThread)
{
    if (*ppIThread == nullptr)
        return;
    (*ppIThread)->Stop();
    (*ppIThread)->Exit(2000);
    QmSafeRelease(ppIThread);
}

} // namespace

CQmCPUTaskController::~CQmCPUTaskController()
{
    // The dispatcher goes first: it runs on this object, and it stops the slot workers before its
    // own loop function returns.
    _StopAndRelease(&m_pIThread);
    std::deque<IQmCPUTask*> qLeft;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        qLeft.swap(m_qTasks);
    }
    for (IQmCPUTask* pITask : qLeft)
        pITask->Release();
}

bool CQmCPUTaskController::AddTask(IQmCPUTask* pITask)
{
    if (pITask == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        m_qTasks.push_back(pITask);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Still under the lock, so the dispatcher cannot take the task before the queue's reference
    // exists; a failed push leaves the count untouched.
    pITask->AddRef();
    return true;
}

bool CQmCPUTaskController::_Init()
{
    if (m_pIThread != nullptr)
        return true;
    if (!QmKernel::QmCreateThread(&m_pIThread, keAnyCore))
        return false;
    m_pIThread->SetJob(
        std::bind(&CQmCPUTaskController::_OnProcLoop, this, std::placeholders::_1, std::placeholders::_2),
        "std::bind(&CQmCPUTaskController::_OnProcLoop, this, std::placeholders::_1, std::placeholders::_2)", nullptr);
    return m_pIThread->Run(nullptr);
}

IQmCPUTask* CQmCPUTaskController::_TakeTask()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_qTasks.empty())
        return nullptr;
    IQmCPUTask* pITask = m_qTasks.front();
    m_qTasks.pop_front();
    return pITask;
}

unsigned int CQmCPUTaskController::_OnProcLoop(void* pData, IQmEvent* pIExitEvent)
{
    std::vector<_SQmTaskThread> vSlots;
    try {
        // Sized once, before any worker starts: each worker keeps a pointer to its slot, which a
        // later resize could leave dangling.
        vSlots.resize(QmKernel::QmCpuCoreCount());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    while (!pIExitEvent->WaitEvent(1))
        _Dispatch(vSlots.data(), static_cast<unsigned int>(vSlots.size()));
    for (_SQmTaskThread& sSlot : vSlots) {
        _StopAndRelease(&sSlot.pIThread);
        QmSafeRelease(&sSlot.pITask);
        QmSafeRelease(&sSlot.pIEvent);
    }
    return 0;
}

void CQmCPUTaskController::_Dispatch(_SQmTaskThread* pSlots, unsigned int nSlots)
{
    for (unsigned int nCore = 0; nCore < nSlots; ++nCore) {
        _SQmTaskThread& sSlot = pSlots[nCore];
        // A slot whose event is still signalled has not executed its task yet.
        if (sSlot.pITask != nullptr && sSlot.pIEvent->WaitEvent(0))
            continue;
        if (sSlot.pIThread == nullptr && !_StartSlot(sSlot, nCore))
            continue;
        // Taken only once the slot has a running worker, so a failed start leaves the task queued.
        // With three tasks and four free slots, slots 0 to 2 get one each and slot 3 ends the
        // pass.
        IQmCPUTask* pITask = _TakeTask();
        if (pITask == nullptr)
            return;
        // The slot's worker reads the task only once the event is signalled.
        QmSafeRelease(&sSlot.pITask);
        sSlot.pITask = pITask;
        sSlot.pIEvent->SetEvent();
    }
}

bool CQmCPUTaskController::_StartSlot(_SQmTaskThread& sSlot, unsigned int nCore)
{
    if (sSlot.pIEvent == nullptr && !QmKernel::QmCreateEvent(true, false, &sSlot.pIEvent))
        return false;
    if (!QmKernel::QmCreateThread(&sSlot.pIThread, nCore))
        return false;
    sSlot.pIThread->SetJob(
        std::bind(&CQmCPUTaskController::_OnExecTask, this, std::placeholders::_1, std::placeholders::_2),
        "std::bind(&CQmCPUTaskController::_OnExecTask, this, std::placeholders::_1, std::placeholders::_2)", &sSlot);
    if (sSlot.pIThread->Run(nullptr))
        return true;
    QmSafeRelease(&sSlot.pIThread);
    return false;
}

unsigned int CQmCPUTaskController::_OnExecTask(void* pData, IQmEvent* pIExitEvent)
{
    auto* pSlot = static_cast<_SQmTaskThread*>(pData);
    while (!pIExitEvent->WaitEvent(1)) {
        if (pSlot->pIEvent->WaitEvent(0) && pSlot->pITask != nullptr) {
            // A task of the client's own that throws has run all the same:
            // the slot is freed for the next one.
            QmCallOut("CPU Task Execute", [&] { pSlot->pITask->Execute(); });
            pSlot->pIEvent->ResetEvent();
        }
    }
    return 0;
}
