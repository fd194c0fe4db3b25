#include "kernel/CQmCPUTask.h"

#include <new>

#include "QmKernel.h"
#include "kernel/QmCallOut.h"
#include "kernel/QmHandOut.h"

bool CQmCPUTask::CreateInstance(CQmCPUTask** ppTask)
{
    if (ppTask == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmCPUTask(), ppTask, keFailedOut_Keep);
}

bool QmKernel::QmCreateCPUTask(const SQmThreadProcInfo& sInfo, IQmCPUTask** ppITask)
{
    if (ppITask == nullptr)
        return false;
    CQmCPUTask* pTask = nullptr;
    if (!CQmCPUTask::CreateInstance(&pTask))
        return false;
    // Copying the callable may throw; the new task is then released and the caller's pointer stays
    // untouched.
    try {
        pTask->SetJob(sInfo.fnThreadProc, sInfo.pData);
    } catch (...) {
        pTask->Release();
        return false;
    }
    *ppITask = pTask;
    return true;
}

void CQmCPUTask::SetJob(const QmThreadProc& fnJob, void* pData)
{
    // Null data leaves an earlier job in place.
    if (pData == nullptr)
        return;
    m_fnJob = fnJob;
    m_pData = pData;
}

void CQmCPUTask::ClearResource()
{
    m_fnJob = nullptr;
    m_pData = nullptr;
    m_bFinished = false;
    m_bCancelled = false;
}

bool CQmCPUTask::Execute()
{
    if (m_pData == nullptr || !m_fnJob)
        return false;
    if (m_bFinished)
        return true;
    // A job that throws has failed.
    bool bSucceeded = false;
    QmCallOut("CPU Task Job", [&] { bSucceeded = m_fnJob(m_pData, nullptr) == 0; });
    m_bSucceeded = bSucceeded;
    m_bFinished = true;
    return bSucceeded;
}

bool CQmCPUTask::IsFinish(bool* pbSuccess)
{
    // Finished is read first: once it is set, the success beside it is final.
    const bool bFinished = m_bFinished;
    if (pbSuccess != nullptr)
        *pbSuccess = m_bSucceeded;
    return bFinished;
}

void CQmCPUTask::Cancel(bool bCancel)
{
    m_bCancelled = bCancel;
}

bool CQmCPUTask::IsCancel()
{
    return m_bCancelled;
}
