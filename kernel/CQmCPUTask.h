/*
 * Declares a task that carries one callable and its data pointer behind the interface through
 * which queues and workers run, cancel and query it.
 */
#pragma once

#include <atomic>

#include "IQmCPUTask.h"
#include "IQmThread.h"

class CQmCPUTask : public IQmCPUTask
{
public:
    // An empty task.
    static bool CreateInstance(CQmCPUTask** ppTask);

    // Stores both only when pData is not null.
    void SetJob(const QmThreadProc& fnJob, void* pData);

    void ClearResource() override;
    bool Execute() override;
    bool IsFinish(bool* pbSuccess) override;
    void Cancel(bool bCancel) override;
    bool IsCancel() override;

private:
    CQmCPUTask() = default;

    QmThreadProc m_fnJob;
    void* m_pData = nullptr;
    // Atomic, because a client may cancel or query the task while a worker handles it.
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bSucceeded{false};
};
