#pragma once

#include <cstddef>
#include <vector>

#include "IQmMemBlock.h"

// A block pool for tests: every block comes filled with a pattern, so a test
// can tell bytes the user cleared from bytes it never touched; the n-th query
// (counted from 1) can be refused; every asked size is recorded.
class PatternMemPool : public IQmRandomMemBlockPool
{
public:
    static constexpr unsigned char c_byPattern = 0xA5;

    bool QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock) override;
    bool RecoveryResource(IQmMemBlock* pBlock) override;
    void FreeUnuseMemory() override {}
    unsigned int GetMemorySize() override { return 0; }

    // Refuses the query with this number (1 for the first).
    void RefuseQuery(size_t nQuery) { m_vRefused.push_back(nQuery); }
    // Hands out blocks one byte smaller than asked from query nQuery on.
    void ShortChangeFrom(size_t nQuery) { m_nShortFrom = nQuery; }

    size_t QueryCount() const { return m_vSizes.size(); }
    const std::vector<unsigned int>& QueriedSizes() const { return m_vSizes; }
    // Blocks handed out and not yet released by their users.
    int LiveBlocks() const { return m_nLive; }

    // ---- lock checks ----
    // The block of query nQuery (counted from 1) refuses every lock.
    void FailLockOf(size_t nQuery) { m_vLockRefused.push_back(nQuery); }
    // Blocks locked right now.
    int LockedBlocks() const { return m_nLocked; }
    // Blocks whose last reference went while they were locked.
    int ReleasedLocked() const { return m_nReleasedLocked; }
    // Locks asked for by the thread that already held the block's lock: they
    // would deadlock a non-recursive lock, so they are refused and counted.
    int RepeatedLocks() const { return m_nRepeatedLocks; }
    // ---- end of lock checks ----

private:
    friend class PatternMemBlock;
    std::vector<unsigned int> m_vSizes;
    std::vector<size_t> m_vRefused;
    size_t m_nShortFrom = 0;
    int m_nLive = 0;
    std::vector<size_t> m_vLockRefused;
    int m_nLocked = 0;
    int m_nReleasedLocked = 0;
    int m_nRepeatedLocks = 0;
};
