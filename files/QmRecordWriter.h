#pragma once

// The point-cloud writers (PCD, PLY, LAS) encode the records of a line into
// one chunk and hand the byte file whole chunks: one write for many points,
// and a count of the points whose bytes really reached the byte file.

#include <string>
#include <vector>

#include "CQmBasicFile.h"

class CQmRecordWriter
{
public:
    static constexpr unsigned int c_nChunkSize = 64u * 1024;

    // aChunk is the owner's buffer, kept from line to line.
    CQmRecordWriter(CQmBasicFile& sFile, std::vector<unsigned char>& aChunk);
    CQmRecordWriter(const CQmRecordWriter&) = delete;
    CQmRecordWriter& operator=(const CQmRecordWriter&) = delete;

    // Room for one record of at most nMax bytes (at most the chunk size);
    // null once a write has failed.
    unsigned char* Room(unsigned int nMax);
    // The record just encoded into the room took nBytes.
    void Put(unsigned int nBytes)
    {
        m_nUsed += nBytes;
        ++m_nPending;
    }
    // Hands the chunk to the byte file; false once a write has failed.
    bool Flush();
    // The points whose bytes reached the byte file.
    unsigned int Written() const { return m_nWritten; }

private:
    CQmBasicFile& m_sFile;
    std::vector<unsigned char>& m_aChunk;
    unsigned int m_nUsed = 0;
    unsigned int m_nPending = 0;
    unsigned int m_nWritten = 0;
    bool m_bFailed = false;
};

// Detach could not write every byte of a file: says so at level 1 with the
// path, since Detach itself cannot answer.
void QmLogIncompleteFile(const char* szFormat, const std::string& strPath);
