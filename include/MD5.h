#pragma once

#include <cstddef>
#include <cstdint>

#include "QmExport.h"

// RFC 1321 MD5. Besides the usual update and digest it has a chunked mode for
// a stream whose total length is declared in advance (QmVerifyUtils' MD5).
// Taking the digest leaves the running state as it was, so more data may
// follow and a later digest covers everything given so far.
class QM_API MD5
{
public:
    static const unsigned char PADDING[64];
    static const char HEX_NUMBERS[16];

    MD5();
    MD5(const void* pData, size_t nLength);

    // Adds data to the message.
    void init(const void* pData, size_t nLength);
    // The 16 digest bytes of the message so far (valid until the next change).
    const unsigned char* getDigest();
    // The digest as 32 lower-case hexadecimal digits; nLength receives 32.
    const char* toStr(int& nLength);

    // Chunked mode: the next nTotal bytes arrive through transData, in order
    // and cut in any way; a chunk that would go beyond nTotal is ignored.
    void beginTrans(uint64_t nTotal);
    void transData(const unsigned char* pData, unsigned int nLength);
    void endTrans();

    // One 64-byte block into the state.
    void transform(const unsigned char* pBlock);
    static void encode(const uint32_t* pInput, unsigned char* pOutput, size_t nLength);
    static void decode(const unsigned char* pInput, uint32_t* pOutput, size_t nLength);

private:
    // Feeds bytes into the block buffer, whose fill is nIndex, transforming
    // each block as it completes. The bit count is the caller's business.
    void _Absorb(const unsigned char* pData, size_t nLength, unsigned int nIndex);
    unsigned int _BufferIndex() const;
    void _AddToCount(uint64_t nBytes);

    int m_nFinished = 0;
    uint32_t m_nState[4];
    uint32_t m_nCount[2] = {0, 0}; // message length in bits, low word first
    unsigned char m_byBuffer[64] = {};
    unsigned char m_byDigest[16] = {};
    char m_szDigest[33] = {};
    // Chunked mode: where the stream starts in the block buffer, its declared
    // length and what has arrived of it.
    unsigned int m_nStartIndex = 0;
    uint64_t m_nTotal = 0;
    uint64_t m_nReceived = 0;
};
