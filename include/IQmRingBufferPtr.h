#pragma once

#include "IQmUnknown.h"

// Byte queue of fixed capacity for one producer and one consumer that work in
// the buffer's own memory: a lock lends the readable data or the free space as
// one region or, where it wraps around the end, two; the unlock commits how
// many bytes were consumed or written. One mutex serves both sides and is held
// from each lock to its unlock (not recursive: unlock before locking again),
// so every lock must be followed by its unlock, also when nothing was lent.
class QM_API IQmRingBufferPtr : public IQmUnknown
{
public:
    struct SQmRingBuffLockData
    {
        unsigned char* pData1 = nullptr; // the first (or only) region
        unsigned int nSize1 = 0;
        unsigned char* pData2 = nullptr; // the buffer's start when the region wraps, else null
        unsigned int nSize2 = 0;
        unsigned int nPartCount = 0; // 0 nothing lent, 1 or 2 regions
        unsigned int nTotalSize = 0; // nSize1 + nSize2
    };

    virtual void LockReadPtr(SQmRingBuffLockData& sLockData) = 0;
    // Consumes nSize bytes and releases the lock; false (nothing consumed)
    // beyond what is readable.
    virtual bool UnlockReadPtr(unsigned int nSize) = 0;
    // The readable bytes, without the lock: may be stale by the time it is used.
    virtual unsigned int CanReadSize() = 0;
    // The first write lock allocates the buffer; when that fails nothing is lent.
    virtual void LockWritePtr(SQmRingBuffLockData& sLockData) = 0;
    // Commits nSize written bytes and releases the lock; false (nothing
    // committed) beyond the free space.
    virtual bool UnlockWritePtr(unsigned int nSize) = 0;
};

// False for capacity 0 or a null out pointer (left untouched).
QM_API bool QmCreateRingBufferPtr(unsigned int nCapacity, IQmRingBufferPtr** ppRingBuffer);
