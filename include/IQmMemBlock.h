#pragma once

#include <chrono>

#include "IQmUnknown.h"

class IQmMemBlockPool;

// Reference-counted byte buffer exchanged between the subsystems. Its memory
// never moves, so users may keep the data pointer after unlocking. A block
// from a pool goes back to it when its count falls from 2 to 1.
class QM_API IQmMemBlock : public IQmUnknown
{
public:
    struct SQmLockMemory
    {
        unsigned char* pData = nullptr;
        unsigned int nDataSize = 0; // the used size, not the capacity
    };

    // Holds the block's (non-recursive) mutex until UnLockMemory.
    virtual bool LockMemory(SQmLockMemory& sLockMemory) = 0;
    virtual void UnLockMemory() = 0;
    virtual std::chrono::system_clock::time_point GetRecoveryTime() = 0;
    virtual void ClearResource() = 0;
};

class QM_API IQmMemBlockPool : public IQmUnknown
{
public:
    virtual bool RecoveryResource(IQmMemBlock* pBlock) = 0;
    // Frees the blocks that stayed idle for at least the pool's idle time.
    virtual void FreeUnuseMemory() = 0;
    virtual unsigned int GetMemorySize() = 0;
};

// Hands out blocks of one size, at most a fixed number of them.
class QM_API IQmFixedMemBlockPool : public IQmMemBlockPool
{
public:
    virtual bool QueryBlock(IQmMemBlock** ppBlock) = 0;
    virtual unsigned int GetCount() = 0;
};

// Serves blocks of any size from 32768-byte size classes; the block's used
// size is the size asked for.
class QM_API IQmRandomMemBlockPool : public IQmMemBlockPool
{
public:
    virtual bool QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock) = 0;
};

// A block that owns nSize new bytes.
QM_API bool QmCreateCustomMemBlock(unsigned int nSize, IQmMemBlock** ppBlock);
// A block over the caller's memory, which must outlive the block.
QM_API bool QmCreateCustomMemBlock(unsigned char* pData, unsigned int nSize, IQmMemBlock** ppBlock);
QM_API bool QmCreateFixedMemPool(unsigned int nBlockSize, unsigned int nMaxCount, double dIdleSeconds,
                                 IQmFixedMemBlockPool** ppPool);
QM_API bool QmCreateRandomMemPool(double dIdleSeconds, IQmRandomMemBlockPool** ppPool);
