#include "CQmRandomMemBlockPool.h"

#include <new>

#include "CQmFixedMemBlockPool.h"
#include "CQmMemBlock.h"
#include "QmMemorySize.h"
#include "QmSafeRelease.h"
#include "kernel/QmHandOut.h"

namespace {

constexpr unsigned int c_nClassGranularity = 32768;
constexpr unsigned int c_nClassMaxCount = 0xFFFFFFFFu;

// The smallest multiple of 32768 that holds nSize; 0 when that does not fit
// in 32 bits.
unsigned int _SizeClass(unsigned int nSize)
{
    return (nSize + (c_nClassGranularity - 1)) & ~(c_nClassGranularity - 1);
}

} // namespace

CQmRandomMemBlockPool::CQmRandomMemBlockPool(double dIdleSeconds)
    : m_tpLastSweep(QmRecoveryClockNow()), m_dIdleSeconds(dIdleSeconds)
{
}

CQmRandomMemBlockPool::~CQmRandomMemBlockPool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QmSafeRelease(m_mapClassPools);
}

bool CQmRandomMemBlockPool::CreateInstance(double dIdleSeconds, CQmRandomMemBlockPool** ppPool)
{
    if (ppPool == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmRandomMemBlockPool(dIdleSeconds), ppPool, keFailedOut_Keep);
}

bool QmCreateRandomMemPool(double dIdleSeconds, IQmRandomMemBlockPool** ppPool)
{
    CQmRandomMemBlockPool* pPool = nullptr;
    if (ppPool == nullptr || !CQmRandomMemBlockPool::CreateInstance(dIdleSeconds, &pPool))
        return false;
    *ppPool = pPool;
    return true;
}

bool CQmRandomMemBlockPool::QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock)
{
    if (ppBlock == nullptr || nSize == 0)
        return false;
    const unsigned int nClassSize = _SizeClass(nSize);
    if (nClassSize == 0)
        return false;
    // The class pool is queried under this pool's mutex, so a concurrent sweep
    // can never drop it between finding it and taking a block from it.
    std::lock_guard<std::mutex> lock(m_mutex);
    CQmFixedMemBlockPool* pClassPool = _ClassPool(nClassSize);
    CQmMemBlock* pBlock = nullptr;
    if (pClassPool == nullptr || !pClassPool->QueryMemBlock(&pBlock))
        return false;
    pBlock->SetUsedSize(nSize); // within the class size by construction
    *ppBlock = pBlock;
    return true;
}

CQmFixedMemBlockPool* CQmRandomMemBlockPool::_ClassPool(unsigned int nClassSize)
{
    const auto it = m_mapClassPools.find(nClassSize);
    if (it != m_mapClassPools.end())
        return it->second;
    CQmFixedMemBlockPool* pClassPool = nullptr;
    if (!CQmFixedMemBlockPool::CreateInstance(nClassSize, c_nClassMaxCount, m_dIdleSeconds, &pClassPool))
        return nullptr;
    try {
        m_mapClassPools.emplace(nClassSize, pClassPool);
    } catch (const std::bad_alloc&) {
        QmSafeRelease(&pClassPool);
        return nullptr;
    }
    return pClassPool;
}

bool CQmRandomMemBlockPool::RecoveryResource(IQmMemBlock* /*pBlock*/)
{
    return true;
}

void CQmRandomMemBlockPool::FreeUnuseMemory()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto tpNow = QmRecoveryClockNow();
    const std::chrono::duration<double> dSinceSweep = tpNow - m_tpLastSweep;
    if (dSinceSweep.count() < m_dIdleSeconds)
        return;
    m_tpLastSweep = tpNow;
    // A class pool with no block left has no user and no lent block that
    // could still hand itself back: it can go.
    for (auto it = m_mapClassPools.begin(); it != m_mapClassPools.end();) {
        CQmFixedMemBlockPool* pClassPool = it->second;
        pClassPool->FreeUnuseMemory();
        if (pClassPool->GetCount() == 0) {
            QmSafeRelease(&pClassPool);
            it = m_mapClassPools.erase(it);
        } else {
            ++it;
        }
    }
}

unsigned int CQmRandomMemBlockPool::GetMemorySize()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    unsigned long long nBytes = 0;
    for (const auto& entry : m_mapClassPools)
        nBytes += entry.second->GetMemorySize();
    return QmSaturatedMemorySize(nBytes);
}
