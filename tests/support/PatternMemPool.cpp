/*
 * Hands out pattern-filled blocks and can refuse, shorten or make unlockable chosen queries by
 * their number. Blocks report lifetime and lock misuse back through a raw pool pointer, so the
 * pool must outlive them.
 */
#include "PatternMemPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

// Owns its bytes and is deleted with its last reference, so ASan reports any
// use of a block after its user gave it back.
class PatternMemBlock : public IQmMemBlock
{
public:
    PatternMemBlock(PatternMemPool* pPool, unsigned int nSize, bool bRefuseLock)
        : m_pPool(pPool), m_pData(new unsigned char[nSize == 0 ? 1 : nSize]), m_nSize(nSize), m_bRefuseLock(bRefuseLock)
    {
        std::memset(m_pData.get(), PatternMemPool::c_byPattern, nSize);
        ++m_pPool->m_nLive;
    }
    ~PatternMemBlock() override
    {
        --m_pPool->m_nLive;
        // A default thread id means unlocked. A block freed while locked is counted, then
        // unlocked, because destroying a held mutex is undefined.
        if (m_owner != std::thread::id()) {
            ++m_pPool->m_nReleasedLocked;
            --m_pPool->m_nLocked;
            m_mutex.unlock();
        }
    }

    bool LockMemory(SQmLockMemory& sLockMemory) override
    {
        if (m_bRefuseLock)
            return false;
        // Locking a std::mutex again on the owning thread is undefined, so the repeat is counted
        // and refused.
        if (m_owner == std::this_thread::get_id()) {
            ++m_pPool->m_nRepeatedLocks;
            return false;
        }
        m_mutex.lock();
        m_owner = std::this_thread::get_id();
        ++m_pPool->m_nLocked;
        sLockMemory.pData = m_pData.get();
        sLockMemory.nDataSize = m_nSize;
        return true;
    }
    void UnLockMemory() override
    {
        --m_pPool->m_nLocked;
        // Cleared before the unlock; afterwards it could erase the id of the next thread to lock.
        m_owner = std::thread::id();
        m_mutex.unlock();
    }
    std::chrono::system_clock::time_point GetRecoveryTime() override { return {}; }
    void ClearResource() override {}

private:
    PatternMemPool* m_pPool;
    std::unique_ptr<unsigned char[]> m_pData;
    unsigned int m_nSize;
    bool m_bRefuseLock;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};

bool PatternMemPool::QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock)
{
    // Recorded first, so queries count from 1 and refused ones keep their number.
    m_vSizes.push_back(nSize);
    const size_t nQuery = m_vSizes.size();
    if (std::find(m_vRefused.begin(), m_vRefused.end(), nQuery) != m_vRefused.end())
        return false;
    // A size of 0 is left alone, as subtracting 1 would wrap around.
    const bool bShort = m_nShortFrom != 0 && nQuery >= m_nShortFrom && nSize > 0;
    const bool bRefuseLock = std::find(m_vLockRefused.begin(), m_vLockRefused.end(), nQuery) != m_vLockRefused.end();
    *ppBlock = new PatternMemBlock(this, bShort ? nSize - 1 : nSize, bRefuseLock);
    return true;
}

bool PatternMemPool::RecoveryResource(IQmMemBlock*)
{
    return false;
}
