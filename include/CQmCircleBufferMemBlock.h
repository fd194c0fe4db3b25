#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "IQmMemBlock.h"

// A block over a region of a circle-buffer pool's memory. It shares the
// ownership of that memory, so a block the application still holds stays
// valid after its pool is gone. LockMemory always takes the block's mutex.
class QM_API CQmCircleBufferMemBlock final : public IQmMemBlock
{
public:
    // The region is nSize bytes at pData inside the memory pMemory owns.
    static bool CreateInstance(std::shared_ptr<unsigned char[]> pMemory, unsigned char* pData, unsigned int nSize,
                               IQmMemBlockPool* pIPool, CQmCircleBufferMemBlock** ppBlock);

    unsigned int Release() override;
    bool LockMemory(SQmLockMemory& sLockMemory) override;
    void UnLockMemory() override;
    std::chrono::system_clock::time_point GetRecoveryTime() override;
    void ClearResource() override;

    // A block is handed back when its pool holds the only reference left.
    bool IsHeldByPoolOnly() const { return _GetRefCount() == 1; }
    // Cuts the block loose from a pool that goes away.
    void DetachFromPool() { m_pIPool.store(nullptr); }

private:
    CQmCircleBufferMemBlock(std::shared_ptr<unsigned char[]> pMemory, unsigned char* pData, unsigned int nSize,
                            IQmMemBlockPool* pIPool);

    const std::shared_ptr<unsigned char[]> m_pMemory;
    unsigned char* const m_pData;
    const unsigned int m_nSize;
    std::mutex m_mutex;
    const std::chrono::system_clock::time_point m_tpRecoveryTime;
    std::atomic<IQmMemBlockPool*> m_pIPool;
};
