#include "MD5.h"

#include <cstring>

namespace {

constexpr uint32_t c_nInitialState[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
constexpr unsigned int c_nBlockSize = 64;
// Where the bit count starts in the last block.
constexpr unsigned int c_nLengthOffset = 56;

inline uint32_t _RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// The four rounds of RFC 1321: each step adds its function of b, c, d, the
// message word and the sine constant to a, rotates and adds b.
inline void _FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = _RotateLeft(a + (d ^ (b & (c ^ d))) + x + ac, s) + b; // (b & c) | (~b & d)
}
inline void _GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = _RotateLeft(a + (c ^ (d & (b ^ c))) + x + ac, s) + b; // (b & d) | (c & ~d)
}
inline void _HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = _RotateLeft(a + (b ^ c ^ d) + x + ac, s) + b;
}
inline void _II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = _RotateLeft(a + (c ^ (b | ~d)) + x + ac, s) + b;
}

} // namespace

const unsigned char MD5::PADDING[64] = {0x80};
const char MD5::HEX_NUMBERS[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

MD5::MD5()
{
    std::memcpy(m_nState, c_nInitialState, sizeof(m_nState));
}

MD5::MD5(const void* pData, size_t nLength) : MD5()
{
    init(pData, nLength);
}

unsigned int MD5::_BufferIndex() const
{
    return (m_nCount[0] >> 3) % c_nBlockSize;
}

void MD5::_AddToCount(uint64_t nBytes)
{
    // The length in bits is kept modulo 2^64, as RFC 1321 appends it.
    const uint64_t nBits = ((static_cast<uint64_t>(m_nCount[1]) << 32) | m_nCount[0]) + (nBytes << 3);
    m_nCount[0] = static_cast<uint32_t>(nBits);
    m_nCount[1] = static_cast<uint32_t>(nBits >> 32);
}

void MD5::init(const void* pData, size_t nLength)
{
    m_nFinished = 0;
    const unsigned int nIndex = _BufferIndex();
    _AddToCount(nLength);
    _Absorb(static_cast<const unsigned char*>(pData), nLength, nIndex);
}

void MD5::_Absorb(const unsigned char* pData, size_t nLength, unsigned int nIndex)
{
    if (nLength == 0)
        return;
    size_t nDone = 0;
    if (nIndex != 0) {
        const size_t nFill = c_nBlockSize - nIndex;
        if (nLength < nFill) {
            std::memcpy(m_byBuffer + nIndex, pData, nLength);
            return;
        }
        std::memcpy(m_byBuffer + nIndex, pData, nFill);
        transform(m_byBuffer);
        nDone = nFill;
    }
    for (; nLength - nDone >= c_nBlockSize; nDone += c_nBlockSize)
        transform(pData + nDone);
    std::memcpy(m_byBuffer, pData + nDone, nLength - nDone);
}

const unsigned char* MD5::getDigest()
{
    if (m_nFinished != 0)
        return m_byDigest;
    // The padding goes through a copy, so that the message can go on after it.
    MD5 sFinal(*this);
    unsigned char byBits[8];
    encode(m_nCount, byBits, sizeof(byBits));
    const unsigned int nIndex = _BufferIndex();
    const unsigned int nPad =
        nIndex < c_nLengthOffset ? c_nLengthOffset - nIndex : c_nBlockSize + c_nLengthOffset - nIndex;
    sFinal._Absorb(PADDING, nPad, nIndex);
    sFinal._Absorb(byBits, sizeof(byBits), c_nLengthOffset);
    encode(sFinal.m_nState, m_byDigest, sizeof(m_byDigest));
    m_nFinished = 1;
    return m_byDigest;
}

const char* MD5::toStr(int& nLength)
{
    const unsigned char* pDigest = getDigest();
    for (size_t i = 0; i < sizeof(m_byDigest); ++i) {
        m_szDigest[2 * i] = HEX_NUMBERS[pDigest[i] >> 4];
        m_szDigest[2 * i + 1] = HEX_NUMBERS[pDigest[i] & 0x0f];
    }
    m_szDigest[2 * sizeof(m_byDigest)] = '\0';
    nLength = static_cast<int>(2 * sizeof(m_byDigest));
    return m_szDigest;
}

void MD5::beginTrans(uint64_t nTotal)
{
    m_nFinished = 0;
    m_nStartIndex = _BufferIndex();
    m_nTotal = nTotal;
    m_nReceived = 0;
    // The whole stream is counted at once; the chunks then only fill blocks.
    _AddToCount(nTotal);
}

void MD5::transData(const unsigned char* pData, unsigned int nLength)
{
    if (nLength == 0 || pData == nullptr || nLength > m_nTotal - m_nReceived)
        return;
    m_nFinished = 0;
    _Absorb(pData, nLength, static_cast<unsigned int>((m_nStartIndex + m_nReceived) % c_nBlockSize));
    m_nReceived += nLength;
}

void MD5::endTrans() {}

void MD5::transform(const unsigned char* pBlock)
{
    uint32_t a = m_nState[0], b = m_nState[1], c = m_nState[2], d = m_nState[3];
    uint32_t x[16];
    decode(pBlock, x, c_nBlockSize);

    _FF(a, b, c, d, x[0], 7, 0xd76aa478);
    _FF(d, a, b, c, x[1], 12, 0xe8c7b756);
    _FF(c, d, a, b, x[2], 17, 0x242070db);
    _FF(b, c, d, a, x[3], 22, 0xc1bdceee);
    _FF(a, b, c, d, x[4], 7, 0xf57c0faf);
    _FF(d, a, b, c, x[5], 12, 0x4787c62a);
    _FF(c, d, a, b, x[6], 17, 0xa8304613);
    _FF(b, c, d, a, x[7], 22, 0xfd469501);
    _FF(a, b, c, d, x[8], 7, 0x698098d8);
    _FF(d, a, b, c, x[9], 12, 0x8b44f7af);
    _FF(c, d, a, b, x[10], 17, 0xffff5bb1);
    _FF(b, c, d, a, x[11], 22, 0x895cd7be);
    _FF(a, b, c, d, x[12], 7, 0x6b901122);
    _FF(d, a, b, c, x[13], 12, 0xfd987193);
    _FF(c, d, a, b, x[14], 17, 0xa679438e);
    _FF(b, c, d, a, x[15], 22, 0x49b40821);

    _GG(a, b, c, d, x[1], 5, 0xf61e2562);
    _GG(d, a, b, c, x[6], 9, 0xc040b340);
    _GG(c, d, a, b, x[11], 14, 0x265e5a51);
    _GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    _GG(a, b, c, d, x[5], 5, 0xd62f105d);
    _GG(d, a, b, c, x[10], 9, 0x02441453);
    _GG(c, d, a, b, x[15], 14, 0xd8a1e681);
    _GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    _GG(a, b, c, d, x[9], 5, 0x21e1cde6);
    _GG(d, a, b, c, x[14], 9, 0xc33707d6);
    _GG(c, d, a, b, x[3], 14, 0xf4d50d87);
    _GG(b, c, d, a, x[8], 20, 0x455a14ed);
    _GG(a, b, c, d, x[13], 5, 0xa9e3e905);
    _GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
    _GG(c, d, a, b, x[7], 14, 0x676f02d9);
    _GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    _HH(a, b, c, d, x[5], 4, 0xfffa3942);
    _HH(d, a, b, c, x[8], 11, 0x8771f681);
    _HH(c, d, a, b, x[11], 16, 0x6d9d6122);
    _HH(b, c, d, a, x[14], 23, 0xfde5380c);
    _HH(a, b, c, d, x[1], 4, 0xa4beea44);
    _HH(d, a, b, c, x[4], 11, 0x4bdecfa9);
    _HH(c, d, a, b, x[7], 16, 0xf6bb4b60);
    _HH(b, c, d, a, x[10], 23, 0xbebfbc70);
    _HH(a, b, c, d, x[13], 4, 0x289b7ec6);
    _HH(d, a, b, c, x[0], 11, 0xeaa127fa);
    _HH(c, d, a, b, x[3], 16, 0xd4ef3085);
    _HH(b, c, d, a, x[6], 23, 0x04881d05);
    _HH(a, b, c, d, x[9], 4, 0xd9d4d039);
    _HH(d, a, b, c, x[12], 11, 0xe6db99e5);
    _HH(c, d, a, b, x[15], 16, 0x1fa27cf8);
    _HH(b, c, d, a, x[2], 23, 0xc4ac5665);

    _II(a, b, c, d, x[0], 6, 0xf4292244);
    _II(d, a, b, c, x[7], 10, 0x432aff97);
    _II(c, d, a, b, x[14], 15, 0xab9423a7);
    _II(b, c, d, a, x[5], 21, 0xfc93a039);
    _II(a, b, c, d, x[12], 6, 0x655b59c3);
    _II(d, a, b, c, x[3], 10, 0x8f0ccc92);
    _II(c, d, a, b, x[10], 15, 0xffeff47d);
    _II(b, c, d, a, x[1], 21, 0x85845dd1);
    _II(a, b, c, d, x[8], 6, 0x6fa87e4f);
    _II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    _II(c, d, a, b, x[6], 15, 0xa3014314);
    _II(b, c, d, a, x[13], 21, 0x4e0811a1);
    _II(a, b, c, d, x[4], 6, 0xf7537e82);
    _II(d, a, b, c, x[11], 10, 0xbd3af235);
    _II(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    _II(b, c, d, a, x[9], 21, 0xeb86d391);

    m_nState[0] += a;
    m_nState[1] += b;
    m_nState[2] += c;
    m_nState[3] += d;
}

void MD5::encode(const uint32_t* pInput, unsigned char* pOutput, size_t nLength)
{
    for (size_t i = 0, j = 0; j < nLength; ++i, j += 4) {
        pOutput[j] = static_cast<unsigned char>(pInput[i]);
        pOutput[j + 1] = static_cast<unsigned char>(pInput[i] >> 8);
        pOutput[j + 2] = static_cast<unsigned char>(pInput[i] >> 16);
        pOutput[j + 3] = static_cast<unsigned char>(pInput[i] >> 24);
    }
}

void MD5::decode(const unsigned char* pInput, uint32_t* pOutput, size_t nLength)
{
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        std::memcpy(pOutput, pInput, nLength);
        return;
    }
    for (size_t i = 0, j = 0; j < nLength; ++i, j += 4)
        pOutput[i] = static_cast<uint32_t>(pInput[j]) | (static_cast<uint32_t>(pInput[j + 1]) << 8) |
                     (static_cast<uint32_t>(pInput[j + 2]) << 16) | (static_cast<uint32_t>(pInput[j + 3]) << 24);
}
