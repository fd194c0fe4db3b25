#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "IQmMemBlock.h"

// A memory block that counts what is asked of it. A test-owned block (the
// default) never deletes itself, so its counters can be read after every
// holder let go; a block made with a live counter is heap-made, deletes
// itself at count 0 and keeps the counter up to date.
class CountingMemBlock : public IQmMemBlock
{
public:
    explicit CountingMemBlock(unsigned int nSize, std::atomic<int>* pLiveCount = nullptr);
    ~CountingMemBlock() override;

    void AddRef() override;
    unsigned int Release() override;

    bool LockMemory(SQmLockMemory& sLockMemory) override;
    void UnLockMemory() override;
    std::chrono::system_clock::time_point GetRecoveryTime() override;
    void ClearResource() override;

    unsigned int RefCount() const { return m_nRefCount.load(); }
    unsigned char* Data() { return m_vData.data(); }

    bool m_bFailLock = false; // LockMemory answers false
    std::atomic<int> m_nAddRefCalls{0};
    std::atomic<int> m_nReleaseCalls{0};
    std::atomic<int> m_nLockCalls{0};
    std::atomic<int> m_nUnLockCalls{0};

private:
    std::vector<unsigned char> m_vData;
    std::mutex m_mtxData;
    std::atomic<unsigned int> m_nRefCount{1};
    std::atomic<int>* m_pLiveCount;
    // Locks taken and not yet given back: a block must not be freed while held.
    std::atomic<int> m_nHeldLocks{0};
};
