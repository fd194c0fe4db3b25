#pragma once

#include "IQmUnknown.h"

// Knows the number of online processors and pins threads to one of them.
class CQmCPUCoreAlloc : public IQmUnknown
{
public:
    static bool CreateInstance(CQmCPUCoreAlloc** ppCoreAlloc);

    unsigned int GetCPUCoreCount() const { return m_nCoreCount; }
    // Restricts the thread to nCore; true when the affinity read back holds it.
    bool SetThreadToCPUCore(unsigned int nCore, int nKernelThreadId) const;

private:
    CQmCPUCoreAlloc() = default;
    bool _Init();

    unsigned int m_nCoreCount = 0;
};
