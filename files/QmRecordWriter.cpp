/*
 * Gathers encoded records in the caller's chunk, writing it out when the next might not fit; one
 * failed write blocks all later ones.
 */
#include "files/QmRecordWriter.h"

#include "QmErrorCodes.h"

CQmRecordWriter::CQmRecordWriter(CQmBasicFile& sFile, std::vector<unsigned char>& aChunk)
    : m_sFile(sFile), m_aChunk(aChunk)
{
    if (m_aChunk.size() < c_nChunkSize)
        m_aChunk.resize(c_nChunkSize);
}

unsigned char* CQmRecordWriter::Room(unsigned int nMax, unsigned int& nFit)
{
    nFit = 0;
    if (m_bFailed || nMax == 0 || nMax > c_nChunkSize)
        return nullptr;
    if (c_nChunkSize - m_nUsed < nMax && !Flush())
        return nullptr;
    // At least 1 here: with 65500 bytes used and nMax 15, 36 / 15 gives 2.
    nFit = (c_nChunkSize - m_nUsed) / nMax;
    return m_aChunk.data() + m_nUsed;
}

bool CQmRecordWriter::Flush()
{
    if (m_bFailed)
        return false;
    // Records of a failed write are dropped uncounted.
    if (m_nUsed > 0 && m_sFile.WriteFile(m_aChunk.data(), m_nUsed) != keErrSuccess)
        m_bFailed = true;
    else
        m_nWritten += m_nPending;
    m_nUsed = 0;
    m_nPending = 0;
    return !m_bFailed;
}
