#pragma once

#include "QmExport.h"

// Checksums of data blocks exchanged with devices and files.
class QM_API QmVerifyUtils
{
public:
    QmVerifyUtils() = delete;

    // XOR of all bytes; 0 for length 0.
    static unsigned char XORDataCheck(unsigned char* pData, unsigned int nLength);
    // Reflected CRC-16, polynomial 0xA001, no final XOR: from 0xFFFF it is
    // CRC-16/MODBUS, from 0 CRC-16/ARC.
    static unsigned short CalcCRC16(unsigned char* pData, unsigned int nLength, unsigned short nInit);

    // MD5 of a stream of exactly nTotal bytes fed in chunks of any length.
    // The handle is the caller's until EndCalcMD5, which frees it; null when
    // there is no memory (the other calls then do nothing).
    static void* BeginCalcMD5(unsigned int nTotal);
    // A chunk that would take the stream beyond its total is ignored.
    static void CalcMD5(void* hMD5, unsigned char* pData, unsigned int nLength);
    // Writes the 32 lower-case hexadecimal digits and a NUL (33 bytes).
    static void EndCalcMD5(void* hMD5, char* pOut);
};
