#include "CQmFixedMemBlockPool.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <typeinfo>

#include "CQmMemBlock.h"
#include "QmLogUtils.h"
#include "QmMemorySize.h"
#include "kernel/QmHandOut.h"

CQmFixedMemBlockPool::CQmFixedMemBlockPool(unsigned int nBlockSize, unsigned int nMaxCount, double dIdleSeconds)
    : m_nBlockSize(nBlockSize), m_nMaxCount(nMaxCount), m_dIdleSeconds(dIdleSeconds)
{
}

CQmFixedMemBlockPool::~CQmFixedMemBlockPool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vFreeBlocks.clear();
    // Blocks still lent outlive the pool: detached, their last Release frees them.
    for (CQmMemBlock* pBlock : m_setBlocks) {
        pBlock->DetachFromPool();
        pBlock->Release();
    }
    m_setBlocks.clear();
}

bool CQmFixedMemBlockPool::CreateInstance(unsigned int nBlockSize, unsigned int nMaxCount, double dIdleSeconds,
                                          CQmFixedMemBlockPool** ppPool)
{
    if (ppPool == nullptr || nBlockSize == 0 || nMaxCount == 0)
        return false;
    return QmHandOut(new (std::nothrow) CQmFixedMemBlockPool(nBlockSize, nMaxCount, dIdleSeconds), ppPool,
                     keFailedOut_Keep);
}

bool QmCreateFixedMemPool(unsigned int nBlockSize, unsigned int nMaxCount, double dIdleSeconds,
                          IQmFixedMemBlockPool** ppPool)
{
    CQmFixedMemBlockPool* pPool = nullptr;
    if (ppPool == nullptr || !CQmFixedMemBlockPool::CreateInstance(nBlockSize, nMaxCount, dIdleSeconds, &pPool))
        return false;
    *ppPool = pPool;
    return true;
}

bool CQmFixedMemBlockPool::QueryBlock(IQmMemBlock** ppBlock)
{
    CQmMemBlock* pBlock = nullptr;
    if (ppBlock == nullptr || !QueryMemBlock(&pBlock))
        return false;
    *ppBlock = pBlock;
    return true;
}

bool CQmFixedMemBlockPool::QueryMemBlock(CQmMemBlock** ppBlock)
{
    if (ppBlock == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    CQmMemBlock* pBlock = nullptr;
    if (!m_vFreeBlocks.empty()) {
        pBlock = m_vFreeBlocks.back();
        m_vFreeBlocks.pop_back();
        pBlock->SetFree(false);
    } else if (m_setBlocks.size() < m_nMaxCount) {
        pBlock = _MakeBlock();
    }
    if (pBlock == nullptr)
        return false;
    pBlock->AddRef(); // the caller's reference; the pool keeps its own
    *ppBlock = pBlock;
    return true;
}

CQmMemBlock* CQmFixedMemBlockPool::_MakeBlock()
{
    std::unique_ptr<unsigned char[]> pData(new (std::nothrow) unsigned char[m_nBlockSize]);
    if (pData == nullptr) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "Query Memory Overflow");
        return nullptr;
    }
    CQmMemBlock* pBlock = nullptr;
    if (!CQmMemBlock::CreateInstance(keMemBlockOwnsMemory, pData.get(), m_nBlockSize, this, &pBlock))
        return nullptr;
    pData.release(); // the block owns it now
    try {
        // Room in the free list for every block, so that a hand-back never
        // allocates; grown by doubling, as push_back would.
        if (m_vFreeBlocks.capacity() <= m_setBlocks.size())
            m_vFreeBlocks.reserve(std::max<std::size_t>(2 * m_vFreeBlocks.capacity(), m_setBlocks.size() + 1));
        m_setBlocks.insert(pBlock);
    } catch (const std::bad_alloc&) {
        pBlock->DetachFromPool();
        pBlock->Release();
        return nullptr;
    }
    return pBlock;
}

bool CQmFixedMemBlockPool::RecoveryResource(IQmMemBlock* pIBlock)
{
    // Only a block this pool made may enter its free list; anything else
    // would be handed out to a user while someone else still owns it. The
    // class is final, so comparing the exact type is the cast check, without
    // the cost of a dynamic_cast on every hand-back.
    if (pIBlock == nullptr || typeid(*pIBlock) != typeid(CQmMemBlock))
        return false;
    auto* pBlock = static_cast<CQmMemBlock*>(pIBlock);
    // A block still lent, or one already free, is not being handed back.
    if (!pBlock->BelongsTo(this) || !pBlock->IsHeldByPoolOnly())
        return false;
    pBlock->ClearResource();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pBlock->IsFree())
        return false;
    pBlock->UpdateRecoveryTime();
    pBlock->SetFree(true);
    m_vFreeBlocks.push_back(pBlock); // within the capacity reserved when the block was made
    return true;
}

void CQmFixedMemBlockPool::FreeUnuseMemory()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto tpNow = QmRecoveryClockNow();
    // Oldest first; the blocks after the first one kept are younger still.
    auto itKept = m_vFreeBlocks.begin();
    for (; itKept != m_vFreeBlocks.end(); ++itKept) {
        CQmMemBlock* pBlock = *itKept;
        const std::chrono::duration<double> dIdle = tpNow - pBlock->GetRecoveryTime();
        if (dIdle.count() < m_dIdleSeconds)
            break;
        m_setBlocks.erase(pBlock);
        pBlock->Release();
    }
    m_vFreeBlocks.erase(m_vFreeBlocks.begin(), itKept);
}

unsigned int CQmFixedMemBlockPool::GetCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<unsigned int>(m_setBlocks.size());
}

unsigned int CQmFixedMemBlockPool::GetMemorySize()
{
    return QmSaturatedMemorySize(static_cast<unsigned long long>(GetCount()) * m_nBlockSize);
}
