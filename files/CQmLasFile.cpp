#include "CQmLasFile.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "QmErrorCodes.h"
#include "QmText.h"
#include "files/QmPointBatch.h"
#include "files/QmPointFileAttach.h"
#include "files/QmPointLayout.h"
#include "files/QmRecordDecoder.h"
#include "files/QmRecordWriter.h"
#include "files/QmWriterDetach.h"
#include "kernel/QmHandOut.h"

namespace {

constexpr char c_szFormatName[] = "LAS";
constexpr char c_szSignature[4] = {'L', 'A', 'S', 'F'};
constexpr double c_dScale = 0.01;
constexpr double c_dBoundSeed = 9999999.0;

// The kit's records: format 1 without the GPS time; format 2 as published.
constexpr unsigned short c_nFormat1Length = 20;
constexpr unsigned short c_nFormat2Length = 26;
constexpr unsigned short c_nColourAt = c_nFormat1Length;
// The smallest record of each format the reader steps by, and where its colour lies.
struct SQmLasFormat
{
    unsigned int nMinLength;
    unsigned int nColourAt;
};
constexpr SQmLasFormat c_aFormats[] = {{0, 0}, {c_nFormat1Length, 0}, {c_nFormat2Length, 20}, {34, 28}};

bool _IsReadableFormat(unsigned char byFormat)
{
    return byFormat >= 1 && byFormat <= 3;
}

// The layouts written as format 2, with colour, and those that receive colour when read.
bool _WritesColour(int nType)
{
    return nType == keResultDataType_PointXYZRGBA || nType == keResultDataType_PointXYZGray ||
           nType == keResultDataType_PointRGBA_D;
}

bool _ReadsColour(int nType)
{
    return _WritesColour(nType) || nType == keResultDataType_PointXYZI;
}

// The coordinates of a point in hundredths, truncated toward zero; float
// layouts multiply in single precision, double layouts in double. Each
// coordinate is loaded on its own, straight from the point. False when one is
// not finite or does not fit in 32 signed bits.
template <typename TCoord>
bool _QuantiseAs(const unsigned char* pCoords, std::int32_t (&aValues)[3])
{
    // The largest value below what truncates to -2^31 (the next float below
    // it, or -2^31 - 1 in double), and 2^31: both exact in their type.
    constexpr TCoord c_Below =
        std::is_same_v<TCoord, float> ? static_cast<TCoord>(-2147483904.0) : static_cast<TCoord>(-2147483649.0);
    constexpr TCoord c_High = static_cast<TCoord>(2147483648.0);
    for (int k = 0; k < 3; ++k) {
        TCoord value;
        std::memcpy(&value, pCoords + k * sizeof(TCoord), sizeof(value));
        value *= static_cast<TCoord>(100);
        if (!(value > c_Below && value < c_High))
            return false;
        aValues[k] = static_cast<std::int32_t>(value);
    }
    return true;
}

bool _QuantisePoint(const SQmPointLayout& sLayout, const unsigned char* pPoint, std::int32_t (&aValues)[3])
{
    const unsigned char* pCoords = pPoint + sLayout.nCoordsAt;
    return sLayout.nCoordSize == sizeof(float) ? _QuantiseAs<float>(pCoords, aValues)
                                               : _QuantiseAs<double>(pCoords, aValues);
}

// Widens the header's bounds to a stored point, in the header's units. The
// fields are packed, so they are named one by one rather than bound to references.
void _Widen(CQmLasFile::PublicHeaderBlock& sHeader, const std::int32_t (&aValues)[3])
{
    const double dX = aValues[0] * sHeader.dXScaleFactor;
    const double dY = aValues[1] * sHeader.dYScaleFactor;
    const double dZ = aValues[2] * sHeader.dZScaleFactor;
    if (dX > sHeader.dMaxX)
        sHeader.dMaxX = dX;
    if (dX < sHeader.dMinX)
        sHeader.dMinX = dX;
    if (dY > sHeader.dMaxY)
        sHeader.dMaxY = dY;
    if (dY < sHeader.dMinY)
        sHeader.dMinY = dY;
    if (dZ > sHeader.dMaxZ)
        sHeader.dMaxZ = dZ;
    if (dZ < sHeader.dMinZ)
        sHeader.dMinZ = dZ;
}

} // namespace

bool CQmLasFile::CreateInstance(IQmLaserFile** ppFile)
{
    if (ppFile == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmLasFile(), ppFile, keFailedOut_Keep);
}

bool CQmLasFile::IsSupportFile(const char* szPath)
{
    CQmBasicFile sFile;
    if (sFile.Attach(szPath, keFileAttach_Read, keBasicFileMode_Binary) != keErrSuccess)
        return false;
    PublicHeaderBlock sHeader{};
    unsigned int nRead = 0;
    const bool bSupported =
        sFile.ReadFile(reinterpret_cast<char*>(&sHeader), sizeof(sHeader), &nRead) == keErrSuccess &&
        nRead == sizeof(sHeader) && std::memcmp(sHeader.szFileSignature, c_szSignature, sizeof(c_szSignature)) == 0 &&
        _IsReadableFormat(sHeader.byPointDataFormatID);
    sFile.Detach();
    return bSupported;
}

CQmLasFile::~CQmLasFile()
{
    Detach();
    QmReleaseBatch(m_pBatchBlock, m_sLine);
}

void CQmLasFile::_CreatePublicHeader(PublicHeaderBlock& sHeader)
{
    sHeader = PublicHeaderBlock{};
    std::memcpy(sHeader.szFileSignature, c_szSignature, sizeof(c_szSignature));
    sHeader.byVersionMajor = 1;
    sHeader.byVersionMinor = 2;
    _qmstrcpy(sHeader.szSystemIdentifier, sizeof(sHeader.szSystemIdentifier), "OTHER");
    _qmstrcpy(sHeader.szGeneratingSoftware, sizeof(sHeader.szGeneratingSoftware), "SOFTWARE");
    sHeader.nHeaderSize = sizeof(PublicHeaderBlock);
    sHeader.nOffsetToPointData = sizeof(PublicHeaderBlock) + sizeof(VariableLengthRecordHeader);
    sHeader.nNumberOfVariableLengthRecords = 1;
    sHeader.byPointDataFormatID = 2;
    sHeader.nPointDataRecordLength = c_nFormat2Length;
    sHeader.dXScaleFactor = sHeader.dYScaleFactor = sHeader.dZScaleFactor = c_dScale;
    sHeader.dMaxX = sHeader.dMaxY = sHeader.dMaxZ = -c_dBoundSeed;
    sHeader.dMinX = sHeader.dMinY = sHeader.dMinZ = c_dBoundSeed;
}

void CQmLasFile::_CreateVarHeader(std::vector<VariableLengthRecordHeader>& aHeaders)
{
    aHeaders.push_back(VariableLengthRecordHeader{});
}

int CQmLasFile::Attach(const char* szPath, unsigned int nFlags)
{
    return Attach(szPath, keResultDataType_3DPosition, nFlags);
}

int CQmLasFile::Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags)
{
    return QmAttachPointFile(m_sFile, szPath, eDataType, nFlags, m_eDataType, m_strPath, m_pBatchBlock, m_sLine,
                             [&](bool bWrite) {
                                 m_nPointsLeft = 0;
                                 m_nRecordStep = 0;
                                 return bWrite ? _AttachForWriting() : _AttachForReading();
                             });
}

int CQmLasFile::_AttachForWriting()
{
    m_bWriteFailed = false;
    _CreatePublicHeader(m_sHeader);
    m_aVarHeaders.clear();
    _CreateVarHeader(m_aVarHeaders);
    if (!_WritesColour(m_eDataType)) {
        m_sHeader.byPointDataFormatID = 1;
        m_sHeader.nPointDataRecordLength = c_nFormat1Length;
    }
    m_sHeader.nOffsetToPointData = static_cast<unsigned int>(sizeof(PublicHeaderBlock) +
                                                             sizeof(VariableLengthRecordHeader) * m_aVarHeaders.size());
    bool bWritten = m_sFile.WriteFile(&m_sHeader, sizeof(m_sHeader)) == keErrSuccess;
    for (const VariableLengthRecordHeader& sVarHeader : m_aVarHeaders)
        bWritten = bWritten && m_sFile.WriteFile(&sVarHeader, sizeof(sVarHeader)) == keErrSuccess;
    return bWritten ? keErrSuccess : keErrUnknown;
}

int CQmLasFile::_AttachForReading()
{
    // A file shorter than the header leaves the rest of it zero.
    m_sHeader = PublicHeaderBlock{};
    unsigned int nRead = 0;
    m_sFile.ReadFile(reinterpret_cast<char*>(&m_sHeader), sizeof(m_sHeader), &nRead);
    const unsigned char byFormat = m_sHeader.byPointDataFormatID;
    // Records shorter than the format's own are taken at its length; a
    // longer record length (the published 28-byte format 1) is stepped over.
    if (_IsReadableFormat(byFormat) && m_sFile.Seek(m_sHeader.nOffsetToPointData, keSeekOrigin_Begin)) {
        m_nPointsLeft = m_sHeader.nNumberOfPointRecords;
        m_nRecordStep = m_sHeader.nPointDataRecordLength > c_aFormats[byFormat].nMinLength
                            ? m_sHeader.nPointDataRecordLength
                            : c_aFormats[byFormat].nMinLength;
    }
    return keErrSuccess;
}

void CQmLasFile::Detach()
{
    const bool bComplete = !m_sFile.CanWrite() || (!m_bWriteFailed && m_sFile.Seek(0, keSeekOrigin_Begin) &&
                                                   m_sFile.WriteFile(&m_sHeader, sizeof(m_sHeader)) == keErrSuccess);
    QmDetachWriter(m_sFile, bComplete, c_szFormatName, m_strPath);
    // The last batch stays valid until the next read, attachment or the object's end.
}

int CQmLasFile::ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead)
{
    return m_sFile.ReadFile(pBuffer, nSize, pnRead);
}

int CQmLasFile::GetReadPos()
{
    return keErrDeviceNotSupport;
}

int CQmLasFile::SetReadPos(unsigned int, EQmFileOffset)
{
    return keErrDeviceNotSupport;
}

int CQmLasFile::GetFileSize()
{
    return keErrDeviceNotSupport;
}

int CQmLasFile::WriteFile(const char* szText)
{
    return m_sFile.WriteFile(szText);
}

int CQmLasFile::SetParam(EQmLaserFileParam, const unsigned char*, unsigned int)
{
    return keErrFileParamNotSupport;
}

int CQmLasFile::WriteLaserLine(const SQmLaserLineData& sLine)
{
    if (!m_sFile.CanWrite())
        return keErrFileRead;
    if (sLine.nPointCount < 0)
        return keErrInvalidParam;
    if (sLine.p3DPoint == nullptr || sLine.nPointCount == 0)
        return keErrSuccess;
    // A copy of its own: the bytes encoded cannot alias it, so its fields stay in registers.
    const SQmPointLayout sLayout = *QmPointLayout(m_eDataType);
    // Every point must fit before any of the line is written.
    for (int i = 0; i < sLine.nPointCount; ++i) {
        std::int32_t aValues[3];
        if (!_QuantisePoint(sLayout, sLine.p3DPoint + static_cast<size_t>(i) * sLayout.nRecordSize, aValues))
            return keErrInvalidParam;
    }
    const unsigned int nLength = m_sHeader.nPointDataRecordLength;
    const bool bColour = nLength == c_nFormat2Length;
    unsigned int nCount = m_sHeader.nNumberOfPointRecords;
    // The bounds are those of the stored values, so every point lies inside
    // them; they are gathered in hundredths and reach the header once a line.
    std::int32_t aLow[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    std::int32_t aHigh[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    auto Encode = [&](const unsigned char* pPoint, unsigned char* pOut) -> unsigned int {
        // Every point was checked above.
        std::int32_t aValues[3] = {};
        _QuantisePoint(sLayout, pPoint, aValues);
        // Each value is stored on its own: one copy of all three would read
        // them back across the pieces they were just stored in, which stalls
        // the processor.
        for (int k = 0; k < 3; ++k) {
            aLow[k] = aValues[k] < aLow[k] ? aValues[k] : aLow[k];
            aHigh[k] = aValues[k] > aHigh[k] ? aValues[k] : aHigh[k];
            std::memcpy(pOut + k * sizeof(std::int32_t), &aValues[k], sizeof(std::int32_t));
        }
        // Intensity, return bits, classification, scan angle, user data and
        // point source are 0; a fixed size keeps the clearing inline.
        std::memset(pOut + sizeof(aValues), 0, c_nFormat1Length - sizeof(aValues));
        if (bColour) {
            // The three 16-bit channels composed in one register, stored at once.
            const SQmPointColour sColour = QmReadColour(sLayout, pPoint);
            const std::uint64_t nChannels = sColour.byRed | static_cast<std::uint64_t>(sColour.byGreen) << 16 |
                                            static_cast<std::uint64_t>(sColour.byBlue) << 32;
            std::memcpy(pOut + c_nColourAt, &nChannels, 3 * sizeof(std::uint16_t));
        }
        return nLength;
    };
    const int nResult = QmWritePoints(m_sFile, m_aScratch, sLayout, sLine, nLength, nCount, m_bWriteFailed, Encode);
    if (nCount != m_sHeader.nNumberOfPointRecords) {
        _Widen(m_sHeader, aLow);
        _Widen(m_sHeader, aHigh);
    }
    m_sHeader.nNumberOfPointRecords = nCount;
    return nResult;
}

SQmLaserLineData* CQmLasFile::ReadLaserLine(int&)
{
    return QmReadNextBatch(m_sFile, m_eDataType, m_nPointsLeft, m_pBatchBlock, m_sLine,
                           [this] { return _ReadBatch(); });
}

SQmLaserLineData* CQmLasFile::_ReadBatch()
{
    const unsigned char byFormat = m_sHeader.byPointDataFormatID;
    SQmRecordDecoder sDecoder;
    sDecoder.nRecordSize = m_nRecordStep;
    const double aScale[3] = {m_sHeader.dXScaleFactor, m_sHeader.dYScaleFactor, m_sHeader.dZScaleFactor};
    const double aOffset[3] = {m_sHeader.dXOffset, m_sHeader.dYOffset, m_sHeader.dZOffset};
    for (unsigned int k = 0; k < 3; ++k) {
        sDecoder.aCoordType[k] = {keScalarKind_Signed, 4};
        sDecoder.aCoordAt[k] = 4 * k;
        sDecoder.aScale[k] = aScale[k];
        sDecoder.aOffset[k] = aOffset[k];
    }
    if (c_aFormats[byFormat].nColourAt != 0) {
        sDecoder.eColour = keRecordColour_Channels16;
        for (unsigned int k = 0; k < 3; ++k)
            sDecoder.aColourAt[k] = c_aFormats[byFormat].nColourAt + 2 * k;
        sDecoder.byAlpha = 0;
    }
    return QmReadRecordBatch(m_sFile, m_aScratch, sDecoder, *QmPointLayout(m_eDataType), _ReadsColour(m_eDataType),
                             m_nPointsLeft, m_pBatchBlock, m_sLine);
}
