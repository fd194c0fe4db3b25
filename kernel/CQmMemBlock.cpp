/*
 * Implements a reference-counted block over memory that it may or may not own, with or without a
 * pool behind it. Blocks are made through CreateInstance, and the flags fixed there decide whether
 * the destructor frees the memory and whether LockMemory takes the mutex. Release passes the new
 * count and the pool on to QmPooledRelease. The recovery time, stamped at construction and by
 * UpdateRecoveryTime, lets a pool measure how long a block has been idle.
 */
#include "CQmMemBlock.h"

#include <time.h>

#include <memory>
#include <new>

#include "kernel/QmHandOut.h"

std::chrono::system_clock::time_point QmRecoveryClockNow()
{
    timespec sNow{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &sNow) != 0)
        return std::chrono::system_clock::now();
    const auto tSinceEpoch = std::chrono::seconds(sNow.tv_sec) + std::chrono::nanoseconds(sNow.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(tSinceEpoch));
}

CQmMemBlock::CQmMemBlock(unsigned int nFlags, unsigned char* pData, unsigned int nSize, IQmMemBlockPool* pIPool)
    : m_nFlags(nFlags), m_pData(pData), m_nCapacity(nSize), m_nUsedSize(nSize), m_tpRecoveryTime(QmRecoveryClockNow()),
      m_pIPool(pIPool)
{
}

CQmMemBlock::~CQmMemBlock()
{
    if ((m_nFlags & keMemBlockOwnsMemory) != 0)
        delete[] m_pData;
}

bool CQmMemBlock::CreateInstance(unsigned int nFlags, unsigned char* pData, unsigned int nSize, IQmMemBlockPool* pIPool,
                                 CQmMemBlock** ppBlock)
{
    if (ppBlock == nullptr || pData == nullptr || nSize == 0)
        return false;
    return QmHandOut(new (std::nothrow) CQmMemBlock(nFlags, pData, nSize, pIPool), ppBlock, keFailedOut_Keep);
}

bool QmCreateCustomMemBlock(unsigned int nSize, IQmMemBlock** ppBlock)
{
    if (ppBlock == nullptr || nSize == 0)
        return false;
    std::unique_ptr<unsigned char[]> pData(new (std::nothrow) unsigned char[nSize]);
    CQmMemBlock* pBlock = nullptr;
    // A failed allocation needs no check of its own, as CreateInstance refuses null data. If
    // creation fails with memory in hand, pData still frees it.
    if (!CQmMemBlock::CreateInstance(keMemBlockOwnsMemory, pData.get(), nSize, nullptr, &pBlock))
        return false;
    pData.release(); // the block owns it now
    *ppBlock = pBlock;
    return true;
}

bool QmCreateCustomMemBlock(unsigned char* pData, unsigned int nSize, IQmMemBlock** ppBlock)
{
    CQmMemBlock* pBlock = nullptr;
    // Without the ownership flag the destructor leaves pData alone, so the caller must keep it
    // valid for as long as the block is used.
    if (ppBlock == nullptr || !CQmMemBlock::CreateInstance(0, pData, nSize, nullptr, &pBlock))
        return false;
    *ppBlock = pBlock;
    return true;
}

unsigned int CQmMemBlock::Release()
{
    // Read before the decrement: once another holder can see the new count,
    // only the thread that took it from 2 to 1 or from 1 to 0 may touch the block.
    IQmMemBlockPool* pIPool = m_pIPool.load();
    return QmPooledRelease(this, _DecrementRef(), pIPool);
}

bool CQmMemBlock::LockMemory(SQmLockMemory& sLockMemory)
{
    // The mutex stays held after the return, so each LockMemory needs an UnLockMemory on the same
    // thread and must not be nested.
    if ((m_nFlags & keMemBlockLockFree) == 0)
        m_mutex.lock();
    sLockMemory.pData = m_pData;
    sLockMemory.nDataSize = m_nUsedSize;
    return true;
}

void CQmMemBlock::UnLockMemory()
{
    if ((m_nFlags & keMemBlockLockFree) == 0)
        m_mutex.unlock();
}

std::chrono::system_clock::time_point CQmMemBlock::GetRecoveryTime()
{
    return m_tpRecoveryTime;
}

void CQmMemBlock::ClearResource() {}

bool CQmMemBlock::SetUsedSize(unsigned int nUsedSize)
{
    if (nUsedSize > m_nCapacity)
        return false;
    m_nUsedSize = nUsedSize;
    return true;
}

void CQmMemBlock::UpdateRecoveryTime()
{
    m_tpRecoveryTime = QmRecoveryClockNow();
}
