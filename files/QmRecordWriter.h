#pragma once

// The point-cloud writers (PCD, PLY, LAS) encode the records of a line into
// one chunk and hand the byte file whole chunks: one write for many points,
// and a count of the points whose bytes really reached the byte file.

#include <cstring>
#include <exception>
#include <vector>

#include "CQmBasicFile.h"
#include "SQmLaserLineData.h"
#include "files/QmPointLayout.h"

class CQmRecordWriter
{
public:
    static constexpr unsigned int c_nChunkSize = 64u * 1024;

    // aChunk is the owner's buffer, kept from line to line.
    CQmRecordWriter(CQmBasicFile& sFile, std::vector<unsigned char>& aChunk);
    CQmRecordWriter(const CQmRecordWriter&) = delete;
    CQmRecordWriter& operator=(const CQmRecordWriter&) = delete;

    // Room for nFit records of at most nMax bytes each (at most the chunk
    // size), one at least; null once a write has failed.
    unsigned char* Room(unsigned int nMax, unsigned int& nFit);
    // The nRecords records just encoded into the room took nBytes.
    void Put(unsigned int nBytes, unsigned int nRecords)
    {
        m_nUsed += nBytes;
        m_nPending += nRecords;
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

// x, y and z of a point of sLayout as three little-endian 4-byte floats
// (doubles narrowed one by one); 12. Float coordinates are copied as they lie.
inline unsigned int QmPutFloatXYZ(unsigned char* pOut, const SQmPointLayout& sLayout, const unsigned char* pPoint)
{
    constexpr unsigned int c_nBytes = 3 * sizeof(float);
    const unsigned char* pCoords = pPoint + sLayout.nCoordsAt;
    if (sLayout.nCoordSize == sizeof(float)) {
        std::memcpy(pOut, pCoords, c_nBytes);
        return c_nBytes;
    }
    for (unsigned int k = 0; k < 3; ++k) {
        double dValue;
        std::memcpy(&dValue, pCoords + k * sizeof(double), sizeof(dValue));
        const float fValue = static_cast<float>(dValue);
        std::memcpy(pOut + k * sizeof(float), &fValue, sizeof(fValue));
    }
    return c_nBytes;
}

// Appends the points of a line: fnEncode(pPoint, pOut) encodes one point of
// sLayout into at most nMaxRecord bytes and answers how many it took (0 when
// it cannot). nCount grows by the points that reached the byte file; a line
// not written whole sets bFailed and answers -1, so the file is known to be
// incomplete.
template <typename TEncode>
int QmWritePoints(CQmBasicFile& sFile, std::vector<unsigned char>& aChunk, const SQmPointLayout& sLayout,
                  const SQmLaserLineData& sLine, unsigned int nMaxRecord, unsigned int& nCount, bool& bFailed,
                  TEncode&& fnEncode)
{
    try {
        CQmRecordWriter sWriter(sFile, aChunk);
        const size_t nStride = sLayout.nRecordSize;
        const unsigned char* pPoint = sLine.p3DPoint;
        bool bEncoded = true;
        for (unsigned int nLeft = static_cast<unsigned int>(sLine.nPointCount); bEncoded && nLeft > 0;) {
            // The records that surely fit in the room are encoded without a check each.
            unsigned int nFit = 0;
            unsigned char* const pStart = sWriter.Room(nMaxRecord, nFit);
            const unsigned int nRun = nFit < nLeft ? nFit : nLeft;
            unsigned char* pOut = pStart;
            unsigned int nDone = 0;
            for (; nDone < nRun; ++nDone, pPoint += nStride) {
                const unsigned int nBytes = fnEncode(pPoint, pOut);
                if (nBytes == 0)
                    break;
                pOut += nBytes;
            }
            sWriter.Put(static_cast<unsigned int>(pOut - pStart), nDone);
            bEncoded = pStart != nullptr && nDone == nRun;
            nLeft -= nDone;
        }
        const bool bFlushed = sWriter.Flush();
        nCount += sWriter.Written();
        if (bFlushed && bEncoded)
            return 0;
    } catch (const std::exception&) {
    }
    bFailed = true;
    return -1;
}
