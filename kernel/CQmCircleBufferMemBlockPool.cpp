/*
 * Lends blocks of varying size out of one ring of memory, allocated once at creation. QueryBlock
 * cuts a block from the free stretch at the write position and queues a span for it;
 * RecoveryResource marks that span returned, and the read position then moves over the returned
 * spans at the front of the queue. Blocks may come back in any order, but space is regained only
 * in lending order. The mutex guards the spans, both positions and the wrap flag.
 */
#include "CQmCircleBufferMemBlockPool.h"

#include <new>
#include <typeinfo>

#include "CQmCircleBufferMemBlock.h"
#include "kernel/QmHandOut.h"

CQmCircleBufferMemBlockPool::CQmCircleBufferMemBlockPool(unsigned int nCapacity) : m_nCapacity(nCapacity) {}

CQmCircleBufferMemBlockPool::~CQmCircleBufferMemBlockPool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Blocks still lent keep their share of the memory and are freed by their
    // last Release.
    for (_SQmSpan& sSpan : m_qSpans) {
        if (sSpan.pBlock != nullptr) {
            sSpan.pBlock->DetachFromPool();
            sSpan.pBlock->Release();
        }
    }
}

bool CQmCircleBufferMemBlockPool::CreateInstance(unsigned int nCapacity, IQmCircleBufferMemBlockPool** ppPool)
{
    if (ppPool == nullptr || nCapacity == 0)
        return false;
    return QmHandOut(new (std::nothrow) CQmCircleBufferMemBlockPool(nCapacity), ppPool, keFailedOut_Keep,
                     [](CQmCircleBufferMemBlockPool& sPool) { return sPool._Init(); });
}

bool CQmCircleBufferMemBlockPool::_Init()
{
    try {
        m_pMemory.reset(new unsigned char[m_nCapacity]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CQmCircleBufferMemBlockPool::_FindRoom(unsigned int nSize, unsigned int& nStart) const
{
    // Once wrapped, the only free stretch runs from W up to R; when the two are equal the ring is
    // full and no request fits.
    if (m_bWrapped) {
        nStart = m_nWrite;
        return m_nRead - m_nWrite >= nSize;
    }
    if (m_nCapacity - m_nWrite >= nSize) {
        nStart = m_nWrite;
        return true;
    }
    // With capacity 100, R 40 and W 80, a request for 30 does not fit the 20 bytes at the tail but
    // fits the 40 before R.
    nStart = 0; // W > R here, so the start is not W
    return m_nRead >= nSize;
}

bool CQmCircleBufferMemBlockPool::QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock)
{
    if (ppBlock == nullptr)
        return false;
    *ppBlock = nullptr;
    if (nSize == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without this reset, an empty ring with both positions at 50 of 100 would refuse 60 bytes,
    // since a block must be contiguous.
    if (m_qSpans.empty()) { // nothing lent: the whole ring is free
        m_nWrite = m_nRead = 0;
        m_bWrapped = false;
    }
    unsigned int nStart = 0;
    CQmCircleBufferMemBlock* pBlock = nullptr;
    if (!_FindRoom(nSize, nStart) ||
        !CQmCircleBufferMemBlock::CreateInstance(m_pMemory, m_pMemory.get() + nStart, nSize, this, &pBlock))
        return false;
    const bool bSkipsTail = nStart != m_nWrite;
    const unsigned int nEnd = nStart + nSize == m_nCapacity ? 0 : nStart + nSize;
    try {
        // The skipped tail gets a span of its own, already returned, so that the read position can
        // later cross it to 0.
        if (bSkipsTail)
            m_qSpans.push_back({nullptr, 0, true});
        m_qSpans.push_back({pBlock, nEnd, false});
    } catch (const std::bad_alloc&) {
        if (bSkipsTail && !m_qSpans.empty() && m_qSpans.back().pBlock == nullptr)
            m_qSpans.pop_back();
        pBlock->DetachFromPool();
        pBlock->Release();
        return false;
    }
    // A block that ends exactly at the capacity leaves W at 0. Setting the flag then tells a full
    // ring from an empty one when R is 0 too.
    if (bSkipsTail || nEnd == 0)
        m_bWrapped = true;
    m_nWrite = nEnd;
    pBlock->AddRef(); // the caller's reference; the pool keeps its own
    *ppBlock = pBlock;
    return true;
}

void CQmCircleBufferMemBlockPool::_AdvanceRead()
{
    while (!m_qSpans.empty() && m_qSpans.front().bReturned) {
        // Stretches follow one another from R, so one that ends at or before
        // its start has passed the end of the ring.
        const unsigned int nEnd = m_qSpans.front().nEnd;
        if (nEnd <= m_nRead)
            m_bWrapped = false;
        m_nRead = nEnd;
        m_qSpans.pop_front();
    }
}

bool CQmCircleBufferMemBlockPool::RecoveryResource(IQmMemBlock* pIBlock)
{
    if (pIBlock == nullptr || typeid(*pIBlock) != typeid(CQmCircleBufferMemBlock))
        return false;
    auto* pBlock = static_cast<CQmCircleBufferMemBlock*>(pIBlock);
    if (!pBlock->IsHeldByPoolOnly())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_qSpans.begin();
        while (it != m_qSpans.end() && it->pBlock != pBlock)
            ++it;
        if (it == m_qSpans.end())
            return false;
        // Cleared so that neither a second hand-back nor the destructor finds the block through
        // this span.
        it->pBlock = nullptr;
        it->bReturned = true;
        _AdvanceRead();
    }
    pBlock->Release(); // the pool's reference: the block goes, its space is free
    return true;
}

void CQmCircleBufferMemBlockPool::FreeUnuseMemory() {}

unsigned int CQmCircleBufferMemBlockPool::GetMemorySize()
{
    return m_nCapacity;
}
