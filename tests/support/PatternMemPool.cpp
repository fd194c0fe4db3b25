/*
 * Serves pattern-filled heap blocks and numbers the queries by the length of the list of asked
 * sizes, which decides whether a query is refused or cut short.
 */
#include "PatternMemPool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

// Owns its bytes and is deleted with its last reference, so ASan reports any
// use of a block after its user gave it back.
class PatternMemBlock : public IQmMemBlock
{
public:
    // A size of 0 still allocates one byte, while the reported size stays 0.
    PatternMemBlock(PatternMemPool* pPool, unsigned int nSize)
        : m_pPool(pPool), m_pData(new unsigned char[nSize == 0 ? 1 : nSize]), m_nSize(nSize)
    {
        std::memset(m_pData.get(), PatternMemPool::c_byPattern, nSize);
        ++m_pPool->m_nLive;
    }
    // Writes to the pool, so the pool must outlive its blocks.
    ~PatternMemBlock() override { --m_pPool->m_nLive; }

    bool LockMemory(SQmLockMemory& sLockMemory) override
    {
        m_mutex.lock();
        sLockMemory.pData = m_pData.get();
        sLockMemory.nDataSize = m_nSize;
        return true;
    }
    void UnLockMemory() override { m_mutex.unlock(); }
    std::chrono::system_clock::time_point GetRecoveryTime() override { return {}; }
    void ClearResource() override {}

private:
    PatternMemPool* m_pPool;
    std::unique_ptr<unsigned char[]> m_pData;
    unsigned int m_nSize;
    std::mutex m_mutex;
};

bool PatternMemPool::QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock)
{
    // Recorded before the refusal check, so a refused query uses up its number too.
    m_vSizes.push_back(nSize);
    const size_t nQuery = m_vSizes.size();
    if (std::find(m_vRefused.begin(), m_vRefused.end(), nQuery) != m_vRefused.end())
        return false;
    // With a start of 2, two queries for 100 bytes get 100 and then 99; a size of 0 is left alone
    // because it would wrap around.
    const bool bShort = m_nShortFrom != 0 && nQuery >= m_nShortFrom && nSize > 0;
    *ppBlock = new PatternMemBlock(this, bShort ? nSize - 1 : nSize);
    return true;
}

bool PatternMemPool::RecoveryResource(IQmMemBlock*)
{
    return false;
}
