#pragma once

#include "IQmMemBlock.h"

// Holds a memory block's lock for one scope, so that every way out of an
// operation (an early return or an exception) unlocks it. A null block or a
// failed lock leaves it unlocked, with a null data pointer and size 0.
class CQmBlockLock
{
public:
    explicit CQmBlockLock(IQmMemBlock* pIBlock) : m_pIBlock(pIBlock)
    {
        if (m_pIBlock != nullptr && !m_pIBlock->LockMemory(m_sLock)) {
            m_pIBlock = nullptr;
            m_sLock = {};
        }
    }
    ~CQmBlockLock()
    {
        if (m_pIBlock != nullptr)
            m_pIBlock->UnLockMemory();
    }
    CQmBlockLock(const CQmBlockLock&) = delete;
    CQmBlockLock& operator=(const CQmBlockLock&) = delete;

    bool IsLocked() const { return m_pIBlock != nullptr; }
    const IQmMemBlock::SQmLockMemory& Get() const { return m_sLock; }

private:
    IQmMemBlock* m_pIBlock;
    IQmMemBlock::SQmLockMemory m_sLock;
};
