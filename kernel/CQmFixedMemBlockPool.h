#pragma once

#include <mutex>
#include <set>
#include <vector>

#include "IQmMemBlock.h"

class CQmMemBlock;

// Hands out blocks of one size, at most a maximum count of them, and reuses
// the block handed back last first.
class CQmFixedMemBlockPool final : public IQmFixedMemBlockPool
{
public:
    static bool CreateInstance(unsigned int nBlockSize, unsigned int nMaxCount, double dIdleSeconds,
                               CQmFixedMemBlockPool** ppPool);

    bool RecoveryResource(IQmMemBlock* pBlock) override;
    void FreeUnuseMemory() override;
    unsigned int GetMemorySize() override;
    bool QueryBlock(IQmMemBlock** ppBlock) override;
    unsigned int GetCount() override;

    // QueryBlock for callers that need the block's own class.
    bool QueryMemBlock(CQmMemBlock** ppBlock);

private:
    CQmFixedMemBlockPool(unsigned int nBlockSize, unsigned int nMaxCount, double dIdleSeconds);
    ~CQmFixedMemBlockPool() override;

    // Makes a block over new memory; the caller holds the pool's mutex.
    CQmMemBlock* _MakeBlock();

    const unsigned int m_nBlockSize;
    const unsigned int m_nMaxCount;
    std::mutex m_mutex;
    std::set<CQmMemBlock*> m_setBlocks; // every block made and not freed; the pool holds one reference on each
    // The free list as a stack: the back is the block handed back last (reused
    // first), the front the one that has waited longest (swept first). A
    // vector keeps its storage, where a deque would allocate and free a node
    // as one block goes out and back.
    std::vector<CQmMemBlock*> m_vFreeBlocks;
    const double m_dIdleSeconds;
};
