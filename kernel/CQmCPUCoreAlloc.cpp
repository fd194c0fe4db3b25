#include "kernel/CQmCPUCoreAlloc.h"

#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <new>

#include "kernel/QmHandOut.h"

bool CQmCPUCoreAlloc::CreateInstance(CQmCPUCoreAlloc** ppCoreAlloc)
{
    if (ppCoreAlloc == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmCPUCoreAlloc(), ppCoreAlloc, keFailedOut_Keep,
                     [&](CQmCPUCoreAlloc& sObject) { return sObject._Init(); });
}

bool CQmCPUCoreAlloc::_Init()
{
    // The process's mask, not the calling thread's: the caller may itself be
    // pinned. Without a mask every online processor counts.
    cpu_set_t sCpuSet;
    CPU_ZERO(&sCpuSet);
    if (sched_getaffinity(getpid(), sizeof(sCpuSet), &sCpuSet) == 0) {
        m_vProcessors.reserve(static_cast<size_t>(CPU_COUNT(&sCpuSet)));
        for (int nProcessor = 0; nProcessor < CPU_SETSIZE; ++nProcessor)
            if (CPU_ISSET(nProcessor, &sCpuSet))
                m_vProcessors.push_back(nProcessor);
    } else {
        for (int nProcessor = 0; nProcessor < get_nprocs() && nProcessor < CPU_SETSIZE; ++nProcessor)
            m_vProcessors.push_back(nProcessor);
    }
    return !m_vProcessors.empty();
}

bool CQmCPUCoreAlloc::SetThreadToCPUCore(unsigned int nCore, int nKernelThreadId) const
{
    if (nCore >= m_vProcessors.size())
        return false;
    const int nProcessor = m_vProcessors[nCore];
    cpu_set_t sCpuSet;
    CPU_ZERO(&sCpuSet);
    CPU_SET(nProcessor, &sCpuSet);
    if (sched_setaffinity(nKernelThreadId, sizeof(sCpuSet), &sCpuSet) != 0)
        return false;
    CPU_ZERO(&sCpuSet);
    if (sched_getaffinity(nKernelThreadId, sizeof(sCpuSet), &sCpuSet) != 0)
        return false;
    return CPU_ISSET(nProcessor, &sCpuSet);
}
