#include "CQmPcdFile.h"

#include <cstring>
#include <new>
#include <string_view>

#include "QmErrorCodes.h"
#include "files/QmPointBatch.h"
#include "files/QmPointFileAttach.h"
#include "files/QmPointLayout.h"
#include "files/QmRecordDecoder.h"
#include "files/QmRecordWriter.h"
#include "files/QmTextLine.h"
#include "files/QmTextNumbers.h"
#include "files/QmWriterDetach.h"
#include "kernel/QmHandOut.h"

namespace {

constexpr char c_szPcdDesc[] = "# .PCD v0.7 - Point Cloud Data file format\n";
constexpr char c_szPcdVersion[] = "VERSION 0.7\n";
constexpr char c_szPcdFIELDS[] = "FIELDS x y z\n";
constexpr char c_szPcdSize[] = "SIZE 4 4 4\n";
constexpr char c_szPcdType[] = "TYPE F F F\n";
constexpr char c_szPcdCount[] = "COUNT 1 1 1\n";
constexpr char c_szPcdRGBFIELDS[] = "FIELDS x y z rgb\n";
constexpr char c_szPcdRGBSize[] = "SIZE 4 4 4 4\n";
constexpr char c_szPcdRGBType[] = "TYPE F F F U\n";
constexpr char c_szPcdRGBCount[] = "COUNT 1 1 1 1\n";
constexpr char c_szPcdViewPort[] = "VIEWPOINT 0 0 0 1 0 0 0\n";

// The placeholders hold "WIDTH " and "POINTS " with up to 10 digits.
constexpr int c_nWidthField = 16;
constexpr int c_nPointsField = 17;
constexpr int c_nMaxRecordSize = 64 * 1024;
constexpr char c_szFormatName[] = "PCD";

const char* const c_aCoordNames[3] = {"x", "y", "z"};

// The layouts that carry colour: the rgb word is written for them and they
// receive it when read.
bool _HasColour(int nType)
{
    return nType == keResultDataType_PointXYZRGBA || nType == keResultDataType_PointXYZGray ||
           nType == keResultDataType_PointXYZI || nType == keResultDataType_PointRGBA_D;
}

// The rgb word as the file holds it: bytes blue, green, red, alpha. Grey
// points repeat their level in the three colour bytes.
unsigned int _RGBWord(const SQmPointLayout& sLayout, const unsigned char* pPoint)
{
    const unsigned int nWord = QmReadWord(sLayout, pPoint);
    const SQmPointColour sColour = QmReadColour(sLayout, pPoint);
    return (nWord & 0xFF000000u) | static_cast<unsigned int>(sColour.byRed) << 16 |
           static_cast<unsigned int>(sColour.byGreen) << 8 | sColour.byBlue;
}

// A colour word of the file (bytes blue, green, red, alpha) in memory order red, green, blue, alpha.
unsigned int _RGBAFromFileWord(unsigned int nWord)
{
    return (nWord & 0xFF00FF00u) | (nWord >> 16 & 0xFFu) | (nWord & 0xFFu) << 16;
}

bool _ParseEntry(std::string_view sWord, int& nValue)
{
    long long nParsed = 0;
    if (!QmParseInteger(sWord, nParsed) || nParsed < 0 || nParsed > c_nMaxRecordSize)
        return false;
    nValue = static_cast<int>(nParsed);
    return true;
}

SQmScalarType _ScalarType(char cType, int nSize)
{
    SQmScalarType sType;
    sType.eKind = cType == 'F' ? keScalarKind_Float : cType == 'I' ? keScalarKind_Signed : keScalarKind_Unsigned;
    sType.nSize = static_cast<unsigned int>(nSize);
    return sType;
}

} // namespace

bool CQmPcdFile::CreateInstance(IQmLaserFile** ppFile)
{
    if (ppFile == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmPcdFile(), ppFile, keFailedOut_Keep);
}

bool CQmPcdFile::IsSupportFile(const char* szPath)
{
    char szLine[c_nTextLineCapacity];
    return QmReadFirstLine(szPath, szLine) &&
           (std::strstr(szLine, "# .PCD") != nullptr || std::strstr(szLine, "VERSION") != nullptr);
}

CQmPcdFile::~CQmPcdFile()
{
    Detach();
}

int CQmPcdFile::Attach(const char* szPath, unsigned int nFlags)
{
    return Attach(szPath, keResultDataType_3DPosition, nFlags);
}

int CQmPcdFile::Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags)
{
    return QmAttachPointFile(m_sFile, szPath, eDataType, nFlags, m_eDataType, m_strPath, m_pBatchBlock, m_sLine,
                             [&](bool bWrite) {
                                 m_nPointCount = 0;
                                 m_nPointsLeft = 0;
                                 m_nWidthPos = 0;
                                 m_nPointsPos = 0;
                                 return bWrite ? _AttachForWriting() : _AttachForReading();
                             });
}

int CQmPcdFile::_AttachForWriting()
{
    m_byWriteBinary = m_byBinary;
    m_bWriteFailed = false;
    const bool bColour = _HasColour(m_eDataType);
    bool bWritten = true;
    auto Put = [&](const char* szText) { bWritten = bWritten && m_sFile.WriteFile(szText) == keErrSuccess; };
    Put(c_szPcdDesc);
    Put(c_szPcdVersion);
    Put(bColour ? c_szPcdRGBFIELDS : c_szPcdFIELDS);
    Put(bColour ? c_szPcdRGBSize : c_szPcdSize);
    Put(bColour ? c_szPcdRGBType : c_szPcdType);
    Put(bColour ? c_szPcdRGBCount : c_szPcdCount);
    m_nWidthPos = static_cast<unsigned int>(m_sFile.QueryCurPos());
    bWritten = bWritten && m_sFile.WriteSpace(c_nWidthField, 1) == keErrSuccess;
    Put("HEIGHT 1\n");
    Put(c_szPcdViewPort);
    m_nPointsPos = static_cast<unsigned int>(m_sFile.QueryCurPos());
    bWritten = bWritten && m_sFile.WriteSpace(c_nPointsField, 1) == keErrSuccess;
    Put(m_byWriteBinary != 0 ? "DATA binary\n" : "DATA ascii\n");
    return bWritten ? keErrSuccess : keErrUnknown;
}

int CQmPcdFile::_AttachForReading()
{
    m_byHeaderComplete = 0;
    m_byRGB = 0;
    m_aFieldNames.clear();
    m_aFieldCounts.clear();
    m_aFieldSizes.clear();
    m_aFieldTypes.clear();
    m_bHasCount = false;
    m_bHasType = false;
    m_bCompressed = false;
    m_nRecordSize = 0;
    m_mapFieldOffsets.clear();

    char szLine[c_nCloudLineCapacity];
    while (m_byHeaderComplete == 0 && m_sFile.ReadLine(szLine, sizeof(szLine), nullptr) == keErrSuccess) {
        if (_ParseHeadData(szLine) != 0)
            break;
    }
    // A file without a complete header holds no points this reader can find.
    if (m_byHeaderComplete == 0) {
        m_nPointCount = m_nPointsLeft = 0;
        return keErrSuccess;
    }
    return _CheckHeader() ? keErrSuccess : keErrInvalidFile;
}

int CQmPcdFile::_ParseHeadData(const char* szLine)
{
    // CRLF files and trailing blanks must not change a value ("DATA ascii\r").
    const std::string_view sLine = QmTrimLineEnd(szLine);
    if (sLine.empty())
        return 0;
    const size_t nBlank = sLine.find_first_of(" \t");
    if (nBlank == std::string_view::npos)
        return -1;
    const std::string_view sKey = sLine.substr(0, nBlank);
    const std::string_view sValue = sLine.substr(nBlank + 1);
    std::vector<std::string_view> aWords(QmSplitWords(sValue, nullptr, 0));
    QmSplitWords(sValue, aWords.data(), static_cast<unsigned int>(aWords.size()));

    if (sKey == "DATA") {
        const std::string_view sMode = aWords.empty() ? std::string_view() : aWords[0];
        if (sMode == "ascii")
            m_byBinary = 0;
        else if (sMode == "binary")
            m_byBinary = 1;
        else if (sMode == "binary_compressed")
            m_bCompressed = true;
        m_byHeaderComplete = 1;
    } else if (sKey == "FIELDS") {
        m_aFieldNames.assign(aWords.begin(), aWords.end());
        m_byRGB = 0;
        for (const std::string& strName : m_aFieldNames)
            m_byRGB = m_byRGB != 0 || strName == "rgb" || strName == "rgba" ? 1 : 0;
    } else if (sKey == "POINTS") {
        unsigned long long nPoints = 0;
        if (aWords.empty() || !QmParseUnsigned(aWords[0], nPoints))
            nPoints = 0;
        m_nPointCount = m_nPointsLeft = nPoints > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(nPoints);
    } else if (sKey == "SIZE" || sKey == "COUNT") {
        // An entry that is no size or count is kept as -1, which refuses the header.
        std::vector<int>& aEntries = sKey == "SIZE" ? m_aFieldSizes : m_aFieldCounts;
        aEntries.clear();
        for (std::string_view sWord : aWords) {
            int nValue = -1;
            aEntries.push_back(_ParseEntry(sWord, nValue) ? nValue : -1);
        }
        m_bHasCount = m_bHasCount || sKey == "COUNT";
    } else if (sKey == "TYPE") {
        m_aFieldTypes.clear();
        for (std::string_view sWord : aWords)
            m_aFieldTypes.push_back(sWord.size() == 1 ? sWord[0] : '?');
        m_bHasType = true;
    }
    // VERSION, WIDTH, HEIGHT, VIEWPOINT and comments carry nothing the reader needs.
    return 0;
}

bool CQmPcdFile::_CheckHeader()
{
    const size_t nFields = m_aFieldNames.size();
    // A missing COUNT means 1 for every field, a missing TYPE means F.
    if (!m_bHasCount)
        m_aFieldCounts.assign(nFields, 1);
    if (!m_bHasType)
        m_aFieldTypes.assign(nFields, 'F');
    if (m_bCompressed || m_aFieldSizes.size() != nFields || m_aFieldCounts.size() != nFields ||
        m_aFieldTypes.size() != nFields)
        return false;
    long long nOffset = 0;
    for (size_t i = 0; i < nFields; ++i) {
        const char cType = m_aFieldTypes[i];
        if ((cType != 'F' && cType != 'I' && cType != 'U') || m_aFieldCounts[i] < 1 ||
            !QmIsScalarType(_ScalarType(cType, m_aFieldSizes[i])))
            return false;
        m_mapFieldOffsets.emplace(m_aFieldNames[i], static_cast<int>(nOffset));
        nOffset += static_cast<long long>(m_aFieldSizes[i]) * m_aFieldCounts[i];
        if (nOffset > c_nMaxRecordSize)
            return false;
    }
    m_nRecordSize = static_cast<int>(nOffset);
    for (const char* szName : c_aCoordNames) {
        if (_FieldIndex(szName) < 0)
            return false;
    }
    // The colour word is taken as its 4 raw bytes.
    const int nColour = _FieldIndex("rgb") >= 0 ? _FieldIndex("rgb") : _FieldIndex("rgba");
    return m_nRecordSize > 0 && (nColour < 0 || m_aFieldSizes[nColour] == 4);
}

int CQmPcdFile::_FieldIndex(const char* szName) const
{
    for (size_t i = 0; i < m_aFieldNames.size(); ++i) {
        if (m_aFieldNames[i] == szName)
            return static_cast<int>(i);
    }
    return -1;
}

void CQmPcdFile::Detach()
{
    bool bComplete = !m_bWriteFailed;
    if (m_sFile.CanWrite()) {
        auto Patch = [&](unsigned int nAt, const char* szKey) {
            std::string strText = szKey;
            char szDigits[16];
            char* pEnd = QmFormatUnsigned(szDigits, szDigits + sizeof(szDigits), m_nPointCount);
            strText.append(szDigits, pEnd);
            bComplete = bComplete && m_sFile.Seek(nAt, keSeekOrigin_Begin) &&
                        m_sFile.WriteFile(strText.c_str()) == keErrSuccess;
        };
        Patch(m_nWidthPos, "WIDTH ");
        Patch(m_nPointsPos, "POINTS ");
    }
    QmDetachWriter(m_sFile, bComplete, c_szFormatName, m_strPath);
    QmReleaseBatch(m_pBatchBlock, m_sLine);
}

int CQmPcdFile::ReadFile(char*, unsigned int, unsigned int*)
{
    return keErrDeviceNotSupport;
}

int CQmPcdFile::GetReadPos()
{
    return keErrDeviceNotSupport;
}

int CQmPcdFile::SetReadPos(unsigned int, EQmFileOffset)
{
    return keErrDeviceNotSupport;
}

int CQmPcdFile::GetFileSize()
{
    return keErrDeviceNotSupport;
}

int CQmPcdFile::WriteFile(const char*)
{
    return keErrDeviceNotSupport;
}

int CQmPcdFile::SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize)
{
    if (eParam != keLaserFileParam_BinaryData)
        return keErrFileParamNotSupport;
    m_byBinary = pValue != nullptr && nSize > 0 && pValue[0] != 0 ? 1 : 0;
    return keErrSuccess;
}

int CQmPcdFile::WriteLaserLine(const SQmLaserLineData& sLine)
{
    if (!m_sFile.CanWrite())
        return keErrFileRead;
    if (sLine.nPointCount < 0)
        return keErrInvalidParam;
    if (sLine.p3DPoint == nullptr || sLine.nPointCount == 0)
        return keErrSuccess;
    // A copy of its own: the bytes encoded cannot alias it, so its fields stay in registers.
    const SQmPointLayout sLayout = *QmPointLayout(m_eDataType);
    const bool bColour = _HasColour(m_eDataType);
    const bool bBinary = m_byWriteBinary != 0;
    // Binary: x, y, z and the rgb word; ascii: "%f %f %f" and " %u".
    const unsigned int nMaxRecord = bBinary ? 16 : 4 * c_nMaxFixedText;
    return QmWritePoints(m_sFile, m_aScratch, sLayout, sLine, nMaxRecord, m_nPointCount, m_bWriteFailed,
                         [&](const unsigned char* pPoint, unsigned char* pOut) -> unsigned int {
                             const unsigned int nWord = bColour ? _RGBWord(sLayout, pPoint) : 0;
                             if (bBinary) {
                                 const unsigned int nBytes = QmPutFloatXYZ(pOut, sLayout, pPoint);
                                 std::memcpy(pOut + nBytes, &nWord, sizeof(nWord));
                                 return bColour ? nBytes + sizeof(nWord) : nBytes;
                             }
                             const SQmKP3DPoint sPoint = QmReadCoordinates(sLayout, pPoint);
                             char* const pStart = reinterpret_cast<char*>(pOut);
                             char* const pLast = pStart + nMaxRecord;
                             char* pText = QmFormatXYZ(pStart, pLast - 2, {sPoint.x, sPoint.y, sPoint.z});
                             if (pText != nullptr && bColour) {
                                 *pText++ = ' ';
                                 pText = QmFormatUnsigned(pText, pLast - 1, nWord);
                             }
                             if (pText == nullptr)
                                 return 0;
                             *pText++ = '\n';
                             return static_cast<unsigned int>(pText - pStart);
                         });
}

SQmLaserLineData* CQmPcdFile::ReadLaserLine(int&)
{
    return QmReadNextBatch(m_sFile, m_eDataType, m_nPointsLeft, m_pBatchBlock, m_sLine,
                           [this] { return _ReadBatch(); });
}

SQmLaserLineData* CQmPcdFile::_ReadBatch()
{
    const SQmPointLayout& sLayout = *QmPointLayout(m_eDataType);
    const bool bColour = _HasColour(m_eDataType);
    const int aCoordField[3] = {_FieldIndex("x"), _FieldIndex("y"), _FieldIndex("z")};
    const int nColourField = _FieldIndex("rgb") >= 0 ? _FieldIndex("rgb") : _FieldIndex("rgba");

    if (m_byBinary != 0) {
        // Records that are exactly the writer's x y z, or x y z rgb, are
        // read straight into the points of layouts 1, 2 and 3; layout 3 then
        // turns the file's colour words into its own.
        const bool bFloatXYZ = aCoordField[0] == 0 && aCoordField[1] == 1 && aCoordField[2] == 2 &&
                               m_nRecordSize == (m_aFieldNames.size() == 3 ? 12 : 16);
        bool bFloats = true;
        for (size_t i = 0; i < 3; ++i)
            bFloats = bFloats && m_aFieldTypes[i] == 'F' && m_aFieldSizes[i] == 4 && m_aFieldCounts[i] == 1;
        const bool bDirect =
            bFloatXYZ && bFloats &&
            ((m_eDataType == keResultDataType_3DPointF && m_aFieldNames.size() == 3) ||
             ((m_eDataType == keResultDataType_PointXYZ || m_eDataType == keResultDataType_PointXYZRGBA) &&
              nColourField == 3 && m_aFieldCounts[3] == 1));
        if (bDirect) {
            const unsigned int nWanted = m_nPointsLeft < c_nBatchPoints ? m_nPointsLeft : c_nBatchPoints;
            const unsigned int nRecords = QmBatchRecords(m_sFile, m_nPointsLeft, sLayout.nRecordSize);
            m_nPointsLeft = nRecords < nWanted ? 0 : m_nPointsLeft - nRecords;
            // The records read fill their points whole: no zeroing first.
            return QmFillBatch(m_pBatchBlock, m_sLine, sLayout, nRecords, false, [&](unsigned char* pPoints) {
                unsigned int nRead = 0;
                if (m_sFile.ReadBlock(reinterpret_cast<char*>(pPoints), nRecords * sLayout.nRecordSize, &nRead) !=
                    keErrSuccess)
                    nRead = 0;
                if (nRead < nRecords * sLayout.nRecordSize)
                    m_nPointsLeft = 0;
                const unsigned int nWhole = nRead / sLayout.nRecordSize;
                if (bColour)
                    QmWordsFromBGRA(sLayout, pPoints, nWhole, SQmRecordDecoder{}.byAlpha);
                return nWhole;
            });
        }
        SQmRecordDecoder sDecoder;
        sDecoder.nRecordSize = static_cast<unsigned int>(m_nRecordSize);
        for (int k = 0; k < 3; ++k) {
            const int nField = aCoordField[k];
            sDecoder.aCoordType[k] = _ScalarType(m_aFieldTypes[nField], m_aFieldSizes[nField]);
            sDecoder.aCoordAt[k] = static_cast<unsigned int>(m_mapFieldOffsets[m_aFieldNames[nField]]);
        }
        if (nColourField >= 0) {
            sDecoder.eColour = keRecordColour_BGRAWord;
            sDecoder.aColourAt[0] = static_cast<unsigned int>(m_mapFieldOffsets[m_aFieldNames[nColourField]]);
        }
        return QmReadRecordBatch(m_sFile, m_aScratch, sDecoder, sLayout, bColour, m_nPointsLeft, m_pBatchBlock,
                                 m_sLine);
    }

    // Ascii values are taken by field position, counts included.
    std::vector<unsigned int> aFirstWord(m_aFieldNames.size());
    unsigned int nWords = 0;
    for (size_t i = 0; i < m_aFieldNames.size(); ++i) {
        aFirstWord[i] = nWords;
        nWords += static_cast<unsigned int>(m_aFieldCounts[i]);
    }
    std::vector<std::string_view> aWords(nWords);
    const char cColourType = nColourField >= 0 ? m_aFieldTypes[nColourField] : 'U';
    return QmReadTextBatch(m_sFile, sLayout, m_nPointsLeft, m_pBatchBlock, m_sLine,
                           [&](std::string_view sText, unsigned char* pPoint) {
                               if (QmSplitWords(sText, aWords.data(), nWords) < nWords)
                                   return false;
                               double aCoords[3];
                               for (int k = 0; k < 3; ++k) {
                                   if (!QmParseDouble(aWords[aFirstWord[aCoordField[k]]], aCoords[k]))
                                       return false;
                               }
                               QmWriteCoordinates(sLayout, pPoint, {aCoords[0], aCoords[1], aCoords[2]});
                               if (!bColour)
                                   return true;
                               unsigned int nWord = 0xFFFFFFFFu;
                               if (nColourField >= 0) {
                                   const std::string_view sWord = aWords[aFirstWord[nColourField]];
                                   long long nInteger = 0;
                                   double dFloat = 0;
                                   // An integer is the word itself (PCL writes the bits of a
                                   // float rgb so); any other number of a float field is a
                                   // float whose bits are the word.
                                   if (QmParseInteger(sWord, nInteger)) {
                                       nWord = static_cast<unsigned int>(nInteger);
                                   } else if (cColourType == 'F' && QmParseDouble(sWord, dFloat)) {
                                       const float fWord = static_cast<float>(dFloat);
                                       std::memcpy(&nWord, &fWord, sizeof(nWord));
                                   } else {
                                       return false;
                                   }
                                   nWord = _RGBAFromFileWord(nWord);
                               }
                               QmWriteWord(sLayout, pPoint, nWord);
                               return true;
                           });
}
