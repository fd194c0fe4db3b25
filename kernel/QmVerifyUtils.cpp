/*
 * Computes an XOR check byte, a table-driven CRC-16 and an MD5 text. The first two are plain
 * functions over a buffer. MD5 works through a handle: Begin allocates it, CalcMD5 feeds it any
 * number of blocks, and End writes the text and frees it.
 */
#include "QmVerifyUtils.h"

#include <array>
#include <cstring>
#include <new>

#include "MD5.h"

namespace {

constexpr unsigned short c_nCRC16Polynomial = 0xA001; // 0x8005 bit-reversed

// CRC of every byte value from 0, so that one look-up replaces the eight
// shift steps of a byte.
constexpr std::array<unsigned short, 256> _MakeCRC16Table()
{
    std::array<unsigned short, 256> table{};
    for (unsigned int n = 0; n < 256; ++n) {
        unsigned int nCrc = n;
        for (int nBit = 0; nBit < 8; ++nBit)
            nCrc = (nCrc & 1) != 0 ? (nCrc >> 1) ^ c_nCRC16Polynomial : nCrc >> 1;
        table[n] = static_cast<unsigned short>(nCrc);
    }
    return table;
}

// Built at compile time; the entry for 1, for example, is 0xC0C1.
constexpr std::array<unsigned short, 256> c_nCRC16Table = _MakeCRC16Table();

} // namespace

unsigned char QmVerifyUtils::XORDataCheck(unsigned char* pData, unsigned int nLength)
{
    unsigned char bySum = 0;
    if (pData == nullptr)
        return bySum;
    for (unsigned int i = 0; i < nLength; ++i)
        bySum ^= pData[i];
    return bySum;
}

// Data in several blocks gives the same CRC as in one when each result is passed as the next
// nInit.
unsigned short QmVerifyUtils::CalcCRC16(unsigned char* pData, unsigned int nLength, unsigned short nInit)
{
    unsigned short nCrc = nInit;
    if (pData == nullptr)
        return nCrc;
    for (unsigned int i = 0; i < nLength; ++i)
        nCrc = static_cast<unsigned short>((nCrc >> 8) ^ c_nCRC16Table[(nCrc ^ pData[i]) & 0xff]);
    return nCrc;
}

// Null when the allocation fails; the other two calls accept that handle and do nothing.
void* QmVerifyUtils::BeginCalcMD5(unsigned int nTotal)
{
    MD5* pMD5 = new (std::nothrow) MD5();
    if (pMD5 != nullptr)
        pMD5->beginTrans(nTotal);
    return pMD5;
}

void QmVerifyUtils::CalcMD5(void* hMD5, unsigned char* pData, unsigned int nLength)
{
    if (hMD5 != nullptr)
        static_cast<MD5*>(hMD5)->transData(pData, nLength);
}

// Must be called once for each handle, even when the text is not wanted, because it frees the
// object. The handle is invalid afterwards.
void QmVerifyUtils::EndCalcMD5(void* hMD5, char* pOut)
{
    if (hMD5 == nullptr)
        return;
    auto* pMD5 = static_cast<MD5*>(hMD5);
    pMD5->endTrans();
    int nLength = 0;
    const char* pText = pMD5->toStr(nLength);
    // Copies one byte beyond the reported length for the terminator, and before the delete, as the
    // text may lie inside the object.
    if (pOut != nullptr)
        std::memcpy(pOut, pText, static_cast<size_t>(nLength) + 1);
    delete pMD5;
}
