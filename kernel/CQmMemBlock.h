#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "IQmMemBlock.h"

// The block flags.
constexpr unsigned int keMemBlockOwnsMemory = 1; // frees its memory with array delete
constexpr unsigned int keMemBlockLockFree = 2;   // LockMemory and UnLockMemory leave the mutex alone

// The clock of recovery times and sweeps: the system clock read at its coarse
// (tick) resolution, far finer than idle times in seconds and far cheaper to
// read on every hand-back.
std::chrono::system_clock::time_point QmRecoveryClockNow();

class CQmMemBlock final : public IQmMemBlock
{
public:
    // The path of every block. Fails, creating nothing, for null data or size 0;
    // memory the block was to own then stays the caller's to free.
    static bool CreateInstance(unsigned int nFlags, unsigned char* pData, unsigned int nSize, IQmMemBlockPool* pIPool,
                               CQmMemBlock** ppBlock);
    ~CQmMemBlock() override;

    unsigned int Release() override;
    bool LockMemory(SQmLockMemory& sLockMemory) override;
    void UnLockMemory() override;
    std::chrono::system_clock::time_point GetRecoveryTime() override;
    void ClearResource() override;

    // Refused (false, the used size stays) beyond the capacity.
    bool SetUsedSize(unsigned int nUsedSize);
    void UpdateRecoveryTime();
    // Whether the block was made by (and still belongs to) that pool.
    bool BelongsTo(const IQmMemBlockPool* pIPool) const { return m_pIPool.load() == pIPool; }
    // Cuts the block loose from a pool that goes away: its last Release then
    // frees it instead of handing it back.
    void DetachFromPool() { m_pIPool.store(nullptr); }
    // A block is handed back when its pool holds the only reference left.
    bool IsHeldByPoolOnly() const { return _GetRefCount() == 1; }
    // Whether the block waits in its pool's free list; read and written only
    // by that pool, under its mutex.
    bool IsFree() const { return m_bFree; }
    void SetFree(bool bFree) { m_bFree = bFree; }

private:
    CQmMemBlock(unsigned int nFlags, unsigned char* pData, unsigned int nSize, IQmMemBlockPool* pIPool);

    const unsigned int m_nFlags;
    unsigned char* const m_pData;
    const unsigned int m_nCapacity;
    unsigned int m_nUsedSize;
    std::mutex m_mutex;
    std::chrono::system_clock::time_point m_tpRecoveryTime;
    // Atomic: a pool being destroyed clears it while users may release the block.
    std::atomic<IQmMemBlockPool*> m_pIPool;
    bool m_bFree = false;
};
