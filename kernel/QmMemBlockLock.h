#pragma once

#include "IQmMemBlock.h"

// Holds a memory block's lock for one scope, so that every way out of an
// operation unlocks it.
class CQmMemBlockLock
{
  public:
    explicit CQmMemBlockLock(IQmMemBlock* pBlock) : m_pBlock(pBlock)
    {
        if (!m_pBlock->LockMemory(m_sLock))
            m_pBlock = nullptr;
    }
    ~CQmMemBlockLock()
    {
        if (m_pBlock != nullptr)
            m_pBlock->UnLockMemory();
    }
    CQmMemBlockLock(const CQmMemBlockLock&) = delete;
    CQmMemBlockLock& operator=(const CQmMemBlockLock&) = delete;

    bool IsLocked() const { return m_pBlock != nullptr; }
    const IQmMemBlock::SQmLockMemory& Get() const { return m_sLock; }

  private:
    IQmMemBlock* m_pBlock;
    IQmMemBlock::SQmLockMemory m_sLock;
};
