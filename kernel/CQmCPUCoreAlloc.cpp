#include "kernel/CQmCPUCoreAlloc.h"

#include <sched.h>
#include <sys/sysinfo.h>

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
    const int nOnline = get_nprocs();
    m_nCoreCount = nOnline > 0 ? static_cast<unsigned int>(nOnline) : 0;
    return m_nCoreCount != 0;
}

bool CQmCPUCoreAlloc::SetThreadToCPUCore(unsigned int nCore, int nKernelThreadId) const
{
    // cpu_set_t has room for 1024 processors.
    if (nCore >= m_nCoreCount || nCore >= CPU_SETSIZE)
        return false;
    cpu_set_t sCpuSet;
    CPU_ZERO(&sCpuSet);
    CPU_SET(nCore, &sCpuSet);
    if (sched_setaffinity(nKernelThreadId, sizeof(sCpuSet), &sCpuSet) != 0)
        return false;
    CPU_ZERO(&sCpuSet);
    if (sched_getaffinity(nKernelThreadId, sizeof(sCpuSet), &sCpuSet) != 0)
        return false;
    return CPU_ISSET(nCore, &sCpuSet);
}
