#include "kernel/CQmThread.h"

#include <cstring>
#include <new>
#include <utility>

#include "QmKernel.h"
#include "QmLogUtils.h"
#include "QmSleep.h"
#include "QmText.h"
#include "kernel/CQmThreadPoolLink.h"
#include "kernel/QmCallOut.h"
#include "kernel/QmHandOut.h"
#include "kernel/QmSteadyClock.h"

bool CQmThread::CreateIntance(const std::shared_ptr<CQmThreadPoolLink>& pPoolLink, CQmThread** ppThread)
{
    if (ppThread == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmThread(), ppThread, keFailedOut_Keep,
                     [&](CQmThread& sObject) { return sObject._Init(pPoolLink); });
}

bool CQmThread::_Init(const std::shared_ptr<CQmThreadPoolLink>& pPoolLink)
{
    if (!pPoolLink)
        return false;
    m_pPoolLink = pPoolLink;
    // A failure here leaves one or both events empty; CreateIntance then releases the object, so
    // no caller sees it half built.
    return QmKernel::QmCreateEvent(true, false, m_pIReadyEvent.Put()) &&
           QmKernel::QmCreateEvent(true, false, m_pIExitEvent.Put());
}

unsigned int CQmThread::GetThreadKernelID()
{
    return static_cast<unsigned int>(m_nKernelId.load());
}

pthread_t CQmThread::GetThreadID()
{
    return m_hThread.load();
}

void CQmThread::SetJob(const QmThreadProc& fnJob, const char* pJobName, void* pData)
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    try {
        m_fnJob = fnJob;
    } catch (...) {
        // A job that cannot be copied is not set, so Run refuses it.
        m_fnJob = nullptr;
    }
    _qmstrcpy(m_szJobName, sizeof(m_szJobName), pJobName);
    m_pData = pData;
}

bool CQmThread::Run(unsigned int* pnResult)
{
    if (pnResult != nullptr)
        *pnResult = 0xFFFFFFFFu;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (!m_fnJob)
            return false;
    }
    // The job starts at the worker's next poll, not inside this call, so true means accepted, not
    // finished.
    m_pIReadyEvent->SetEvent();
    return true;
}

void CQmThread::Stop()
{
    if (m_eStatus.load() != keThreadStatus_Running)
        return;
    // The job receives this same event and has to watch it, because the wait below has no time
    // limit. A job must not call Stop on its own thread: the status stays Running until that job
    // has returned.
    m_pIExitEvent->SetEvent();
    while (m_eStatus.load() == keThreadStatus_Running)
        QmSleep(2);
}

void CQmThread::Exit(unsigned int nMilliseconds)
{
    const EQmThreadStatus eStatus = m_eStatus.load();
    if (eStatus != keThreadStatus_Ready && eStatus != keThreadStatus_Running)
        return;
    m_pIExitEvent->SetEvent();
    const QmSteadyTime tStart = QmSteadyNow();
    // nMilliseconds does not bound this loop, though the time spent here counts in the next one.
    // It ends when the worker hands the thread back or starts the job.
    while (m_eStatus.load() == keThreadStatus_Ready)
        QmSleep(2);
    while (m_eStatus.load() == keThreadStatus_Running) {
        if (QmElapsedMilliseconds(tStart) >= nMilliseconds) {
            // Giving up does not end the worker: the job runs on, and its hand-back later replaces
            // the Killed status.
            m_hThread.store(0);
            // Only a job that is still running is given up on.
            EQmThreadStatus eRunning = keThreadStatus_Running;
            // The exchange fails if the worker has just handed the thread back, so a Finished
            // status is not overwritten with Killed.
            m_eStatus.compare_exchange_strong(eRunning, keThreadStatus_Killed);
            return;
        }
        QmSleep(1);
    }
}

int CQmThread::SetPriority(EQmThreadPriority ePriority)
{
    // No scheduling policy is applied to a running worker.
    return -1;
}

IQmThread::EQmThreadStatus CQmThread::GetThreadStatus()
{
    return m_eStatus.load();
}

void CQmThread::SetThreadParam(int nKernelId, pthread_t hThread)
{
    m_nKernelId.store(nKernelId);
    m_hThread.store(hThread);
}

void CQmThread::SetThreadStatus(EQmThreadStatus eStatus)
{
    m_eStatus.store(eStatus);
}

void CQmThread::OnProcThread()
{
    QmThreadProc fnJob;
    void* pData = nullptr;
    char szJobName[sizeof(m_szJobName)];
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (!m_fnJob)
            return;
        fnJob = std::move(m_fnJob);
        m_fnJob = nullptr;
        pData = m_pData;
        std::memcpy(szJobName, m_szJobName, sizeof(szJobName));
    }
    m_eStatus.store(keThreadStatus_Running);
    QmLogUtils::PrintLog(keLogLevel_Trace, "ThreadID %d Fun Name %s", m_nKernelId.load(), szJobName);
    // A job that throws has returned all the same; the worker lives on.
    QmCallOut("Thread Job", [&] { fnJob(pData, m_pIExitEvent.Get()); });
}

bool CQmThread::IsReady(unsigned int nMilliseconds)
{
    return m_pIReadyEvent->WaitEvent(nMilliseconds);
}

bool CQmThread::IsExit(unsigned int nMilliseconds)
{
    return m_pIExitEvent->WaitEvent(nMilliseconds);
}

void CQmThread::HandBack(EQmThreadStatus eStatus)
{
    m_pPoolLink->HandBack(this, eStatus);
}

void CQmThread::ResetThread()
{
    m_pIReadyEvent->ResetEvent();
    m_pIExitEvent->ResetEvent();
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_fnJob = nullptr;
    m_pData = nullptr;
}
