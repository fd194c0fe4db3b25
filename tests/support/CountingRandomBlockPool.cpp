/*
 * Serves a new counting block per request and tracks live ones through a counter that the blocks
 * themselves update, so the pool must outlive them.
 */
#include "CountingRandomBlockPool.h"

#include "CountingMemBlock.h"

void CountingRandomBlockPool::AddRef()
{
    ++m_nRefCount;
}

unsigned int CountingRandomBlockPool::Release()
{
    return --m_nRefCount;
}

bool CountingRandomBlockPool::QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock)
{
    // Call count and size are recorded first, so refused requests show too.
    ++m_nQueryCalls;
    m_nLastSize = nSize;
    if (m_bRefuse || ppBlock == nullptr)
        return false;
    *ppBlock = new CountingMemBlock(nSize, &m_nLiveBlocks);
    return true;
}

// Its blocks have no pool, so nothing comes back here.
bool CountingRandomBlockPool::RecoveryResource(IQmMemBlock* /*pBlock*/)
{
    return false;
}

void CountingRandomBlockPool::FreeUnuseMemory() {}

unsigned int CountingRandomBlockPool::GetMemorySize()
{
    return 0;
}
