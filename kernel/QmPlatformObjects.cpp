/*
 * Both factories refuse every request, returning false without touching the out pointer.
 */
#include "IQmPlatformObjects.h"

bool QmCreateShareMemory(const char* pName, unsigned int nSize, bool bCreate, IQmShareMemory** ppIShareMemory)
{
    return false;
}

bool QmCreatePipe(const char* pName, bool bCreate, IQmPipe** ppIPipe)
{
    return false;
}
