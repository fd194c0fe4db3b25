#include "CQmBinaryLaserFile.h"

#include <cstring>
#include <new>

#include "QmErrorCodes.h"
#include "files/QmPointLayout.h"
#include "files/QmWriterDetach.h"
#include "kernel/QmHandOut.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file stores numbers as they lie in memory");

namespace {

// The signature at the head and at the tail of the file, stored without its NUL.
constexpr char g_szLaserTxtGUID[] = "{E2FAECC4-4E8B-46F8-8BF4-C09A1B8926B0}";
// Both version bytes are written to the head; the reader steps over them without comparing.
constexpr unsigned char g_byBinLaserFileVer = 1;
constexpr unsigned char g_byBinLaserHeadDataVer = 1;

constexpr unsigned int c_nGUIDLength = 38;
static_assert(sizeof(g_szLaserTxtGUID) == c_nGUIDLength + 1);

// Offsets of the head block. The trailer distance counts from c_nFrameBase,
// the end of the trailer-distance field.
constexpr unsigned int c_nTrailerDistanceAt = 39;
// 38 signature bytes and one version byte put the distance field at 39, and its four bytes end at
// 43. In a file without lines the trailer stands at 88, so the distance is 45.
constexpr unsigned int c_nFrameBase = 43;
// Three 4-byte fields come before it: the offset and length of the head data and the offset of the
// line data.
constexpr unsigned int c_nLineDataLengthAt = 55;
constexpr unsigned int c_nHeadDataAt = 59;
// The head data starts with a version byte, a 4-byte data type and an 8-byte scan speed: 59 + 13 =
// 72.
constexpr unsigned int c_nLineCountAt = 72;
// The line count and three more 4-byte values end the head data: 72 + 16 = 88.
constexpr unsigned int c_nLineDataAt = 88;
constexpr unsigned int c_nHeadDataLength = c_nLineDataAt - c_nHeadDataAt;
constexpr unsigned int c_nHeadFieldsLength = c_nHeadDataAt - c_nFrameBase;
// What the reader takes from the head data: version, data type, scan speed, line count.
constexpr unsigned int c_nHeadDataRead = 1 + 4 + 8 + 4;
// Fills the two head fields after the line count, which the reader does not take.
constexpr unsigned int c_nNoIndex = 0xFFFFFFFFu;
constexpr int c_nHeadDataTail = 1000;

// A line record starts with the length of the header that follows it.
constexpr unsigned int c_nLineHeaderLength = 40;
// The 40 bytes are the point count (4), two doubles (16), nAttr3 and the time stamp (16) and
// nAttr4 (4). With the length field in front, 44 bytes start each record.
constexpr unsigned int c_nLineRecordHead = 4 + c_nLineHeaderLength;
constexpr unsigned long long c_nMaxFileSize = 0xFFFFFFFFull;
// Smallest number of points a line buffer is made for, so that short lines of varying length do
// not reallocate it.
constexpr unsigned long long c_nDefaultLinePoints = 2048;

// Packs numbers back to back, as the file lays them out.
class CQmPacker
{
public:
    // There is no bounds check: the caller must provide an array that holds everything it puts in.
    explicit CQmPacker(unsigned char* pOut) : m_pStart(pOut), m_pCursor(pOut) {}
    // The argument's type decides how many bytes are written, so a changed type at a call changes
    // the format. The copy by memcpy is needed because fields lie at odd offsets, such as 39.
    template <typename T>
    CQmPacker& Put(T value)
    {
        std::memcpy(m_pCursor, &value, sizeof(value));
        m_pCursor += sizeof(value);
        return *this;
    }
    CQmPacker& PutSignature()
    {
        std::memcpy(m_pCursor, g_szLaserTxtGUID, c_nGUIDLength);
        m_pCursor += c_nGUIDLength;
        return *this;
    }
    unsigned int Size() const { return static_cast<unsigned int>(m_pCursor - m_pStart); }

private:
    unsigned char* m_pStart;
    unsigned char* m_pCursor;
};

// Takes numbers back out in the same order.
class CQmUnpacker
{
public:
    explicit CQmUnpacker(const unsigned char* pIn) : m_pCursor(pIn) {}
    // T has to be named at the call, since it sets both the width read and the step to the next
    // field. The end of the input is not checked here.
    template <typename T>
    T Take()
    {
        T value;
        std::memcpy(&value, m_pCursor, sizeof(value));
        m_pCursor += sizeof(value);
        return value;
    }

private:
    const unsigned char* m_pCursor;
};

// Lines of one layout serve as lines of another whose records lie alike
// (layouts 2, 3 and 4).
bool _IsSameShape(int nType, int nOther)
{
    return QmIsKnownLayout(nType) && QmIsKnownLayout(nOther) &&
           QmIsSameRecordShape(*QmPointLayout(nType), *QmPointLayout(nOther));
}

// Reads the 38 bytes at the current position and compares them with the signature.
int _ReadSignature(CQmBasicFile& sFile)
{
    char aText[c_nGUIDLength];
    unsigned int nRead = 0;
    // ReadFile also reports success for a short read, so the count has to be checked as well.
    if (sFile.ReadFile(aText, c_nGUIDLength, &nRead) != keErrSuccess || nRead != c_nGUIDLength)
        return keErrFileGUIDShort;
    return std::memcmp(aText, g_szLaserTxtGUID, c_nGUIDLength) == 0 ? keErrSuccess : keErrFileGUIDMismatch;
}

// Checks the signature at the head and where the trailer distance points.
// The trailer position is computed in 64 bits and must leave room for the
// signature inside the file, so no distance can wrap back onto the head.
int _CheckFrame(CQmBasicFile& sFile, unsigned long long& nTrailerAt)
{
    int nResult = _ReadSignature(sFile);
    if (nResult != keErrSuccess)
        return nResult;
    unsigned char aFields[1 + 4];
    unsigned int nRead = 0;
    if (sFile.ReadFile(reinterpret_cast<char*>(aFields), sizeof(aFields), &nRead) != keErrSuccess ||
        nRead != sizeof(aFields))
        return keErrFileGUIDShort;
    CQmUnpacker sFields(aFields);
    sFields.Take<unsigned char>();
    nTrailerAt = c_nFrameBase + static_cast<unsigned long long>(sFields.Take<unsigned int>());
    if (nTrailerAt > c_nMaxFileSize || !sFile.Seek(static_cast<unsigned int>(nTrailerAt), keSeekOrigin_Begin))
        return keErrFileGUIDShort;
    return _ReadSignature(sFile);
}

} // namespace

bool CQmBinaryLaserFile::CQmLineBuffer::Reserve(unsigned long long nPoints, unsigned long long nBytesPerPoint)
{
    const unsigned long long nBytes =
        (nPoints > c_nDefaultLinePoints ? nPoints : c_nDefaultLinePoints) * nBytesPerPoint;
    if (nBytes <= m_nCapacity)
        return true;
    m_pData.reset();
    m_nCapacity = 0;
    m_pData.reset(new (std::nothrow) unsigned char[nBytes]);
    if (!m_pData)
        return false;
    m_nCapacity = nBytes;
    return true;
}

bool CQmBinaryLaserFile::CreateInstance(IQmLaserFile** ppFile)
{
    if (ppFile == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmBinaryLaserFile(), ppFile, keFailedOut_Keep);
}

bool CQmBinaryLaserFile::IsSupportFile(const char* szPath)
{
    CQmBasicFile sFile;
    if (sFile.Attach(szPath, keFileAttach_Read, keBasicFileMode_Binary) != keErrSuccess)
        return false;
    unsigned long long nTrailerAt = 0;
    const bool bSupported = _CheckFrame(sFile, nTrailerAt) == keErrSuccess;
    sFile.Detach();
    return bSupported;
}

void CQmBinaryLaserFile::GetDataSize(EQmResultDataType eType, int& nPointSize, int& n2DSize)
{
    const SQmPointLayout* pLayout = QmPointLayout(eType);
    if (pLayout == nullptr)
        return;
    nPointSize = static_cast<int>(pLayout->nRecordSize);
    n2DSize = static_cast<int>(pLayout->n2DRecordSize);
}

// Goes through the full Detach, so a file still open for writing gets its trailer and its
// completed head.
CQmBinaryLaserFile::~CQmBinaryLaserFile()
{
    Detach();
}

int CQmBinaryLaserFile::Attach(const char* szPath, unsigned int nFlags)
{
    return Attach(szPath, keResultDataType_3DPosition, nFlags);
}

int CQmBinaryLaserFile::Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags)
{
    if (m_sFile.IsAttach())
        return keErrFileAttach;
    // Refused before the file is created: lines of an unknown layout have no size.
    if (nFlags == keFileAttach_Write && !QmIsKnownLayout(eDataType))
        return keErrUnknown;
    m_nLinesRead = 0;
    m_nLineCount = 0;
    m_nPosition = 0;
    m_nLineDataEnd = 0;
    m_eDataType = eDataType;
    m_sLine = SQmLaserLineData{};
    const int nResult = m_sFile.Attach(szPath, nFlags, keBasicFileMode_Binary);
    if (nResult != keErrSuccess)
        return nResult;
    m_szPath = QmKeepPath(szPath);
    return m_sFile.CanWrite() ? _AttachForWriting() : _AttachForReading(eDataType);
}

int CQmBinaryLaserFile::_AttachForWriting()
{
    // The head as the finished file holds it, with zeros where the trailer
    // distance, the line-data length and the line count go at Detach.
    unsigned char aHead[c_nLineDataAt];
    CQmPacker sHead(aHead);
    sHead.PutSignature().Put(g_byBinLaserFileVer);
    // Until Detach fills in the trailer distance, its 0 points at offset 43, where these fields
    // stand instead of a signature. A file that was never finished is therefore refused on
    // reading.
    sHead.Put(0u).Put(c_nHeadDataAt).Put(c_nHeadDataLength).Put(c_nLineDataAt).Put(0u);
    sHead.Put(g_byBinLaserHeadDataVer).Put(static_cast<int>(m_eDataType)).Put(m_dScanSpeed);
    sHead.Put(0u).Put(c_nNoIndex).Put(c_nNoIndex).Put(c_nHeadDataTail);
    static_assert(c_nLineCountAt == c_nHeadDataAt + 1 + 4 + 8);
    // The size check ties the sequence of Put calls to the offsets that Detach patches later.
    if (sHead.Size() != sizeof(aHead) || m_sFile.WriteFile(aHead, sizeof(aHead)) != keErrSuccess) {
        m_sFile.Detach();
        return keErrUnknown;
    }
    m_nPosition = c_nLineDataAt;
    return keErrSuccess;
}

int CQmBinaryLaserFile::_AttachForReading(EQmResultDataType eDataType)
{
    unsigned long long nTrailerAt = 0;
    int nResult = _CheckFrame(m_sFile, nTrailerAt);

    unsigned char aHead[c_nHeadFieldsLength + c_nHeadDataRead];
    unsigned int nRead = 0;
    if (nResult == keErrSuccess &&
        (!m_sFile.Seek(c_nFrameBase, keSeekOrigin_Begin) ||
         m_sFile.ReadFile(reinterpret_cast<char*>(aHead), sizeof(aHead), &nRead) != keErrSuccess ||
         nRead != sizeof(aHead)))
        nResult = keErrUnknown;
    if (nResult != keErrSuccess) {
        m_sFile.Detach();
        return nResult;
    }

    CQmUnpacker sHead(aHead);
    sHead.Take<unsigned int>(); // head-data offset: the head data follows the fields
    sHead.Take<unsigned int>(); // head-data length
    const unsigned long long nLineDataAt = sHead.Take<unsigned int>();
    const unsigned long long nLineDataLength = sHead.Take<unsigned int>();
    sHead.Take<unsigned char>(); // head-data version
    m_nStoredDataType = sHead.Take<int>();
    m_dScanSpeed = sHead.Take<double>();
    m_nLineCount = sHead.Take<unsigned int>();

    // Layouts of one shape serve each other; layouts 0 and 3 are made from any other.
    const bool bDeliverable = QmIsKnownLayout(m_nStoredDataType) &&
                              (eDataType == keResultDataType_3DPosition || eDataType == keResultDataType_PointXYZRGBA ||
                               eDataType == m_nStoredDataType || _IsSameShape(eDataType, m_nStoredDataType));
    if (!bDeliverable) {
        m_sFile.Detach();
        m_nLineCount = 0;
        return keErrUnknown;
    }

    // The records must lie between their offset and the trailer; whatever the
    // head claims beyond that is not line data.
    unsigned long long nEnd = nLineDataAt + nLineDataLength;
    if (nEnd > nTrailerAt)
        nEnd = nTrailerAt;
    if (nLineDataAt <= nEnd && m_sFile.Seek(static_cast<unsigned int>(nLineDataAt), keSeekOrigin_Begin)) {
        m_nPosition = static_cast<unsigned int>(nLineDataAt);
        m_nLineDataEnd = static_cast<unsigned int>(nEnd);
    }
    return keErrSuccess;
}

void CQmBinaryLaserFile::Detach()
{
    bool bComplete = true;
    if (m_sFile.CanWrite()) {
        // The trailer goes after the last line, then the head is completed.
        // Its fields are 32-bit; WriteLaserLine kept the end below 4 GiB.
        const unsigned int nEnd = m_nPosition;
        auto Patch = [this](unsigned int nAt, unsigned int nValue) {
            return m_sFile.Seek(nAt, keSeekOrigin_Begin) && m_sFile.WriteFile(&nValue, sizeof(nValue)) == keErrSuccess;
        };
        bComplete = m_sFile.WriteFile(g_szLaserTxtGUID, c_nGUIDLength) == keErrSuccess &&
                    Patch(c_nTrailerDistanceAt, nEnd - c_nFrameBase) &&
                    Patch(c_nLineDataLengthAt, nEnd - c_nLineDataAt) && Patch(c_nLineCountAt, m_nLineCount);
    }
    QmDetachWriter(m_sFile, bComplete, "Kit binary laser", m_szPath);
}

int CQmBinaryLaserFile::ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead)
{
    // Raw reads move the position that the line reader bounds its records by.
    unsigned int nRead = 0;
    const int nResult = m_sFile.ReadFile(pBuffer, nSize, &nRead);
    if (nResult == keErrSuccess)
        m_nPosition += nRead;
    // After an error the caller's count keeps its old value.
    if (pnRead != nullptr && nResult == keErrSuccess)
        *pnRead = nRead;
    return nResult;
}

// Position and size queries are not offered by this format; what these three methods return is an
// error code and not an offset.
int CQmBinaryLaserFile::GetReadPos()
{
    return keErrDeviceNotSupport;
}

int CQmBinaryLaserFile::SetReadPos(unsigned int, EQmFileOffset)
{
    return keErrDeviceNotSupport;
}

int CQmBinaryLaserFile::GetFileSize()
{
    return keErrDeviceNotSupport;
}

int CQmBinaryLaserFile::WriteFile(const char* szText)
{
    // Raw bytes between lines count as line data, as they would on the disk.
    const size_t nLength = szText != nullptr ? std::strlen(szText) : 0;
    // Room for the closing signature is kept free, so that Detach can still add it. The sum is
    // formed in 64 bits and cannot wrap.
    if (m_sFile.CanWrite() && m_nPosition + static_cast<unsigned long long>(nLength) + c_nGUIDLength > c_nMaxFileSize)
        return keErrUnknown;
    const int nResult = m_sFile.WriteFile(szText);
    if (nResult == keErrSuccess)
        m_nPosition += static_cast<unsigned int>(nLength);
    return nResult;
}

// The speed is written to the head during Attach, so for a new file it must be set before that; a
// later change stays in memory. A value shorter than a double is ignored and still answered with
// success.
int CQmBinaryLaserFile::SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize)
{
    if (eParam != keLaserFileParam_ScanSpeed)
        return keErrFileParamNotSupport;
    if (nSize >= sizeof(m_dScanSpeed)) {
        if (pValue == nullptr)
            return keErrInvalidParam;
        std::memcpy(&m_dScanSpeed, pValue, sizeof(m_dScanSpeed));
    }
    return keErrSuccess;
}

int CQmBinaryLaserFile::WriteLaserLine(const SQmLaserLineData& sLine)
{
    if (!m_sFile.CanWrite())
        return keErrFileRead;
    if (sLine.nPointCount < 0)
        return keErrInvalidParam;

    int nPointSize = 0;
    int n2DSize = 0;
    GetDataSize(m_eDataType, nPointSize, n2DSize);
    const unsigned long long nCount = static_cast<unsigned long long>(sLine.nPointCount);
    const unsigned char byHasPoints = sLine.p3DPoint != nullptr ? 1 : 0;
    const unsigned char byHas2D = sLine.p2DPoint != nullptr ? 1 : 0;
    const unsigned long long nPointBytes = byHasPoints != 0 ? nCount * nPointSize : 0;
    const unsigned long long n2DBytes = byHas2D != 0 ? nCount * n2DSize : 0;
    const unsigned long long nRecord = c_nLineRecordHead + (nCount > 0 ? 2 + nPointBytes + n2DBytes : 0);
    // A line that would take the file, trailer included, past 4 GiB - 1 is
    // refused whole, so no record is ever left half written.
    if (m_nPosition + nRecord + c_nGUIDLength > c_nMaxFileSize)
        return keErrUnknown;

    unsigned char aHead[c_nLineRecordHead + 1];
    CQmPacker sHead(aHead);
    sHead.Put(c_nLineHeaderLength).Put(sLine.nPointCount).Put(sLine.dAttr1).Put(sLine.dAttr2);
    sHead.Put(sLine.nAttr3).Put(sLine.nTimeStamp).Put(sLine.nAttr4);
    if (nCount > 0)
        sHead.Put(byHasPoints);
    bool bWritten = m_sFile.WriteFile(aHead, sHead.Size()) == keErrSuccess;
    if (nCount > 0) {
        if (byHasPoints != 0)
            bWritten =
                bWritten && m_sFile.WriteFile(sLine.p3DPoint, static_cast<unsigned int>(nPointBytes)) == keErrSuccess;
        bWritten = bWritten && m_sFile.WriteFile(&byHas2D, 1) == keErrSuccess;
        if (byHas2D != 0)
            bWritten =
                bWritten && m_sFile.WriteFile(sLine.p2DPoint, static_cast<unsigned int>(n2DBytes)) == keErrSuccess;
    }
    if (!bWritten)
        return keErrUnknown;
    m_nPosition += static_cast<unsigned int>(nRecord);
    ++m_nLineCount;
    return keErrSuccess;
}

// The returned line and its arrays belong to this object and are overwritten by the next call. A
// null result stands for the end as well as for a broken record, and nValid is set only when a
// line is delivered.
SQmLaserLineData* CQmBinaryLaserFile::ReadLaserLine(int& nValid)
{
    if (!m_sFile.CanRead() || m_nLinesRead >= m_nLineCount)
        return nullptr;
    if (_ReadRecord() == nullptr) {
        // A broken record ends the data: what follows it cannot be trusted.
        m_sLine = SQmLaserLineData{};
        m_nLinesRead = m_nLineCount;
        return nullptr;
    }
    nValid = 1;
    ++m_nLinesRead;
    return &m_sLine;
}

bool CQmBinaryLaserFile::_ReadLineData(void* pDestination, unsigned long long nSize)
{
    // The first test keeps the subtraction from wrapping. Passing the second also means that nSize
    // fits the 32-bit cast below.
    if (m_nPosition > m_nLineDataEnd || nSize > m_nLineDataEnd - m_nPosition)
        return false;
    unsigned int nRead = 0;
    if (m_sFile.ReadFile(static_cast<char*>(pDestination), static_cast<unsigned int>(nSize), &nRead) != keErrSuccess ||
        nRead != nSize)
        return false;
    m_nPosition += nRead;
    return true;
}

// Reads one flag byte and, if it is set, the array behind it. An absent array is a success and
// leaves the pointer null, as _ReadRecord has set it. pArray is assigned only after the bytes have
// arrived.
bool CQmBinaryLaserFile::_ReadArray(unsigned char*& pArray, unsigned long long nOffset, unsigned long long nSize,
                                    unsigned long long nLinePointBytes)
{
    unsigned char byPresent = 0;
    if (!_ReadLineData(&byPresent, 1))
        return false;
    if (byPresent == 0)
        return true;
    // The bytes must be in the line data before memory is taken for them.
    if (nSize > static_cast<unsigned long long>(m_nLineDataEnd) - m_nPosition)
        return false;
    // Each call reserves for both arrays of the line. The second call therefore finds enough
    // capacity and does not discard the points that the first one read.
    if (!m_sReadBuffer.Reserve(static_cast<unsigned long long>(m_sLine.nPointCount), nLinePointBytes))
        return false;
    unsigned char* pTarget = m_sReadBuffer.Data() + nOffset;
    if (!_ReadLineData(pTarget, nSize))
        return false;
    pArray = pTarget;
    return true;
}

SQmLaserLineData* CQmBinaryLaserFile::_ReadRecord()
{
    m_sLine = SQmLaserLineData{};
    unsigned char aHead[c_nLineRecordHead];
    if (!_ReadLineData(aHead, sizeof(aHead)))
        return nullptr;
    CQmUnpacker sHead(aHead);
    const unsigned int nHeaderLength = sHead.Take<unsigned int>();
    const int nCount = sHead.Take<int>();
    const double dAttr1 = sHead.Take<double>();
    const double dAttr2 = sHead.Take<double>();
    const unsigned long long nAttr3 = sHead.Take<unsigned long long>();
    const unsigned long long nTimeStamp = sHead.Take<unsigned long long>();
    const unsigned int nAttr4 = sHead.Take<unsigned int>();

    // A longer header carries fields this reader skips; a shorter one is broken.
    if (nHeaderLength < c_nLineHeaderLength)
        return nullptr;
    const unsigned int nExtra = nHeaderLength - c_nLineHeaderLength;
    if (nExtra > m_nLineDataEnd - m_nPosition || !m_sFile.Seek(nExtra, keSeekOrigin_Current))
        return nullptr;
    m_nPosition += nExtra;

    if (nCount > 0) {
        int nPointSize = 0;
        int n2DSize = 0;
        GetDataSize(static_cast<EQmResultDataType>(m_nStoredDataType), nPointSize, n2DSize);
        const unsigned long long nPointBytes = static_cast<unsigned long long>(nCount) * nPointSize;
        const unsigned long long n2DBytes = static_cast<unsigned long long>(nCount) * n2DSize;
        m_sLine.nPointCount = nCount;
        const unsigned long long nLinePointBytes = static_cast<unsigned long long>(nPointSize) + n2DSize;
        if (!_ReadArray(m_sLine.p3DPoint, 0, nPointBytes, nLinePointBytes) ||
            !_ReadArray(m_sLine.p2DPoint, nPointBytes, n2DBytes, nLinePointBytes))
            return nullptr;
    }
    m_sLine.nPointCount = nCount;
    m_sLine.dAttr1 = dAttr1;
    m_sLine.dAttr2 = dAttr2;
    m_sLine.nAttr3 = nAttr3;
    m_sLine.nTimeStamp = nTimeStamp;
    m_sLine.nAttr4 = nAttr4;
    return _Convert() ? &m_sLine : nullptr;
}

bool CQmBinaryLaserFile::_Convert()
{
    const int nStored = m_nStoredDataType;
    if (nStored == m_eDataType || _IsSameShape(nStored, m_eDataType))
        return true;
    if (m_sLine.p3DPoint == nullptr && m_sLine.p2DPoint == nullptr)
        return true;
    int nPointSize = 0;
    int n2DSize = 0;
    GetDataSize(m_eDataType, nPointSize, n2DSize);
    const int nCount = m_sLine.nPointCount;
    if (!m_sConvertBuffer.Reserve(static_cast<unsigned long long>(nCount), nPointSize + n2DSize))
        return false;
    unsigned char* pPoints = m_sConvertBuffer.Data();
    unsigned char* p2D = pPoints + static_cast<size_t>(nCount) * nPointSize;
    const SQmPointLayout& sFrom = *QmPointLayout(nStored);
    const SQmPointLayout& sTo = *QmPointLayout(m_eDataType);
    if (m_sLine.p3DPoint != nullptr) {
        // Only the double-precision coloured points keep their colour in layout 3.
        QmConvertPoints(sFrom, m_sLine.p3DPoint, sTo, pPoints, nCount, nStored == keResultDataType_PointRGBA_D);
        m_sLine.p3DPoint = pPoints;
    }
    if (m_sLine.p2DPoint != nullptr) {
        QmConvert2DPositions(sFrom, m_sLine.p2DPoint, sTo, p2D, nCount);
        m_sLine.p2DPoint = p2D;
    }
    return true;
}
