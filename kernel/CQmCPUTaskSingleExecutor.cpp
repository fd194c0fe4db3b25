#include "kernel/CQmCPUTaskSingleExecutor.h"

#include <algorithm>
#include <new>

#include "QmKernel.h"
#include "QmSafeRelease.h"
#include "kernel/QmCallOut.h"
#include "kernel/QmHandOut.h"

namespace {

// How often an idle worker looks at its queue.
constexpr unsigned int c_nIdlePollMs = 1;

} // namespace

bool CQmCPUTaskSingleExecutor::CreateInstance(unsigned int nCore, CQmCPUTaskSingleExecutor** ppExecutor)
{
    if (ppExecutor == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmCPUTaskSingleExecutor(), ppExecutor, keFailedOut_Keep,
                     [&](CQmCPUTaskSingleExecutor& sObject) { return sObject._Init(nCore); });
}

bool CQmCPUTaskSingleExecutor::_Init(unsigned int nCore)
{
    if (!QmKernel::QmCreateThread(m_pIThread.Put(), nCore))
        return false;
    m_pIThread->SetJob(
        std::bind(&CQmCPUTaskSingleExecutor::_OnCPUTaskProcLoop, this, std::placeholders::_1, std::placeholders::_2),
        "std::bind(&CQmCPUTaskSingleExecutor::_OnCPUTaskProcLoop, this, std::placeholders::_1, "
        "std::placeholders::_2)",
        nullptr);
    return m_pIThread->Run(nullptr);
}

CQmCPUTaskSingleExecutor::~CQmCPUTaskSingleExecutor()
{
    if (m_pIThread) {
        if (pthread_equal(m_pIThread->GetThreadID(), pthread_self())) {
            // Released from a report on this very worker: its loop cannot be
            // waited for from inside. Exit only signals it; the loop ends
            // once the report returns and touches nothing of this object.
            m_pIThread->Exit(0);
        } else {
            // Stop waits for the task in hand; Exit covers a loop not yet started.
            m_pIThread->Stop();
            m_pIThread->Exit(2000);
        }
        m_pIThread.Reset();
    }
    QmSafeRelease(m_lTasks);
}

bool CQmCPUTaskSingleExecutor::AddTask(IQmCPUTask* pITask)
{
    if (pITask == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        m_lTasks.push_back(pITask);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pITask->AddRef();
    return true;
}

void CQmCPUTaskSingleExecutor::CancelTask(IQmCPUTask* pITask, bool bRemove)
{
    IQmCPUTask* pIRemoved = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_lTasks.begin(), m_lTasks.end(), pITask);
        if (it == m_lTasks.end())
            return;
        if (!bRemove) {
            pITask->Cancel(true);
            return;
        }
        pIRemoved = *it;
        m_lTasks.erase(it);
    }
    // Released outside the lock: a last release runs the client's destructor.
    pIRemoved->Release();
}

void CQmCPUTaskSingleExecutor::CancelAllTask()
{
    std::list<IQmCPUTask*> lDropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lDropped.swap(m_lTasks);
    }
    QmSafeRelease(lDropped);
}

void CQmCPUTaskSingleExecutor::SetTaskNotify(IQmCPUTaskExecutorNotify* pINotify)
{
    m_pINotify = pINotify;
}

unsigned int CQmCPUTaskSingleExecutor::GetCPUTaskCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<unsigned int>(m_lTasks.size()) + (m_eStatus == keExectorStatus_Busy ? 1u : 0u);
}

IQmCPUTask* CQmCPUTaskSingleExecutor::_TakeTask()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lTasks.empty()) {
        m_eStatus = keExectorStatus_Idle;
        return nullptr;
    }
    IQmCPUTask* pITask = m_lTasks.front();
    m_lTasks.pop_front();
    m_eStatus = keExectorStatus_Busy;
    return pITask;
}

unsigned int CQmCPUTaskSingleExecutor::_OnCPUTaskProcLoop(void* pData, IQmEvent* pIExitEvent)
{
    // An idle worker polls its queue every millisecond; after a task it only
    // looks at the exit event, so queued tasks run back to back.
    unsigned int nWaitMs = c_nIdlePollMs;
    while (!pIExitEvent->WaitEvent(nWaitMs)) {
        QmUniqueRef<IQmCPUTask> pITask(_TakeTask());
        nWaitMs = pITask ? 0 : c_nIdlePollMs;
        if (!pITask)
            continue;
        // Read before the job and the report, either of which may release
        // this executor: from here on only locals are touched.
        IQmCPUTaskExecutorNotify* pINotify = m_pINotify;
        // Tasks and reports may be the client's own code. Whatever they
        // throw ends that call only: the worker goes on with the queue, a
        // task that cannot tell counts as not cancelled, one whose run
        // throws has failed.
        bool bCancelled = false;
        QmCallOut("CPU Task IsCancel", [&] { bCancelled = pITask->IsCancel(); });
        if (bCancelled) {
            if (pINotify != nullptr)
                QmCallOut("OnTaskCancel", [&] { pINotify->OnTaskCancel(pITask.Get()); });
        } else {
            bool bSuccess = false;
            QmCallOut("CPU Task Execute", [&] { bSuccess = pITask->Execute(); });
            if (pINotify != nullptr)
                QmCallOut("OnTaskFinish", [&] { pINotify->OnTaskFinish(pITask.Get(), bSuccess); });
        }
    }
    return 0;
}
