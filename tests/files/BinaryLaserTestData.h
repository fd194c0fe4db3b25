/*
 * Produces inputs and the file bytes expected for them from the same SQmTestLine. QmTestLine fills
 * a line, View lends it out as SQmLaserLineData, and QmTestRecord turns it into stored bytes.
 * Records joined together go into QmTestFile, which adds head and trailer, and QmTestPatch can
 * then overwrite a field in the result. Numbers are copied in the host's byte order.
 */
#pragma once

// Hand-built bytes of the binary laser-line file, laid out field by field
// from the format's description, independent of the writer under test.
#include <cstring>
#include <string>
#include <vector>

#include "EQmResultDataType.h"
#include "SQmLaserLineData.h"

constexpr char c_szBinaryLaserGUID[] = "{E2FAECC4-4E8B-46F8-8BF4-C09A1B8926B0}";
constexpr unsigned int c_nHeadBytes = 88;
constexpr unsigned int c_nTrailerBytes = 38;

class CQmByteBuilder
{
public:
    // The argument's type fixes the field width: 40u adds 4 bytes, a double 8. The one-byte flags
    // therefore need their casts.
    template <typename T>
    CQmByteBuilder& Put(T value)
    {
        return Raw(&value, sizeof(value));
    }
    CQmByteBuilder& Raw(const void* pData, size_t nSize)
    {
        const auto* pBytes = static_cast<const unsigned char*>(pData);
        m_aBytes.insert(m_aBytes.end(), pBytes, pBytes + nSize);
        return *this;
    }
    CQmByteBuilder& Raw(const std::vector<unsigned char>& aBytes) { return Raw(aBytes.data(), aBytes.size()); }
    // Copies 38 characters, leaving out the terminating zero.
    CQmByteBuilder& Guid() { return Raw(c_szBinaryLaserGUID, 38); }
    const std::vector<unsigned char>& Bytes() const { return m_aBytes; }

private:
    std::vector<unsigned char> m_aBytes;
};

// Record sizes by layout: the point record and its 2D companion.
inline unsigned int QmTestPointSize(int nType)
{
    // nType indexes the table unchecked, so it must be 0 to 6.
    static const unsigned int c_aSizes[] = {32, 12, 16, 16, 16, 32, 32};
    return c_aSizes[nType];
}

inline unsigned int QmTest2DSize(int nType)
{
    return nType == 0 ? 20 : 16;
}

// One line with its arrays held by value.
struct SQmTestLine
{
    int nCount = 0;
    bool bPoints = true;
    bool b2D = true;
    double dAttr1 = 0;
    double dAttr2 = 0;
    unsigned long long nAttr3 = 0;
    unsigned long long nTimeStamp = 0;
    unsigned int nAttr4 = 0;
    std::vector<unsigned char> aPoints;
    std::vector<unsigned char> a2D;

    // The pointers borrow from the vectors, so the view holds while this line lives and its arrays
    // are not resized. A cleared flag gives a null pointer even if the array has bytes.
    SQmLaserLineData View() const
    {
        SQmLaserLineData sLine{};
        sLine.p3DPoint = bPoints ? const_cast<unsigned char*>(aPoints.data()) : nullptr;
        sLine.p2DPoint = b2D ? const_cast<unsigned char*>(a2D.data()) : nullptr;
        sLine.nPointCount = nCount;
        sLine.dAttr1 = dAttr1;
        sLine.dAttr2 = dAttr2;
        sLine.nAttr3 = nAttr3;
        sLine.nTimeStamp = nTimeStamp;
        sLine.nAttr4 = nAttr4;
        sLine.fSwingAngle = 9.5f; // not stored
        return sLine;
    }
};

// A line of nCount records of the layout, every byte of them (padding too)
// set from nSeed, so that any byte out of place shows.
inline SQmTestLine QmTestLine(int nType, int nCount, unsigned int nSeed)
{
    SQmTestLine sLine;
    sLine.nCount = nCount;
    sLine.dAttr1 = 1.25 * nSeed;
    sLine.dAttr2 = -3.5 - nSeed;
    sLine.nAttr3 = 0x0102030405060708ull + nSeed;
    sLine.nTimeStamp = 1700000000123ull + nSeed;
    sLine.nAttr4 = 0xA0B0C0D0u + nSeed;
    sLine.aPoints.resize(static_cast<size_t>(nCount) * QmTestPointSize(nType));
    sLine.a2D.resize(static_cast<size_t>(nCount) * QmTest2DSize(nType));
    for (size_t i = 0; i < sLine.aPoints.size(); ++i)
        sLine.aPoints[i] = static_cast<unsigned char>(i * 7 + nSeed);
    for (size_t i = 0; i < sLine.a2D.size(); ++i)
        sLine.a2D[i] = static_cast<unsigned char>(i * 13 + nSeed + 1);
    return sLine;
}

inline std::vector<unsigned char> QmTestRecord(const SQmTestLine& sLine)
{
    CQmByteBuilder sRecord;
    // The leading 40 equals the size of the fixed fields after it, 4 + 8 + 8 + 8 + 8 + 4; the
    // arrays are not counted.
    sRecord.Put(40u).Put(sLine.nCount).Put(sLine.dAttr1).Put(sLine.dAttr2);
    sRecord.Put(sLine.nAttr3).Put(sLine.nTimeStamp).Put(sLine.nAttr4);
    // An empty line ends after 44 bytes, without the flag bytes. Two points of type 1 with both
    // arrays take 44 + 1 + 24 + 1 + 32 = 102.
    if (sLine.nCount > 0) {
        sRecord.Put(static_cast<unsigned char>(sLine.bPoints ? 1 : 0));
        if (sLine.bPoints)
            sRecord.Raw(sLine.aPoints);
        sRecord.Put(static_cast<unsigned char>(sLine.b2D ? 1 : 0));
        if (sLine.b2D)
            sRecord.Raw(sLine.a2D);
    }
    return sRecord.Bytes();
}

// A complete file around the given line data.
inline std::vector<unsigned char> QmTestFile(int nType, double dScanSpeed, unsigned int nLineCount,
                                             const std::vector<unsigned char>& aLineData)
{
    const unsigned int nLength = static_cast<unsigned int>(aLineData.size());
    CQmByteBuilder sFile;
    sFile.Guid().Put(static_cast<unsigned char>(1));
    // The GUID and one byte take 39 bytes, these five numbers end at 59, and the next 29 bytes end
    // at 88, where the line data starts.
    sFile.Put(45u + nLength).Put(59u).Put(29u).Put(88u).Put(nLength);
    sFile.Put(static_cast<unsigned char>(1)).Put(nType).Put(dScanSpeed).Put(nLineCount);
    sFile.Put(0xFFFFFFFFu).Put(0xFFFFFFFFu).Put(1000);
    sFile.Raw(aLineData).Guid();
    return sFile.Bytes();
}

// T must have the stored field's width, and nOffset + sizeof(T) must stay within aBytes. The line
// count of QmTestFile is an unsigned int at offset 72.
template <typename T>
void QmTestPatch(std::vector<unsigned char>& aBytes, size_t nOffset, T value)
{
    std::memcpy(aBytes.data() + nOffset, &value, sizeof(value));
}
