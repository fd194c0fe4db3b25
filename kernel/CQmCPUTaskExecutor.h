/*
 * Declares the executor that spreads tasks over at most 64 single executors, each with one queue
 * and one worker, addressed by index.
 */
#pragma once

#include "IQmCPUTaskExecutor.h"
#include "kernel/CQmCPUTaskSingleExecutor.h"
#include "kernel/QmUniqueRef.h"

class CQmCPUTaskExecutor : public IQmCPUTaskExecutor
{
public:
    static constexpr unsigned int c_nMaxExecutors = 64;

    static bool CreateInstance(unsigned int nCount, IQmCPUTaskExecutor** ppIExecutor);

    // Refuses a null task, an index at or above the count, and an empty entry.
    bool AddTask(IQmCPUTask* pITask, unsigned int nIndex) override;
    void CancelTask(IQmCPUTask* pITask) override;
    void CancelAllTask() override;
    void SetTaskNotify(IQmCPUTaskExecutorNotify* pINotify) override;
    unsigned int QueryIdleCPU() override;

private:
    CQmCPUTaskExecutor() = default;
    ~CQmCPUTaskExecutor() override;
    bool _Init(unsigned int nCount);

    // Entries set up, empty ones included; it may be lower than the count asked for.
    unsigned int m_nCount = 0;
    // An entry stays empty when its single executor could not be made.
    QmUniqueRef<CQmCPUTaskSingleExecutor> m_apExecutors[c_nMaxExecutors];
};
