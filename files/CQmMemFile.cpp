/*
 * Stores or loads raw bytes through one cursor over a buffer that is either allocated by the
 * stream or lent by the caller. Open must come first and fixes the mode: Write needs the store
 * bit, Read the load bit. Both advance the cursor, and Write also sets the end of the data, which
 * bounds Read.
 */
#include "files/CQmMemFile.h"

#include <cstring>
#include <new>

CQmMemFile::CQmMemFile(unsigned int nCapacity) : m_nOwnedCapacity(nCapacity) {}

// A null buffer forces the capacity to 0, so Open refuses it whatever size was given.
CQmMemFile::CQmMemFile(unsigned char* pBuffer, unsigned int nCapacity)
    : m_pBuffer(pBuffer), m_nCapacity(pBuffer != nullptr ? nCapacity : 0), m_pCursor(pBuffer)
{
}

CQmMemFile::~CQmMemFile()
{
    Close();
}

bool CQmMemFile::Open(unsigned int nMode)
{
    if (m_byOpen != 0)
        return false;
    // Storing and owning together over a caller's buffer is refused below, since Close would then
    // delete memory the stream did not allocate.
    const bool bOwn = (nMode & keMemFileMode_Store) != 0 && (nMode & keMemFileMode_Owner) != 0;
    if (bOwn && m_nOwnedCapacity > 0) {
        unsigned char* pOwned = new (std::nothrow) unsigned char[m_nOwnedCapacity];
        if (pOwned == nullptr)
            return false;
        m_pBuffer = pOwned;
        m_nCapacity = m_nOwnedCapacity;
    }
    if (m_pBuffer == nullptr || m_nCapacity == 0 || (bOwn && m_nOwnedCapacity == 0))
        return false;
    m_nMode = nMode;
    m_pCursor = m_pBuffer;
    // Loading a caller's buffer sees all of it as data.
    m_nDataSize = nMode == keMemFileMode_Load ? m_nCapacity : 0;
    m_byOpen = 1;
    return true;
}

void CQmMemFile::Close()
{
    if (m_byOpen == 0)
        return;
    // Only Open with storing and owning allocates; the owner bit alone must not
    // free a caller's buffer.
    if (_HasFlag(keMemFileMode_Owner | keMemFileMode_Store))
        delete[] m_pBuffer;
    m_pBuffer = m_pCursor = nullptr;
    m_nCapacity = m_nDataSize = m_nMode = 0;
    m_byOpen = 0;
}

bool CQmMemFile::Write(const unsigned char* pData, unsigned int nSize)
{
    // Every check comes before the copy, so a write that does not fit stores nothing: with 3 bytes
    // of room, a 4-byte value leaves the cursor and the data size as they were.
    if (m_byOpen == 0 || !IsStoring() || nSize > _Room() || (pData == nullptr && nSize > 0))
        return false;
    if (nSize > 0)
        std::memcpy(m_pCursor, pData, nSize);
    m_pCursor += nSize;
    // A write after a Seek back makes its end the end of the data.
    m_nDataSize = GetPos();
    return true;
}

bool CQmMemFile::Read(unsigned char* pDestination, unsigned int& nSize)
{
    if (m_byOpen == 0 || !IsLoadding())
        return false;
    const unsigned int nPos = GetPos();
    // Seek may put the cursor past the data, where the plain subtraction would wrap around to a
    // huge count.
    const unsigned int nAvailable = nPos < m_nDataSize ? m_nDataSize - nPos : 0;
    const unsigned int nCount = nSize < nAvailable ? nSize : nAvailable;
    if (pDestination != nullptr && nCount > 0)
        std::memcpy(pDestination, m_pCursor, nCount);
    nSize = nCount;
    m_pCursor += nCount;
    return GetPos() < m_nDataSize;
}

bool CQmMemFile::Seek(unsigned int nOffset)
{
    if (m_byOpen == 0 || nOffset >= m_nCapacity)
        return false;
    m_pCursor = m_pBuffer + nOffset;
    return true;
}

unsigned char* CQmMemFile::GetBuffer(unsigned int nOffset) const
{
    return nOffset < m_nCapacity ? m_pBuffer + nOffset : nullptr;
}

void CQmMemFile::Clear()
{
    m_pCursor = m_pBuffer;
    m_nDataSize = 0;
}
