#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "IQmRingBufferPtr.h"

// The ring buffer behind QmCreateRingBufferPtr. The write position W, the
// read position R and the wrap flag F tell the contents: with F clear the
// data is [R, W) and W == R means empty; with F set (the writer has wrapped
// and the reader not yet) the data is [R, end) + [0, W) and W == R means full.
class QM_API CQmRingBufferPtr final : public IQmRingBufferPtr
{
public:
    static bool CreateInstance(unsigned int nCapacity, IQmRingBufferPtr** ppRingBuffer);

    void LockReadPtr(SQmRingBuffLockData& sLockData) override;
    bool UnlockReadPtr(unsigned int nSize) override;
    unsigned int CanReadSize() override;
    void LockWritePtr(SQmRingBuffLockData& sLockData) override;
    bool UnlockWritePtr(unsigned int nSize) override;

private:
    explicit CQmRingBufferPtr(unsigned int nCapacity);

    unsigned int _ReadableTotal() const;
    unsigned int _WritableTotal() const;
    // Lends nTotal bytes from nStart, wrapping to the buffer's start after
    // nFirst of them.
    void _Lend(unsigned int nStart, unsigned int nFirst, unsigned int nTotal, SQmRingBuffLockData& sLockData) const;
    // Moves one side's position on by nSize bytes of the nAvailable it was
    // lent; the caller holds the mutex.
    bool _Commit(unsigned int& nPosition, unsigned int nSize, unsigned int nAvailable);

    std::unique_ptr<unsigned char[]> m_pBuffer;
    const unsigned int m_nCapacity;
    unsigned int m_nWrite = 0;
    unsigned int m_nRead = 0;
    bool m_bWrapped = false;
    std::mutex m_mutex;
    // Set at every commit under the mutex, so that one lock-free load gives a
    // count that really was readable at some moment.
    std::atomic<unsigned int> m_nReadable{0};
};
