#include "kernel/CQmCPUTaskExecutor.h"

#include <algorithm>
#include <new>

#include "QmKernel.h"
#include "kernel/QmHandOut.h"

bool CQmCPUTaskExecutor::CreateInstance(unsigned int nCount, IQmCPUTaskExecutor** ppIExecutor)
{
    if (ppIExecutor == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmCPUTaskExecutor(), ppIExecutor, keFailedOut_Keep,
                     [&](CQmCPUTaskExecutor& sObject) { return sObject._Init(nCount); });
}

bool QmCreateCPUTaskExecutor(unsigned int nCount, IQmCPUTaskExecutor** ppIExecutor)
{
    return CQmCPUTaskExecutor::CreateInstance(nCount, ppIExecutor);
}

bool CQmCPUTaskExecutor::_Init(unsigned int nCount)
{
    if (nCount == 0)
        return false;
    nCount = std::min({nCount, QmKernel::QmCpuCoreCount(), c_nMaxExecutors});
    // A lone worker is left free to run on any core.
    if (nCount == 1) {
        CQmCPUTaskSingleExecutor::CreateInstance(keAnyCore, m_apExecutors[0].Put());
    } else {
        for (unsigned int i = 0; i < nCount; ++i)
            CQmCPUTaskSingleExecutor::CreateInstance(i, m_apExecutors[i].Put());
    }
    m_nCount = nCount;
    return true;
}

CQmCPUTaskExecutor::~CQmCPUTaskExecutor()
{
    for (unsigned int i = 0; i < m_nCount; ++i) {
        if (m_apExecutors[i]) {
            // Queued tasks are dropped first, so that the release below has no backlog behind the
            // task in hand.
            m_apExecutors[i]->CancelAllTask();
            m_apExecutors[i].Reset();
        }
    }
}

bool CQmCPUTaskExecutor::AddTask(IQmCPUTask* pITask, unsigned int nIndex)
{
    if (pITask == nullptr || nIndex >= m_nCount || !m_apExecutors[nIndex])
        return false;
    return m_apExecutors[nIndex]->AddTask(pITask);
}

void CQmCPUTaskExecutor::CancelTask(IQmCPUTask* pITask)
{
    // Only marks the task: it stays queued until its worker reaches it and reports it as
    // cancelled. Execution already begun is not interrupted from here.
    if (pITask != nullptr)
        pITask->Cancel(true);
}

void CQmCPUTaskExecutor::CancelAllTask()
{
    for (unsigned int i = 0; i < m_nCount; ++i)
        if (m_apExecutors[i])
            m_apExecutors[i]->CancelAllTask();
}

void CQmCPUTaskExecutor::SetTaskNotify(IQmCPUTaskExecutorNotify* pINotify)
{
    for (unsigned int i = 0; i < m_nCount; ++i)
        if (m_apExecutors[i])
            m_apExecutors[i]->SetTaskNotify(pINotify);
}

unsigned int CQmCPUTaskExecutor::QueryIdleCPU()
{
    unsigned int nChosen = 0;
    unsigned int nLowest = 0xFFFFFFFFu;
    for (unsigned int i = 0; i < m_nCount; ++i) {
        if (!m_apExecutors[i])
            continue;
        const unsigned int nTasks = m_apExecutors[i]->GetCPUTaskCount();
        // Strictly lower, so ties keep the smaller index: counts 2, 1, 1 choose index 1. With no
        // usable entry the result stays 0, which AddTask then refuses.
        if (nTasks < nLowest) {
            nChosen = i;
            nLowest = nTasks;
            if (nTasks == 0)
                break;
        }
    }
    return nChosen;
}
