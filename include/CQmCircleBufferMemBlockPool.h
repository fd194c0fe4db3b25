#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "IQmCircleBufferMemBlockPool.h"

class CQmCircleBufferMemBlock;

// Serves blocks in ring order from one allocation of a fixed capacity. A
// request is placed at the write position W when [W, end) holds it, else at
// the start when [0, R) does (the skipped tail stays used until the read
// position passes it). Blocks come back in any order; the read position R
// advances only over space whose blocks have all come back.
class QM_API CQmCircleBufferMemBlockPool final : public IQmCircleBufferMemBlockPool
{
public:
    // False for capacity 0, a null out pointer (left untouched) or no memory.
    static bool CreateInstance(unsigned int nCapacity, IQmCircleBufferMemBlockPool** ppPool);

    bool RecoveryResource(IQmMemBlock* pBlock) override;
    // Nothing is kept idle: returned space is reused at once.
    void FreeUnuseMemory() override;
    // The capacity.
    unsigned int GetMemorySize() override;
    bool QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock) override;

private:
    // A stretch of the ring in hand-out order: a block's region, or the
    // tail skipped when a request went to the start (no block, returned).
    struct _SQmSpan
    {
        CQmCircleBufferMemBlock* pBlock;
        unsigned int nEnd; // where the stretch ends: the read position once it is passed
        bool bReturned;
    };

    explicit CQmCircleBufferMemBlockPool(unsigned int nCapacity);
    ~CQmCircleBufferMemBlockPool() override;
    bool _Init();

    // Where a block of nSize bytes would start; false when there is no room.
    bool _FindRoom(unsigned int nSize, unsigned int& nStart) const;
    // Takes the returned stretches at the front of the ring off; the caller
    // holds the mutex.
    void _AdvanceRead();

    std::shared_ptr<unsigned char[]> m_pMemory;
    const unsigned int m_nCapacity;
    unsigned int m_nWrite = 0;
    unsigned int m_nRead = 0;
    bool m_bWrapped = false; // as in the ring buffer: with W == R, set means full
    std::mutex m_mutex;
    std::deque<_SQmSpan> m_qSpans; // the pool holds one reference on each block not yet returned
};
