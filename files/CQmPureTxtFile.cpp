/*
 * Keeps point clouds as text, one point a line, and works on m_sFile throughout. Attach either
 * reserves a count line for writing or finds the first point line for reading. WriteLaserLine adds
 * to m_nPointCount while it writes, and Detach puts the total into the reserved line.
 * ReadLaserLine parses lines into m_pBatch, the one buffer that _AttachForReading provides, so a
 * line it hands out holds only until the next call.
 */
#include "CQmPureTxtFile.h"

#include <cstring>
#include <new>

#include "QmErrorCodes.h"
#include "files/QmPointLayout.h"
#include "files/QmTextLine.h"
#include "files/QmWriterDetach.h"
#include "kernel/QmHandOut.h"

namespace {

// The count line: the number over these blanks at Detach.
constexpr int c_nCountWidth = 18;
// Stands for the colour of a point whose text gives none; as an RGBA word it is opaque white.
constexpr unsigned int c_nNoColour = 0xFFFFFFFFu;
constexpr char c_szSeparators[] = " ,";
constexpr char c_szFormatName[] = "Pure text";

bool _IsTokenChar(char cValue)
{
    return cValue == '+' || cValue == '-' || cValue == '.' || (cValue >= '0' && cValue <= '9');
}

// What a line looks like to the recogniser: blanks and commas separate
// tokens, a sign, decimal point or digit after a separator starts one.
// Other characters end the scan (bStopAtOther) or are passed over.
struct SQmTokens
{
    int nCount = 0;
    bool bDecimalPoint = false;
    const char* pFirst = nullptr;

    // "1200" is a count line, "1200.0" is neither kind.
    bool IsCountLine() const { return nCount == 1 && !bDecimalPoint; }
    // One decimal point anywhere in the line is enough: "1 2 3.0" is a point line, "1 2 3" is not.
    bool IsPointLine() const { return (nCount == 3 || nCount == 4) && bDecimalPoint; }
};

SQmTokens _CountTokens(const char* szLine, bool bStopAtOther)
{
    SQmTokens sTokens;
    bool bAfterSeparator = true;
    for (const char* p = szLine; *p != '\0'; ++p) {
        // strchr would also find the terminating zero, so the loop condition has to end the scan
        // first.
        if (std::strchr(c_szSeparators, *p) != nullptr) {
            bAfterSeparator = true;
        } else if (_IsTokenChar(*p)) {
            sTokens.bDecimalPoint = sTokens.bDecimalPoint || *p == '.';
            // The count rises only at the start of a token, and pFirst is set while it is still 0.
            // A character passed over leaves bAfterSeparator alone, so "1e5" stays one token and
            // "x1" still starts one.
            if (bAfterSeparator && sTokens.nCount++ == 0)
                sTokens.pFirst = p;
            bAfterSeparator = false;
        } else if (bStopAtOther) {
            break;
        }
    }
    return sTokens;
}

// One point line: numbers separated by blanks or commas, the rule the
// recogniser counts them by. Numbers not reached stay as they are.
void _ParsePoint(const char* szText, bool bColour, float* pfCoords, unsigned int& nWord)
{
    CQmTextScanner sScanner(szText);
    for (int i = 0; i < 3; ++i) {
        sScanner.Skip(c_szSeparators);
        if (!sScanner.Number(pfCoords[i]))
            return;
    }
    sScanner.Skip(c_szSeparators);
    if (bColour)
        sScanner.Number(nWord);
}

} // namespace

CQmPureTxtFile::CQmPureTxtFile() = default;

CQmPureTxtFile::~CQmPureTxtFile()
{
    // Without this, a writer that is destroyed while still attached would leave its count line
    // blank.
    Detach();
}

bool CQmPureTxtFile::CreateInstance(IQmLaserFile** ppFile)
{
    if (ppFile == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmPureTxtFile(), ppFile, keFailedOut_Keep);
}

bool CQmPureTxtFile::IsSupportFile(const char* szPath)
{
    char szLine[c_nTextLineCapacity];
    if (!QmReadFirstLine(szPath, szLine))
        return false;
    // Stopping at other characters refuses lines that begin with a letter. "x1.0 y2.0 z3.0" gives
    // no token here, but three in _AttachForReading, which passes such characters over.
    const SQmTokens sTokens = _CountTokens(szLine, true);
    return sTokens.IsCountLine() || sTokens.IsPointLine();
}

void CQmPureTxtFile::EnablePointCount(unsigned char byOn)
{
    // Takes effect at the next Attach for writing, which copies it to m_bCountLine; a file already
    // open keeps its choice.
    m_byPointCount = byOn;
}

int CQmPureTxtFile::Attach(const char* szPath, unsigned int nFlags)
{
    return Attach(szPath, keResultDataType_3DPosition, nFlags);
}

int CQmPureTxtFile::Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags)
{
    // Refused before any member changes, so the file already open keeps its type, count and path.
    if (m_sFile.IsAttach())
        return keErrFileAttach;
    // The type stays unset until everything below has succeeded.
    m_eDataType = keResultDataType_Unset;
    m_nPointCount = 0;
    m_sLine = SQmLaserLineData{};
    // Batches of an unknown layout have no record size.
    if (nFlags == keFileAttach_Read && !QmIsKnownLayout(eDataType))
        return keErrUnknown;
    const int nResult = m_sFile.Attach(szPath, nFlags, keBasicFileMode_Text);
    if (nResult != keErrSuccess)
        return nResult;
    int nAttached = keErrSuccess;
    if (m_sFile.CanWrite()) {
        // Fixed here: a count written later would land on the first point line.
        m_bCountLine = m_byPointCount != 0;
        if (m_bCountLine && m_sFile.WriteSpace(c_nCountWidth, 1) != keErrSuccess)
            nAttached = keErrUnknown;
    } else {
        nAttached = _AttachForReading();
    }
    if (nAttached != keErrSuccess) {
        // Closes the file directly: this class's own Detach would first try to write the count.
        m_sFile.Detach();
        return nAttached;
    }
    m_eDataType = eDataType;
    m_szPath = QmKeepPath(szPath);
    return keErrSuccess;
}

int CQmPureTxtFile::_AttachForReading()
{
    m_byColour = 0;
    // The buffer outlives Detach and serves later attaches too.
    if (!m_pBatch) {
        m_pBatch.reset(new (std::nothrow) unsigned char[c_nBatchBufferSize]);
        if (!m_pBatch)
            return keErrUnknown;
    }
    // The points start at the first point line among the first two lines; a
    // count line, or a line that is neither, is passed over.
    unsigned int nDataStart = 0;
    int nRead = keErrSuccess;
    char szLine[c_nTextLineCapacity];
    for (int nLine = 0; nLine < 2; ++nLine) {
        unsigned int nConsumed = 0;
        nRead = m_sFile.ReadLine(szLine, sizeof(szLine), &nConsumed);
        if (nRead != keErrSuccess)
            return nRead;
        const SQmTokens sTokens = _CountTokens(szLine, false);
        if (sTokens.IsPointLine()) {
            // The first point line decides for the whole file whether a fourth number is read.
            m_byColour = sTokens.nCount == 4 ? 1 : 0;
            // ReadLine has already consumed the point line, so go back to its start: 0 if it was
            // the first line, the size of the first line if it was the second.
            return m_sFile.Seek(nDataStart, keSeekOrigin_Begin) ? keErrSuccess : keErrFileRead;
        }
        // The count is only kept; ReadLaserLine does not use it to decide where the points end.
        if (sTokens.IsCountLine()) {
            CQmTextScanner sScanner(sTokens.pFirst);
            sScanner.Number(m_nPointCount);
        }
        nDataStart += nConsumed;
    }
    // Two lines without a point line still attach, and reading goes on from the third.
    return nRead;
}

void CQmPureTxtFile::Detach()
{
    bool bComplete = true;
    if (m_sFile.CanWrite() && m_bCountLine) {
        CQmTextLine sCount;
        // A 32-bit count has at most 10 digits and fits the 18 blanks. 250 leaves 15 of them,
        // which the recogniser skips as separators.
        sCount.Integer(m_nPointCount);
        bComplete =
            m_sFile.Seek(0, keSeekOrigin_Begin) && m_sFile.WriteFile(sCount.Data(), sCount.Size()) == keErrSuccess;
    }
    QmDetachWriter(m_sFile, bComplete, c_szFormatName, m_szPath);
}

int CQmPureTxtFile::ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead)
{
    return m_sFile.ReadFile(pBuffer, nSize, pnRead);
}

int CQmPureTxtFile::GetReadPos()
{
    return keErrDeviceNotSupport;
}

int CQmPureTxtFile::SetReadPos(unsigned int, EQmFileOffset)
{
    return keErrDeviceNotSupport;
}

int CQmPureTxtFile::GetFileSize()
{
    return keErrDeviceNotSupport;
}

int CQmPureTxtFile::WriteFile(const char* szText)
{
    // Text written here does not add to the point count.
    return m_sFile.WriteFile(szText);
}

int CQmPureTxtFile::SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize)
{
    if (eParam != keLaserFileParam_PointCount)
        return keErrFileParamNotSupport;
    if (nSize > 0 && pValue == nullptr)
        return keErrInvalidParam;
    // An empty value switches the count line off, and its pointer may then be null.
    m_byPointCount = nSize > 0 ? pValue[0] : 0;
    return keErrSuccess;
}

int CQmPureTxtFile::WriteLaserLine(const SQmLaserLineData& sLine)
{
    if (!m_sFile.CanWrite())
        return keErrFileRead;
    if (sLine.nPointCount <= 0)
        return keErrSuccess;
    if (sLine.p3DPoint == nullptr)
        return keErrFileWriteEmpty;
    m_nPointCount += static_cast<unsigned int>(sLine.nPointCount);
    const SQmPointLayout* pLayout = QmPointLayout(m_eDataType);
    if (pLayout == nullptr)
        return keErrFileRead;

    // Every coordinate is written with float precision, doubles too.
    const bool bColour = QmTextHasColour(m_eDataType);
    CQmTextLine sText;
    for (int i = 0; i < sLine.nPointCount; ++i) {
        const unsigned char* pRecord = sLine.p3DPoint + static_cast<size_t>(i) * pLayout->nRecordSize;
        const SQmKP3DPoint sPoint = QmReadCoordinates(*pLayout, pRecord);
        sText.Clear();
        sText.Fixed(static_cast<float>(sPoint.x)).Text(", ").Fixed(static_cast<float>(sPoint.y));
        sText.Text(", ").Fixed(static_cast<float>(sPoint.z));
        // The whole word is one decimal number: opaque red, bytes 255, 0, 0, 255, is written as
        // 4278190335 on a little-endian machine.
        if (bColour)
            sText.Text(", ").Integer(QmReadWord(*pLayout, pRecord));
        sText.Char('\n');
        const int nResult = m_sFile.WriteFile(sText.Data(), sText.Size());
        if (nResult != keErrSuccess)
            return nResult;
    }
    return keErrSuccess;
}

SQmLaserLineData* CQmPureTxtFile::ReadLaserLine(int&)
{
    if (!m_sFile.CanRead())
        return nullptr;
    // Layout 0 leaves room for the coordinates after the last record's index.
    const SQmPointLayout& sLayout = *QmPointLayout(m_eDataType);
    const unsigned int nRoom = (c_nBatchBufferSize - sLayout.nCoordsAt) / sLayout.nRecordSize;
    const bool bColour = QmTextHasColour(m_eDataType);
    unsigned int nPoints = 0;
    char szLine[c_nTextLineCapacity];
    // Room is tested before reading, otherwise the line after a full batch would be consumed and
    // lost. An empty line ends the batch.
    while (nPoints < nRoom && m_sFile.ReadLine(szLine, sizeof(szLine), nullptr) == keErrSuccess && szLine[0] != '\0') {
        float afCoords[3] = {};
        // These defaults remain for numbers that _ParsePoint does not reach, so a short line still
        // yields a point.
        unsigned int nWord = c_nNoColour;
        _ParsePoint(szLine, m_byColour != 0, afCoords, nWord);
        QmWritePoint(sLayout, m_pBatch.get() + static_cast<size_t>(nPoints) * sLayout.nRecordSize,
                     {afCoords[0], afCoords[1], afCoords[2]}, bColour ? nWord : 0, 0);
        ++nPoints;
    }
    m_sLine = SQmLaserLineData{};
    if (nPoints == 0)
        return nullptr;
    m_sLine.p3DPoint = m_pBatch.get();
    m_sLine.nPointCount = static_cast<int>(nPoints);
    return &m_sLine;
}
