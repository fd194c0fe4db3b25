#pragma once

#include "IQmThreadPool.h"

// QmKernel::Init with the factory of the process-wide pool as a parameter,
// so that the failure of that step can be exercised.
using QmThreadPoolFactory = bool (*)(unsigned int nThreadCount, IQmThreadPool** ppIThreadPool);
bool QmKernelInit(unsigned int nThreadCount, QmThreadPoolFactory pfnCreatePool);

// What the first QmKernel::Init restores in the settings record.
void QmGlobalSettingOnKernelStart();
