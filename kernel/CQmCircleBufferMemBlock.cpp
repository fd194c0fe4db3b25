#include "CQmCircleBufferMemBlock.h"

#include <new>
#include <utility>

#include "kernel/CQmMemBlock.h"
#include "kernel/QmHandOut.h"

CQmCircleBufferMemBlock::CQmCircleBufferMemBlock(std::shared_ptr<unsigned char[]> pMemory, unsigned char* pData,
                                                 unsigned int nSize, IQmMemBlockPool* pIPool)
    : m_pMemory(std::move(pMemory)), m_pData(pData), m_nSize(nSize), m_tpRecoveryTime(QmRecoveryClockNow()),
      m_pIPool(pIPool)
{
}

bool CQmCircleBufferMemBlock::CreateInstance(std::shared_ptr<unsigned char[]> pMemory, unsigned char* pData,
                                             unsigned int nSize, IQmMemBlockPool* pIPool,
                                             CQmCircleBufferMemBlock** ppBlock)
{
    if (ppBlock == nullptr || pMemory == nullptr || pData == nullptr || nSize == 0)
        return false;
    return QmHandOut(new (std::nothrow) CQmCircleBufferMemBlock(std::move(pMemory), pData, nSize, pIPool), ppBlock,
                     keFailedOut_Keep);
}

unsigned int CQmCircleBufferMemBlock::Release()
{
    // Read before the decrement, as every pooled block does.
    IQmMemBlockPool* pIPool = m_pIPool.load();
    return QmPooledRelease(this, _DecrementRef(), pIPool);
}

bool CQmCircleBufferMemBlock::LockMemory(SQmLockMemory& sLockMemory)
{
    m_mutex.lock();
    sLockMemory.pData = m_pData;
    sLockMemory.nDataSize = m_nSize;
    return true;
}

void CQmCircleBufferMemBlock::UnLockMemory()
{
    m_mutex.unlock();
}

std::chrono::system_clock::time_point CQmCircleBufferMemBlock::GetRecoveryTime()
{
    return m_tpRecoveryTime;
}

void CQmCircleBufferMemBlock::ClearResource() {}
