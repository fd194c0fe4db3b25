#pragma once

#include <chrono>
#include <map>
#include <mutex>

#include "IQmMemBlock.h"

class CQmFixedMemBlockPool;

// Serves any size from 32768-byte size classes, one fixed pool per class.
class CQmRandomMemBlockPool final : public IQmRandomMemBlockPool
{
public:
    static bool CreateInstance(double dIdleSeconds, CQmRandomMemBlockPool** ppPool);

    // The blocks belong to the class pools, which take them back themselves.
    bool RecoveryResource(IQmMemBlock* pBlock) override;
    void FreeUnuseMemory() override;
    unsigned int GetMemorySize() override;
    bool QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock) override;

private:
    explicit CQmRandomMemBlockPool(double dIdleSeconds);
    ~CQmRandomMemBlockPool() override;

    // Finds or makes the pool of one size class; the caller holds the mutex.
    CQmFixedMemBlockPool* _ClassPool(unsigned int nClassSize);

    std::mutex m_mutex;
    std::map<unsigned int, CQmFixedMemBlockPool*> m_mapClassPools; // one reference held on each
    std::chrono::system_clock::time_point m_tpLastSweep;
    const double m_dIdleSeconds;
};
