/*
 * Implements a block over a byte vector whose lock is a real mutex, with counters raised on entry
 * to each call so that tests can compare locks, unlocks and references.
 */
#include "CountingMemBlock.h"

#include <gtest/gtest.h>

CountingMemBlock::CountingMemBlock(unsigned int nSize, std::atomic<int>* pLiveCount)
    : m_vData(nSize), m_pLiveCount(pLiveCount)
{
    if (m_pLiveCount != nullptr)
        ++*m_pLiveCount;
}

CountingMemBlock::~CountingMemBlock()
{
    if (m_nHeldLocks.load() != 0)
        ADD_FAILURE() << "a memory block was freed while it was locked";
    if (m_pLiveCount != nullptr)
        --*m_pLiveCount;
}

void CountingMemBlock::AddRef()
{
    ++m_nAddRefCalls;
    ++m_nRefCount;
}

unsigned int CountingMemBlock::Release()
{
    ++m_nReleaseCalls;
    const unsigned int nCount = --m_nRefCount;
    if (nCount == 0 && m_pLiveCount != nullptr)
        delete this;
    return nCount;
}

bool CountingMemBlock::LockMemory(SQmLockMemory& sLockMemory)
{
    // Counted before the refusal, so a failed lock shows up here without an unlock to match.
    ++m_nLockCalls;
    if (m_bFailLock)
        return false;
    // Stays held after returning; UnLockMemory must follow on the same thread.
    m_mtxData.lock();
    ++m_nHeldLocks;
    sLockMemory.pData = m_vData.data();
    sLockMemory.nDataSize = static_cast<unsigned int>(m_vData.size());
    return true;
}

void CountingMemBlock::UnLockMemory()
{
    ++m_nUnLockCalls;
    --m_nHeldLocks;
    m_mtxData.unlock();
}

std::chrono::system_clock::time_point CountingMemBlock::GetRecoveryTime()
{
    return {};
}

void CountingMemBlock::ClearResource() {}
