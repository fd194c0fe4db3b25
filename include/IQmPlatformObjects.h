#pragma once

#include "IQmUnknown.h"

// Shared memory and named pipes do not exist on this platform: the
// interfaces have no operations and the factories always answer false.
class QM_API IQmShareMemory : public IQmUnknown
{
};

class QM_API IQmPipe : public IQmUnknown
{
};

QM_API bool QmCreateShareMemory(const char* pName, unsigned int nSize, bool bCreate, IQmShareMemory** ppIShareMemory);
QM_API bool QmCreatePipe(const char* pName, bool bCreate, IQmPipe** ppIPipe);
