#pragma once

#include <vector>

#include "IQmMemBlock.h"

// A copy of a block's used bytes; empty when it does not lock.
inline std::vector<unsigned char> QmBlockBytes(IQmMemBlock* pBlock)
{
    IQmMemBlock::SQmLockMemory sLock;
    if (!pBlock->LockMemory(sLock))
        return {};
    std::vector<unsigned char> vBytes(sLock.pData, sLock.pData + sLock.nDataSize);
    pBlock->UnLockMemory();
    return vBytes;
}
