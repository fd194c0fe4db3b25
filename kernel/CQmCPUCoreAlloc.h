#pragma once

#include <vector>

#include "IQmUnknown.h"

// Knows the processors the process may run on (its affinity mask when it is
// created, so taskset, container CPU sets and schedulers are honoured) and
// pins threads to one of them: core index i is the i-th processor of the mask.
class CQmCPUCoreAlloc : public IQmUnknown
{
public:
    static bool CreateInstance(CQmCPUCoreAlloc** ppCoreAlloc);

    unsigned int GetCPUCoreCount() const { return static_cast<unsigned int>(m_vProcessors.size()); }
    // Restricts the thread to the processor of core index nCore; true when the
    // affinity read back holds that processor.
    bool SetThreadToCPUCore(unsigned int nCore, int nKernelThreadId) const;

private:
    CQmCPUCoreAlloc() = default;
    bool _Init();

    // The processor numbers of the mask, in increasing order.
    std::vector<int> m_vProcessors;
};
