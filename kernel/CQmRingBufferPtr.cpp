/*
 * Implements a byte ring whose memory is lent directly to a reader or a writer. A lock call takes
 * the mutex and describes the available bytes as one or two parts; the matching unlock call says
 * how many were used, moves that side's position and lets the mutex go. Reader and writer
 * therefore take turns, and each lock needs its unlock on the same thread, even when nothing was
 * lent.
 */
#include "CQmRingBufferPtr.h"

#include <algorithm>
#include <new>

#include "kernel/QmHandOut.h"

CQmRingBufferPtr::CQmRingBufferPtr(unsigned int nCapacity) : m_nCapacity(nCapacity) {}

bool CQmRingBufferPtr::CreateInstance(unsigned int nCapacity, IQmRingBufferPtr** ppRingBuffer)
{
    if (ppRingBuffer == nullptr || nCapacity == 0)
        return false;
    return QmHandOut(new (std::nothrow) CQmRingBufferPtr(nCapacity), ppRingBuffer, keFailedOut_Keep);
}

bool QmCreateRingBufferPtr(unsigned int nCapacity, IQmRingBufferPtr** ppRingBuffer)
{
    return CQmRingBufferPtr::CreateInstance(nCapacity, ppRingBuffer);
}

unsigned int CQmRingBufferPtr::_ReadableTotal() const
{
    // Equal positions mean empty with the flag clear and full with it set. Capacity 100, R 70, W
    // 20, wrapped: 100 - 70 + 20 = 50 readable.
    return m_bWrapped ? m_nCapacity - m_nRead + m_nWrite : m_nWrite - m_nRead;
}

unsigned int CQmRingBufferPtr::_WritableTotal() const
{
    return m_bWrapped ? m_nRead - m_nWrite : m_nCapacity - m_nWrite + m_nRead;
}

void CQmRingBufferPtr::_Lend(unsigned int nStart, unsigned int nFirst, unsigned int nTotal,
                             SQmRingBuffLockData& sLockData) const
{
    sLockData = SQmRingBuffLockData();
    if (nTotal == 0 || m_pBuffer == nullptr)
        return;
    sLockData.pData1 = m_pBuffer.get() + nStart;
    sLockData.nSize1 = std::min(nFirst, nTotal);
    sLockData.nPartCount = 1;
    // Lending 50 bytes from position 70 of 100 gives 30 in the first part and 20 from the start of
    // the buffer.
    if (sLockData.nSize1 < nTotal) {
        sLockData.pData2 = m_pBuffer.get();
        sLockData.nSize2 = nTotal - sLockData.nSize1;
        sLockData.nPartCount = 2;
    }
    sLockData.nTotalSize = nTotal;
}

void CQmRingBufferPtr::LockReadPtr(SQmRingBuffLockData& sLockData)
{
    m_mutex.lock();
    _Lend(m_nRead, m_bWrapped ? m_nCapacity - m_nRead : m_nWrite - m_nRead, _ReadableTotal(), sLockData);
}

bool CQmRingBufferPtr::UnlockReadPtr(unsigned int nSize)
{
    std::lock_guard<std::mutex> lock(m_mutex, std::adopt_lock);
    return _Commit(m_nRead, nSize, _ReadableTotal());
}

unsigned int CQmRingBufferPtr::CanReadSize()
{
    // Read without the mutex, so it does not wait for a lent side, but the value may be out of
    // date when used.
    return m_nReadable.load();
}

void CQmRingBufferPtr::LockWritePtr(SQmRingBuffLockData& sLockData)
{
    m_mutex.lock();
    // Allocated by the first write lock; if that fails nothing is lent, and the next write lock
    // tries again.
    if (m_pBuffer == nullptr)
        m_pBuffer.reset(new (std::nothrow) unsigned char[m_nCapacity]);
    _Lend(m_nWrite, m_bWrapped ? m_nRead - m_nWrite : m_nCapacity - m_nWrite, _WritableTotal(), sLockData);
}

bool CQmRingBufferPtr::UnlockWritePtr(unsigned int nSize)
{
    std::lock_guard<std::mutex> lock(m_mutex, std::adopt_lock);
    // Without memory nothing was lent, so nothing can have been written.
    return _Commit(m_nWrite, nSize, m_pBuffer == nullptr ? 0 : _WritableTotal());
}

bool CQmRingBufferPtr::_Commit(unsigned int& nPosition, unsigned int nSize, unsigned int nAvailable)
{
    if (nSize > nAvailable)
        return false;
    // Within what was lent, a side reaches the end of the buffer only when the
    // end lies ahead of it (the writer with F clear, the reader with F set);
    // passing it turns the wrap flag over.
    if (nSize >= m_nCapacity - nPosition) {
        // Capacity 100, position 70, size 50: 50 - 30 = 20. A size of exactly 30 gives 0, so a
        // position never equals the capacity.
        nPosition = nSize - (m_nCapacity - nPosition);
        m_bWrapped = !m_bWrapped;
    } else {
        nPosition += nSize;
    }
    m_nReadable.store(_ReadableTotal());
    return true;
}
