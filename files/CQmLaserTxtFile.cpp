#include "CQmLaserTxtFile.h"

#include <cstring>
#include <new>

#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "files/QmPointLayout.h"
#include "files/QmTextLine.h"
#include "files/QmWriterDetach.h"
#include "kernel/QmHandOut.h"
#include "kernel/QmUniqueRef.h"

namespace {

// The first line: "LineNum:" and the line count over these blanks at Detach.
constexpr int c_nLineNumWidth = 18;
constexpr char c_szLinePrefix[] = "Line_";
constexpr unsigned int c_nNoColour = 0xFFFFFFFFu;
constexpr unsigned long long c_nMaxBlockBytes = 0xFFFFFFFFull;
constexpr const char* c_aszHeaderKeys[] = {"DataType", "LineNum", "ScanSpeed", "PointAdjust", "MaxTimeStamp"};
constexpr char c_szFormatName[] = "Laser text";

// The integer after the first colon, read the way atoi reads: 0 when none.
int _ValueAfterColon(const char* szLine)
{
    int nValue = 0;
    CQmTextScanner sScanner(std::strchr(szLine, ':') + 1);
    sScanner.Number(nValue);
    return nValue;
}

// A colour fraction as a byte: times 255, rounded half away from zero and
// clamped first, since a double beyond the byte range has no byte value.
unsigned int _FractionToByte(float fFraction)
{
    const double dValue = static_cast<double>(fFraction) * 255.0;
    const double dRounded = dValue > 0 ? dValue + 0.5 : dValue - 0.5;
    if (!(dRounded >= 0))
        return 0;
    return dRounded >= 255 ? 255u : static_cast<unsigned int>(dRounded);
}

// The word of a read point: colour bytes red, green, blue with alpha 0, or the
// grey level from the red fraction; 0xFFFFFFFF for a file without colour. The
// intensity layout keeps no colour, as its writer stores none.
unsigned int _PointWord(const SQmPointLayout& sLayout, bool bHasColour, const float* pfColour)
{
    if (!QmTextHasColour(sLayout.eType))
        return 0;
    if (!bHasColour)
        return c_nNoColour;
    if (sLayout.eWord == kePointWord_Gray)
        return _FractionToByte(pfColour[0]);
    return _FractionToByte(pfColour[0]) | _FractionToByte(pfColour[1]) << 8 | _FractionToByte(pfColour[2]) << 16;
}

// One point line: "{ x, y, z[, r, g, b] }-{ lx, ly }-{ rx, ry }". Numbers that
// do not parse, and all after them, stay 0.
void _ParsePoint(const char* szText, bool bDouble, bool bHasColour, SQmKP3DPoint& sPoint, float* pfColour,
                 SQmKP2DLRPoint& sPosition)
{
    CQmTextScanner sScanner(szText);
    auto Coordinate = [&](double& dValue) {
        if (bDouble)
            return sScanner.Number(dValue);
        float fValue = 0;
        const bool bRead = sScanner.Number(fValue);
        dValue = fValue;
        return bRead;
    };
    const bool bCoordinates = sScanner.Literal("{ ") && Coordinate(sPoint.x) && sScanner.Literal(", ") &&
                              Coordinate(sPoint.y) && sScanner.Literal(", ") && Coordinate(sPoint.z);
    const bool bColour = bCoordinates && (!bHasColour || (sScanner.Literal(", ") && sScanner.Number(pfColour[0]) &&
                                                          sScanner.Literal(", ") && sScanner.Number(pfColour[1]) &&
                                                          sScanner.Literal(", ") && sScanner.Number(pfColour[2])));
    (void)(bColour && sScanner.Literal(" }-{ ") && sScanner.Number(sPosition.sLeftPoint.x) && sScanner.Literal(", ") &&
           sScanner.Number(sPosition.sLeftPoint.y) && sScanner.Literal(" }-{ ") &&
           sScanner.Number(sPosition.sRightPoint.x) && sScanner.Literal(", ") &&
           sScanner.Number(sPosition.sRightPoint.y));
}

} // namespace

CQmLaserTxtFile::CQmLaserTxtFile() = default;

CQmLaserTxtFile::~CQmLaserTxtFile()
{
    Detach();
    QmSafeRelease(&m_pIBlock);
}

bool CQmLaserTxtFile::CreateInstance(IQmLaserFile** ppFile)
{
    if (ppFile == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmLaserTxtFile(), ppFile, keFailedOut_Keep);
}

bool CQmLaserTxtFile::IsSupportFile(const char* szPath)
{
    char szLine[c_nTextLineCapacity];
    char* pColon = QmReadFirstLine(szPath, szLine) ? std::strchr(szLine, ':') : nullptr;
    if (pColon == nullptr)
        return false;
    *pColon = '\0';
    for (const char* szKey : c_aszHeaderKeys)
        if (std::strstr(szLine, szKey) != nullptr)
            return true;
    return false;
}

int CQmLaserTxtFile::Attach(const char* szPath, unsigned int nFlags)
{
    return Attach(szPath, keResultDataType_3DPosition, nFlags);
}

int CQmLaserTxtFile::Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags)
{
    if (m_sFile.IsAttach())
        return keErrFileAttach;
    m_eDataType = keResultDataType_Unset;
    m_nLineCounter = 0;
    m_nStoredDataType = 0;
    m_szPendingLine[0] = '\0';
    m_bReadEnded = false;
    m_sLine = SQmLaserLineData{};
    // Points of an unknown layout have no record to be read into.
    if (nFlags == keFileAttach_Read && !QmIsKnownLayout(eDataType))
        return keErrUnknown;
    const int nResult = m_sFile.Attach(szPath, nFlags, keBasicFileMode_Text);
    if (nResult != keErrSuccess)
        return nResult;
    m_eDataType = eDataType;
    const int nAttached = m_sFile.CanWrite() ? _AttachForWriting() : _AttachForReading();
    if (nAttached != keErrSuccess) {
        m_sFile.Detach();
        m_eDataType = keResultDataType_Unset;
        return nAttached;
    }
    m_szPath = QmKeepPath(szPath);
    return keErrSuccess;
}

int CQmLaserTxtFile::_AttachForWriting()
{
    CQmTextLine sHeader;
    sHeader.PadTo(c_nLineNumWidth).Char('\n');
    sHeader.Text("DataType: ").Integer(QmTextHasColour(m_eDataType) ? 1 : 0).Char('\n');
    sHeader.Text("HasSwingAngle: ").Integer(m_byHasSwingAngle != 0 ? 1 : 0).Char('\n');
    sHeader.Text("ScanSpeed: ").Fixed(m_dScanSpeed).Char('\n');
    sHeader.Text("PointAdjust: 1\n");
    sHeader.Text("MaxTimeStamp: 9223372036854775807_1000\n");
    return m_sFile.WriteFile(sHeader.Data(), sHeader.Size()) == keErrSuccess ? keErrSuccess : keErrUnknown;
}

int CQmLaserTxtFile::_AttachForReading()
{
    char szLine[c_nTextLineCapacity];
    for (;;) {
        const int nRead = m_sFile.ReadLine(szLine, sizeof(szLine), nullptr);
        if (nRead != keErrSuccess)
            return nRead;
        if (QmStartsWith(szLine, c_szLinePrefix)) {
            std::memcpy(m_szPendingLine, szLine, sizeof(szLine));
            return keErrSuccess;
        }
        const bool bColon = std::strchr(szLine, ':') != nullptr;
        if (QmStartsWith(szLine, "DataType") && bColon)
            m_nStoredDataType = _ValueAfterColon(szLine);
        else if (std::strncmp(szLine, "HasSwingAngle", 8) == 0 && bColon)
            m_byHasSwingAngle = _ValueAfterColon(szLine) == 1 ? 1 : 0;
    }
}

void CQmLaserTxtFile::Detach()
{
    bool bComplete = true;
    if (m_sFile.CanWrite()) {
        CQmTextLine sLineNum;
        sLineNum.Text("LineNum:").Integer(m_nLineCounter);
        bComplete =
            m_sFile.Seek(0, keSeekOrigin_Begin) && m_sFile.WriteFile(sLineNum.Data(), sLineNum.Size()) == keErrSuccess;
    }
    QmDetachWriter(m_sFile, bComplete, c_szFormatName, m_szPath);
}

int CQmLaserTxtFile::ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead)
{
    return m_sFile.ReadFile(pBuffer, nSize, pnRead);
}

int CQmLaserTxtFile::GetReadPos()
{
    return keErrDeviceNotSupport;
}

int CQmLaserTxtFile::SetReadPos(unsigned int, EQmFileOffset)
{
    return keErrDeviceNotSupport;
}

int CQmLaserTxtFile::GetFileSize()
{
    return keErrDeviceNotSupport;
}

int CQmLaserTxtFile::WriteFile(const char* szText)
{
    return m_sFile.WriteFile(szText);
}

int CQmLaserTxtFile::SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize)
{
    if (eParam == keLaserFileParam_ScanSpeed) {
        if (nSize >= sizeof(m_dScanSpeed)) {
            if (pValue == nullptr)
                return keErrInvalidParam;
            std::memcpy(&m_dScanSpeed, pValue, sizeof(m_dScanSpeed));
        }
        return keErrSuccess;
    }
    if (eParam == keLaserFileParam_HasSwingAngle) {
        int nValue = 0;
        if (nSize >= sizeof(nValue)) {
            if (pValue == nullptr)
                return keErrInvalidParam;
            std::memcpy(&nValue, pValue, sizeof(nValue));
            m_byHasSwingAngle = nValue == 1 ? 1 : 0;
        }
        return keErrSuccess;
    }
    return keErrFileParamNotSupport;
}

int CQmLaserTxtFile::WriteLaserLine(const SQmLaserLineData& sLine)
{
    if (!m_sFile.CanWrite())
        return keErrFileRead;
    if (sLine.nPointCount > 0 && sLine.p3DPoint == nullptr)
        return keErrFileWriteEmpty;

    CQmTextLine sText;
    sText.Text(c_szLinePrefix).Integer(m_nLineCounter).Char('_').Integer(sLine.nTimeStamp);
    sText.Char('_').Integer(sLine.nPointCount);
    if (m_byHasSwingAngle != 0)
        sText.Char('_').Fixed(sLine.fSwingAngle);
    sText.Char('\n');
    bool bWritten = m_sFile.WriteFile(sText.Data(), sText.Size()) == keErrSuccess;

    // A line of an unknown layout is written as its header alone.
    const SQmPointLayout* pLayout = QmPointLayout(m_eDataType);
    const bool bColour = QmTextHasColour(m_eDataType);
    for (int i = 0; pLayout != nullptr && bWritten && i < sLine.nPointCount; ++i) {
        const unsigned char* pRecord = sLine.p3DPoint + static_cast<size_t>(i) * pLayout->nRecordSize;
        const SQmKP3DPoint sPoint = QmReadCoordinates(*pLayout, pRecord);
        sText.Clear();
        sText.Text("{ ").Fixed(sPoint.x).Text(", ").Fixed(sPoint.y).Text(", ").Fixed(sPoint.z);
        if (bColour) {
            const SQmPointColour sColour = QmReadColour(*pLayout, pRecord);
            sText.Text(", ").Fixed(sColour.byRed / 255.0).Text(", ").Fixed(sColour.byGreen / 255.0);
            sText.Text(", ").Fixed(sColour.byBlue / 255.0);
        }
        SQmKP2DLRPoint sPosition{};
        if (sLine.p2DPoint != nullptr)
            sPosition = QmRead2DPosition(*pLayout, sLine.p2DPoint + static_cast<size_t>(i) * pLayout->n2DRecordSize);
        sText.Text(" }-{ ").Integer(sPosition.sLeftPoint.x).Text(", ").Integer(sPosition.sLeftPoint.y);
        sText.Text(" }-{ ").Integer(sPosition.sRightPoint.x).Text(", ").Integer(sPosition.sRightPoint.y);
        sText.Text(" }\n");
        bWritten = m_sFile.WriteFile(sText.Data(), sText.Size()) == keErrSuccess;
    }
    if (!bWritten)
        return keErrUnknown;
    ++m_nLineCounter;
    return keErrSuccess;
}

SQmLaserLineData* CQmLaserTxtFile::ReadLaserLine(int& nValid)
{
    if (!m_sFile.CanRead() || m_bReadEnded)
        return nullptr;
    char szLine[c_nTextLineCapacity];
    static_assert(sizeof(m_szPendingLine) == sizeof(szLine));
    if (m_szPendingLine[0] != '\0') {
        std::memcpy(szLine, m_szPendingLine, sizeof(szLine));
        m_szPendingLine[0] = '\0';
    } else if (m_sFile.ReadLine(szLine, sizeof(szLine), nullptr) != keErrSuccess) {
        return nullptr;
    }

    m_sLine = SQmLaserLineData{};
    if (!QmStartsWith(szLine, c_szLinePrefix))
        return &m_sLine;
    CQmTextScanner sHeader(szLine + sizeof(c_szLinePrefix) - 1);
    int nLineNumber = 0;
    int nCount = 0;
    (void)(sHeader.Number(nLineNumber) && sHeader.Literal("_") && sHeader.Number(m_sLine.nTimeStamp) &&
           sHeader.Literal("_") && sHeader.Number(nCount) && m_byHasSwingAngle != 0 && sHeader.Literal("_") &&
           sHeader.Number(m_sLine.fSwingAngle));
    if (nCount <= 0) {
        nValid = 0;
        return &m_sLine;
    }
    return _ReadPoints(nCount, nValid);
}

SQmLaserLineData* CQmLaserTxtFile::_ReadPoints(int nCount, int& nValid)
{
    // Every point takes at least one byte of the file, so no block needs room
    // for more points than the bytes that are left.
    const SQmPointLayout& sLayout = *QmPointLayout(m_eDataType);
    const unsigned long long nLeft = m_sFile.BytesLeft();
    const unsigned long long nRoom = static_cast<unsigned long long>(nCount) < nLeft ? nCount : nLeft;
    const unsigned long long nBytes = nRoom * (sLayout.nRecordSize + sLayout.n2DRecordSize);
    QmSafeRelease(&m_pIBlock);
    nValid = 1;
    if (nRoom == 0)
        return &m_sLine;
    QmUniqueRef<IQmMemBlock> pBlock;
    if (nBytes > c_nMaxBlockBytes || !QmCreateCustomMemBlock(static_cast<unsigned int>(nBytes), pBlock.Put())) {
        m_bReadEnded = true;
        m_sLine = SQmLaserLineData{};
        return nullptr;
    }
    IQmMemBlock::SQmLockMemory sMemory;
    pBlock->LockMemory(sMemory);
    std::memset(sMemory.pData, 0, static_cast<size_t>(nBytes));
    unsigned char* pPoints = sMemory.pData;
    unsigned char* p2D = sMemory.pData + static_cast<size_t>(nRoom) * sLayout.nRecordSize;

    // A line header or the end of the data before the announced count ends
    // the line at the points read; the header waits for the next call.
    const bool bDouble = sLayout.nCoordSize == sizeof(double);
    const bool bHasColour = m_nStoredDataType != 0;
    int nRead = 0;
    char szLine[c_nTextLineCapacity];
    while (static_cast<unsigned long long>(nRead) < nRoom &&
           m_sFile.ReadLine(szLine, sizeof(szLine), nullptr) == keErrSuccess) {
        if (QmStartsWith(szLine, c_szLinePrefix)) {
            std::memcpy(m_szPendingLine, szLine, sizeof(szLine));
            break;
        }
        SQmKP3DPoint sPoint{};
        float afColour[3] = {};
        SQmKP2DLRPoint sPosition{};
        _ParsePoint(szLine, bDouble, bHasColour, sPoint, afColour, sPosition);
        QmWritePoint(sLayout, pPoints + static_cast<size_t>(nRead) * sLayout.nRecordSize, sPoint,
                     _PointWord(sLayout, bHasColour, afColour), nRead);
        QmWrite2DPosition(sLayout, p2D + static_cast<size_t>(nRead) * sLayout.n2DRecordSize, sPosition, nRead);
        ++nRead;
    }
    pBlock->UnLockMemory();
    m_sLine.nPointCount = nRead;
    if (nRead > 0) {
        m_sLine.p3DPoint = pPoints;
        m_sLine.p2DPoint = p2D;
        m_pIBlock = pBlock.Detach();
    }
    return &m_sLine;
}
