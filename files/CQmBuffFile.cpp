/*
 * Serves reads from a memory block through one cursor, which ReadFile and SetReadPos move and
 * _Left measures against the size. The block is neither copied nor freed here, so it must outlive
 * the object.
 */
#include "files/CQmBuffFile.h"

#include <cstring>
#include <new>

#include "QmErrorCodes.h"
#include "kernel/QmHandOut.h"

bool QmCreateBuffFile(unsigned char* pData, unsigned int nSize, IQmFile** ppFile)
{
    return CQmBuffFile::CreateInstance(pData, nSize, ppFile);
}

bool CQmBuffFile::CreateInstance(unsigned char* pData, unsigned int nSize, IQmFile** ppFile)
{
    if (ppFile == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmBuffFile(), ppFile, keFailedOut_Keep,
                     [&](CQmBuffFile& sObject) { return sObject._Init(pData, nSize); });
}

bool CQmBuffFile::_Init(unsigned char* pData, unsigned int nSize)
{
    // Null passes only with size 0, which gives an empty file.
    if (pData == nullptr && nSize > 0)
        return false;
    m_pData = m_pCursor = pData;
    m_nSize = nSize;
    return true;
}

int CQmBuffFile::Attach(const char*, unsigned int)
{
    return keErrSuccess;
}

void CQmBuffFile::Detach() {}

int CQmBuffFile::ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead)
{
    const unsigned int nLeft = _Left();
    // With 10 bytes left, a request for 16 copies 10 and succeeds; the next returns keErrFileEnd
    // and leaves *pnRead untouched.
    const unsigned int nCopy = nSize < nLeft ? nSize : nLeft;
    // A request for zero bytes also ends here, even with a null buffer.
    if (nCopy == 0)
        return keErrFileEnd;
    if (pBuffer == nullptr)
        return keErrInvalidParam;
    std::memcpy(pBuffer, m_pCursor, nCopy);
    m_pCursor += nCopy;
    if (pnRead != nullptr)
        *pnRead = nCopy;
    return keErrSuccess;
}

int CQmBuffFile::GetReadPos()
{
    return static_cast<int>(m_pCursor - m_pData);
}

int CQmBuffFile::SetReadPos(unsigned int nOffset, EQmFileOffset eOrigin)
{
    switch (eOrigin) {
    case keFileOffset_Begin:
        if (nOffset >= m_nSize)
            return keErrFilePosOutOfRange;
        m_pCursor = m_pData + nOffset;
        return keErrSuccess;
    case keFileOffset_Current:
        // The unsigned offset only moves forward, and comparing it with the remainder cannot
        // overflow: at 4 of 10, 5 passes and 6 fails.
        if (nOffset >= _Left())
            return keErrFilePosOutOfRange;
        m_pCursor += nOffset;
        return keErrSuccess;
    }
    return keErrSuccess;
}

int CQmBuffFile::GetFileSize()
{
    return static_cast<int>(m_nSize);
}

int CQmBuffFile::WriteFile(const char*)
{
    return keErrDeviceNotSupport;
}
