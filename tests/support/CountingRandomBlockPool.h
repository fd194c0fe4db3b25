#pragma once

#include <atomic>

#include "IQmMemBlock.h"

// A random-size block pool that counts what is asked of it and serves fresh
// heap blocks (CountingMemBlock) of exactly the size asked for; it can be
// told to refuse. Test-owned: it never deletes itself.
class CountingRandomBlockPool : public IQmRandomMemBlockPool
{
public:
    void AddRef() override;
    unsigned int Release() override;

    bool QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock) override;
    bool RecoveryResource(IQmMemBlock* pBlock) override;
    void FreeUnuseMemory() override;
    unsigned int GetMemorySize() override;

    unsigned int RefCount() const { return m_nRefCount.load(); }
    // Blocks handed out and not yet freed.
    int LiveBlocks() const { return m_nLiveBlocks.load(); }

    std::atomic<bool> m_bRefuse{false};
    std::atomic<int> m_nQueryCalls{0};
    std::atomic<unsigned int> m_nLastSize{0};

private:
    std::atomic<unsigned int> m_nRefCount{1};
    std::atomic<int> m_nLiveBlocks{0};
};
