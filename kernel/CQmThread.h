#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "IQmEvent.h"
#include "IQmThread.h"
#include "kernel/QmUniqueRef.h"

class CQmThreadPoolLink;

// A pooled thread object. Its worker, started by the pool, polls the ready
// and exit events and runs the job; the client drives it through IQmThread.
class CQmThread : public IQmThread
{
public:
    static bool CreateIntance(const std::shared_ptr<CQmThreadPoolLink>& pPoolLink, CQmThread** ppThread);

    unsigned int GetThreadKernelID() override;
    pthread_t GetThreadID() override;
    void SetJob(const QmThreadProc& fnJob, const char* pJobName, void* pData) override;
    bool Run(unsigned int* pnResult) override;
    void Stop() override;
    void Exit(unsigned int nMilliseconds) override;
    int SetPriority(EQmThreadPriority ePriority) override;
    EQmThreadStatus GetThreadStatus() override;

    // Called by the worker.
    void SetThreadParam(int nKernelId, pthread_t hThread);
    void SetThreadStatus(EQmThreadStatus eStatus);
    // Runs the job, if one is set, with its data and the exit event.
    void OnProcThread();
    bool IsReady(unsigned int nMilliseconds);
    bool IsExit(unsigned int nMilliseconds);
    void HandBack(EQmThreadStatus eStatus);
    // Back to the state of a thread that waits for a job; the name stays.
    void ResetThread();

private:
    CQmThread() = default;
    bool _Init(const std::shared_ptr<CQmThreadPoolLink>& pPoolLink);

    std::atomic<int> m_nKernelId{0};
    std::atomic<pthread_t> m_hThread{0};
    std::atomic<EQmThreadStatus> m_eStatus{keThreadStatus_Init};
    // Guards the job, its name and data: a client sets them while the worker
    // or the pool may be clearing them.
    std::mutex m_jobMutex;
    char m_szJobName[255] = {};
    QmThreadProc m_fnJob;
    void* m_pData = nullptr;
    QmUniqueRef<IQmEvent> m_pIReadyEvent;
    QmUniqueRef<IQmEvent> m_pIExitEvent;
    std::shared_ptr<CQmThreadPoolLink> m_pPoolLink;
};
