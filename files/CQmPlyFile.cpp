/*
 * Reads and writes point clouds in PLY form: text or little-endian binary when writing, and
 * big-endian binary as well when reading. Attach resets the counters and then either writes a
 * header or parses one, which leaves the file at the first vertex. ReadLaserLine then hands out
 * batches built by _ReadBatch, while WriteLaserLine appends records and keeps m_nVertexCount. The
 * header is written before the number of points is known, so it holds a blank field that Detach
 * fills in. A written file therefore has its count only after Detach, which the destructor also
 * calls.
 */
#include "CQmPlyFile.h"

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

constexpr char c_szPlyAsciiDesc[] = "ply\nformat ascii 1.0\n";
constexpr char c_szPlyBinaryLittleDesc[] = "ply\nformat binary_little_endian 1.0\n";
// The width of the vertex-count field.
constexpr int c_nMaxPointLen = 11;
constexpr char c_szFormatName[] = "PLY";
// Upper bound for the bytes of one vertex or other item, 2^31 - 1, so that a stride accepted by
// _FindVertices fits the unsigned int it is stored in.
constexpr unsigned long long c_nMaxStride = 0x7FFFFFFFull;

const char* const c_aCoordNames[3] = {"x", "y", "z"};
const char* const c_aColourNames[3] = {"red", "green", "blue"};

// The layouts written with three colour bytes, and those that receive the colour when read.
bool _HasColour(int nType)
{
    // For other layouts no colour properties are written, and colour found in a file is not
    // stored.
    return nType == keResultDataType_PointXYZRGBA || nType == keResultDataType_PointXYZGray ||
           nType == keResultDataType_PointRGBA_D;
}

// A property type of the format and its size in bytes; false for any other name.
bool _PropertyType(std::string_view sName, char& cKind, unsigned int& nSize)
{
    // Kind letters: 'I' signed, 'U' unsigned, 'F' floating point. Plain and sized names of a type
    // are equal, so "uchar" and "uint8" give the same entry. On a miss cKind and nSize stay
    // untouched, and the caller has to mark the property itself.
    struct SType
    {
        const char* szName;
        char cKind;
        unsigned int nSize;
    };
    static constexpr SType c_aTypes[] = {
        {"char", 'I', 1},  {"int8", 'I', 1},    {"uchar", 'U', 1},  {"uint8", 'U', 1},
        {"short", 'I', 2}, {"int16", 'I', 2},   {"ushort", 'U', 2}, {"uint16", 'U', 2},
        {"int", 'I', 4},   {"int32", 'I', 4},   {"uint", 'U', 4},   {"uint32", 'U', 4},
        {"float", 'F', 4}, {"float32", 'F', 4}, {"double", 'F', 8}, {"float64", 'F', 8},
    };
    for (const SType& sType : c_aTypes) {
        if (sName == sType.szName) {
            cKind = sType.cKind;
            nSize = sType.nSize;
            return true;
        }
    }
    return false;
}

// Kinds other than 'F' and 'I' end up unsigned. The '?' of an unknown type does not get here, as
// _FindVertices turns such vertices down first.
SQmScalarType _ScalarType(char cKind, unsigned int nSize)
{
    SQmScalarType sType;
    sType.eKind = cKind == 'F' ? keScalarKind_Float : cKind == 'I' ? keScalarKind_Signed : keScalarKind_Unsigned;
    sType.nSize = nSize;
    return sType;
}

} // namespace

bool CQmPlyFile::CreateInstance(IQmLaserFile** ppFile)
{
    if (ppFile == nullptr)
        return false;
    // With nothrow, a lack of memory arrives at QmHandOut as a null pointer and not as an
    // exception.
    return QmHandOut(new (std::nothrow) CQmPlyFile(), ppFile, keFailedOut_Keep);
}

bool CQmPlyFile::IsSupportFile(const char* szPath)
{
    char szLine[c_nTextLineCapacity];
    // The test is case-sensitive and matches anywhere in the first line; the rest of the header is
    // not looked at until Attach.
    return QmReadFirstLine(szPath, szLine) && std::strstr(szLine, "ply") != nullptr;
}

CQmPlyFile::~CQmPlyFile()
{
    Detach();
}

int CQmPlyFile::Attach(const char* szPath, unsigned int nFlags)
{
    return Attach(szPath, keResultDataType_3DPosition, nFlags);
}

int CQmPlyFile::Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags)
{
    // The callback clears what the previous file left behind before either branch runs. Both
    // depend on it: writing counts up from zero, and reading may return early with the counts
    // still at zero. m_byBinary is left alone, because SetParam may have set it for this file.
    return QmAttachPointFile(m_sFile, szPath, eDataType, nFlags, m_eDataType, m_strPath, m_pBatchBlock, m_sLine,
                             [&](bool bWrite) {
                                 m_nVertexCount = 0;
                                 m_nVerticesLeft = 0;
                                 m_nCountPos = 0;
                                 m_byColour = 0;
                                 return bWrite ? _AttachForWriting() : _AttachForReading();
                             });
}

int CQmPlyFile::_AttachForWriting()
{
    // Fixed for the whole file: a later SetParam changes m_byBinary only, so records keep the form
    // that the header announces.
    m_byWriteBinary = m_byBinary;
    m_bWriteFailed = false;
    m_byColour = _HasColour(m_eDataType) ? 1 : 0;
    bool bWritten =
        m_sFile.WriteFile(m_byWriteBinary != 0 ? c_szPlyBinaryLittleDesc : c_szPlyAsciiDesc) == keErrSuccess &&
        m_sFile.WriteFile("element vertex ") == keErrSuccess;
    // Taken after "element vertex " and before the blanks, so it marks the first column of the
    // count field. Detach seeks back to it. The largest 32-bit count, 4294967295, has 10 digits
    // and fits the 11 columns.
    m_nCountPos = static_cast<unsigned int>(m_sFile.QueryCurPos());
    bWritten = bWritten && m_sFile.WriteSpace(c_nMaxPointLen, 1) == keErrSuccess;
    // The order of the property lines is the order of the values in each record of WriteLaserLine:
    // x, y, z, then red, green, blue. Change both together. Once a write fails, bWritten stops the
    // later ones.
    for (const char* szName : c_aCoordNames)
        bWritten = bWritten && m_sFile.WriteFile((std::string("property float ") + szName + "\n").c_str()) == 0;
    for (const char* szName : c_aColourNames) {
        if (m_byColour != 0)
            bWritten = bWritten && m_sFile.WriteFile((std::string("property uchar ") + szName + "\n").c_str()) == 0;
    }
    bWritten = bWritten && m_sFile.WriteFile("end_header\n") == keErrSuccess;
    return bWritten ? keErrSuccess : keErrUnknown;
}

int CQmPlyFile::_AttachForReading()
{
    m_sLine = SQmLaserLineData{};
    m_aVertex.clear();
    m_nVertexStride = 0;
    m_bBigEndian = false;
    std::vector<SQmElement> aElements;
    // A header without its end leaves nothing to read.
    if (!_ReadHeader(aElements))
        return keErrSuccess;
    return _FindVertices(aElements) ? keErrSuccess : keErrInvalidFile;
}

// Gathers the elements in file order, each with its properties, and returns true only at
// "end_header". Lines with other first words, such as "ply" or "comment", fall through unused.
bool CQmPlyFile::_ReadHeader(std::vector<SQmElement>& aElements)
{
    char szLine[c_nCloudLineCapacity];
    // The words are views of the current line, which the next ReadLine overwrites, so names that
    // outlive the round are stored in the element or property.
    std::string_view aWords[6];
    while (m_sFile.ReadLine(szLine, sizeof(szLine), nullptr) == keErrSuccess) {
        // Lines are told apart by their first word only: the words of a comment mean nothing.
        const unsigned int nWords = QmSplitWords(szLine, aWords, 6);
        if (nWords == 0)
            continue;
        const std::string_view sKey = aWords[0];
        if (sKey == "end_header")
            return true;
        if (sKey == "format" && nWords >= 2) {
            // Any format but ascii is read as binary, little-endian unless it says big.
            m_byBinary = aWords[1] == "ascii" ? 0 : 1;
            m_bBigEndian = aWords[1] == "binary_big_endian";
        } else if (sKey == "element" && nWords >= 3) {
            // A count that cannot be parsed becomes 0, yet the element is still added; otherwise
            // its property lines would be attached to the element before it.
            SQmElement sElement;
            sElement.strName = aWords[1];
            if (!QmParseUnsigned(aWords[2], sElement.nCount))
                sElement.nCount = 0;
            aElements.push_back(std::move(sElement));
        } else if (sKey == "property" && nWords >= 3 && !aElements.empty()) {
            SQmProperty sProperty;
            sProperty.bList = aWords[1] == "list";
            // For a list _PropertyType is not called, so its size stays at the default of
            // SQmProperty. An unknown type is kept as '?', and only matters if it belongs to the
            // vertices or to an element before them.
            const bool bKnown = sProperty.bList || _PropertyType(aWords[1], sProperty.cKind, sProperty.nSize);
            if (!bKnown)
                sProperty.cKind = '?';
            // "property float x" has its name at index 2, "property list uchar int vertex_indices"
            // at index 4. A list line with fewer than five words takes its last word.
            sProperty.strName = aWords[sProperty.bList ? (nWords >= 5 ? 4 : nWords - 1) : 2];
            aElements.back().aProperties.push_back(std::move(sProperty));
        }
    }
    return false;
}

// Checks the elements up to "vertex", sets up the vertex layout and moves the file to the first
// vertex. False means a layout that cannot be decoded; a missing vertex element or a file that
// ends too early gives true with a count of 0. Elements after the vertices are not examined.
bool CQmPlyFile::_FindVertices(const std::vector<SQmElement>& aElements)
{
    unsigned long long nSkipBytes = 0;
    unsigned long long nSkipLines = 0;
    for (const SQmElement& sElement : aElements) {
        unsigned long long nStride = 0;
        for (const SQmProperty& sProperty : sElement.aProperties) {
            // Binary items with a list have no fixed size to step over or into.
            if (sProperty.cKind == '?' || (sProperty.bList && m_byBinary != 0))
                return false;
            nStride += sProperty.nSize;
        }
        if (nStride > c_nMaxStride)
            return false;
        // Both skip totals are kept, and the format decides later which one is used. Two items of
        // three floats before the vertices add 24 bytes for binary or 2 lines for ascii. A byte
        // total that would overflow sticks at the largest value, which the check against BytesLeft
        // then refuses.
        if (sElement.strName != "vertex") {
            nSkipLines += sElement.nCount;
            // Fits: the stride is below 2^31, and a product beyond the file just reads nothing.
            nSkipBytes = sElement.nCount > (~0ull - nSkipBytes) / (nStride > 0 ? nStride : 1)
                             ? ~0ull
                             : nSkipBytes + sElement.nCount * nStride;
            continue;
        }
        m_aVertex = sElement.aProperties;
        m_nVertexStride = static_cast<unsigned int>(nStride);
        unsigned int nOffset = 0;
        // Offsets are running sums of the sizes: float x, y, z and uchar red give 0, 4, 8 and 12.
        // Binary decoding uses them; ascii goes by position in the vector.
        for (SQmProperty& sProperty : m_aVertex) {
            // An ascii vertex with a list has no fixed place for the values after it.
            if (sProperty.bList)
                return false;
            sProperty.nOffset = nOffset;
            nOffset += sProperty.nSize;
        }
        // The coordinates may stand in any order and among other properties, but all three must
        // exist: _ReadBatch dereferences them without a test of its own.
        for (const char* szName : c_aCoordNames) {
            if (_Property(szName) == nullptr)
                return false;
        }
        // Colour counts only when all three channels are present, so _ReadBatch may use all three
        // pointers whenever m_byColour is set.
        m_byColour = _Property("red") != nullptr && _Property("green") != nullptr && _Property("blue") != nullptr;
        // Counts beyond 32 bits are capped, so 5000000000 becomes 4294967295.
        m_nVertexCount = m_nVerticesLeft =
            sElement.nCount > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(sElement.nCount);
        // Step over the items of the elements before the vertices.
        bool bThere = true;
        if (m_byBinary != 0) {
            // The size is compared before the cast, so a skip past the end of the file is refused
            // and not narrowed to a wrong offset.
            bThere = nSkipBytes <= m_sFile.BytesLeft() &&
                     m_sFile.Seek(static_cast<unsigned int>(nSkipBytes), keSeekOrigin_Current);
        } else {
            char szLine[c_nCloudLineCapacity];
            for (unsigned long long i = 0; bThere && i < nSkipLines; ++i)
                bThere = m_sFile.ReadLine(szLine, sizeof(szLine), nullptr) == keErrSuccess;
        }
        // The file ended before its vertices began: it stays attached, with nothing to read.
        if (!bThere)
            m_nVertexCount = m_nVerticesLeft = 0;
        return true;
    }
    // No vertex element: nothing to read.
    return true;
}

// The first property of that name wins. The pointer leads into m_aVertex, so it holds only until
// that vector changes, and _ReadBatch can turn it into an index.
const CQmPlyFile::SQmProperty* CQmPlyFile::_Property(const char* szName) const
{
    for (const SQmProperty& sProperty : m_aVertex) {
        if (sProperty.strName == szName)
            return &sProperty;
    }
    return nullptr;
}

void CQmPlyFile::Detach()
{
    // After a failed write the count is not filled in, and QmDetachWriter is told that the file is
    // incomplete.
    bool bComplete = !m_bWriteFailed;
    if (m_sFile.CanWrite()) {
        // The count is right-aligned in its field.
        char szCount[16];
        char* pEnd = QmFormatUnsigned(szCount, szCount + sizeof(szCount) - 1, m_nVertexCount);
        *pEnd = '\0';
        const unsigned int nLength = static_cast<unsigned int>(pEnd - szCount);
        // A count of 1500 has 4 digits and is written 11 - 4 = 7 columns into the field, leaving
        // blanks in front. This must come before QmDetachWriter, while the file can still be
        // written.
        bComplete = bComplete && m_sFile.Seek(m_nCountPos + c_nMaxPointLen - nLength, keSeekOrigin_Begin) &&
                    m_sFile.WriteFile(szCount) == keErrSuccess;
    }
    QmDetachWriter(m_sFile, bComplete, c_szFormatName, m_strPath);
    QmReleaseBatch(m_pBatchBlock, m_sLine);
}

int CQmPlyFile::ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead)
{
    // Takes bytes from the same file position that batches are read from, without changing
    // m_nVerticesLeft.
    return m_sFile.ReadFile(pBuffer, nSize, pnRead);
}

int CQmPlyFile::GetReadPos()
{
    return keErrDeviceNotSupport;
}

int CQmPlyFile::SetReadPos(unsigned int, EQmFileOffset)
{
    return keErrDeviceNotSupport;
}

int CQmPlyFile::GetFileSize()
{
    return keErrDeviceNotSupport;
}

int CQmPlyFile::WriteFile(const char* szText)
{
    // The text goes straight into the file and is not counted in m_nVertexCount.
    return m_sFile.WriteFile(szText);
}

int CQmPlyFile::SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize)
{
    if (eParam != keLaserFileParam_BinaryData)
        return keErrFileParamNotSupport;
    // Only the first byte matters, and a null or empty value selects ascii. For writing it takes
    // effect at the next Attach, which copies it.
    m_byBinary = pValue != nullptr && nSize > 0 && pValue[0] != 0 ? 1 : 0;
    return keErrSuccess;
}

// An empty line or one without 3D points is a success that writes nothing, while a negative count
// is an error. The points are read in the layout of m_eDataType given to Attach, so the caller's
// data must have that layout.
int CQmPlyFile::WriteLaserLine(const SQmLaserLineData& sLine)
{
    if (!m_sFile.CanWrite())
        return keErrFileRead;
    if (sLine.nPointCount < 0)
        return keErrInvalidParam;
    if (sLine.p3DPoint == nullptr || sLine.nPointCount == 0)
        return keErrSuccess;
    // A copy of its own: the bytes encoded cannot alias it, so its fields stay in registers.
    const SQmPointLayout sLayout = *QmPointLayout(m_eDataType);
    const bool bColour = m_byColour != 0;
    const bool bBinary = m_byWriteBinary != 0;
    // Binary: x, y, z and three colour bytes; ascii: "%f %f %f" and " %d %d %d".
    const unsigned int nMaxRecord = bBinary ? 15 : 4 * c_nMaxFixedText;
    // The callback encodes one point and returns its length in bytes, with 0 for a point that
    // could not be formatted. Detach later relies on both m_nVertexCount and m_bWriteFailed.
    return QmWritePoints(m_sFile, m_aScratch, sLayout, sLine, nMaxRecord, m_nVertexCount, m_bWriteFailed,
                         [&](const unsigned char* pPoint, unsigned char* pOut) -> unsigned int {
                             const SQmPointColour sColour = QmReadColour(sLayout, pPoint);
                             const unsigned char aColour[3] = {sColour.byRed, sColour.byGreen, sColour.byBlue};
                             if (bBinary) {
                                 const unsigned int nBytes = QmPutFloatXYZ(pOut, sLayout, pPoint);
                                 // The colour bytes are copied in either case, as nMaxRecord has
                                 // room for them; the length returned, 12 or 15, decides whether
                                 // they belong to the record.
                                 std::memcpy(pOut + nBytes, aColour, sizeof(aColour));
                                 return bColour ? nBytes + sizeof(aColour) : nBytes;
                             }
                             const SQmKP3DPoint sPoint = QmReadCoordinates(sLayout, pPoint);
                             char* const pStart = reinterpret_cast<char*>(pOut);
                             // Two bytes are held back because the separating blank and the final
                             // newline are stored without a check of their own.
                             char* const pLast = pStart + nMaxRecord - 2;
                             char* pText = QmFormatXYZ(pStart, pLast, {sPoint.x, sPoint.y, sPoint.z});
                             // A null pText from either formatter ends the loop and leads to the
                             // return of 0, so no partly formatted line is reported as a record.
                             for (int k = 0; bColour && pText != nullptr && k < 3; ++k) {
                                 *pText++ = ' ';
                                 pText = QmFormatUnsigned(pText, pLast, aColour[k]);
                             }
                             if (pText == nullptr)
                                 return 0;
                             *pText++ = '\n';
                             return static_cast<unsigned int>(pText - pStart);
                         });
}

SQmLaserLineData* CQmPlyFile::ReadLaserLine(int&)
{
    return QmReadNextBatch(m_sFile, m_eDataType, m_nVerticesLeft, m_pBatchBlock, m_sLine,
                           [this] { return _ReadBatch(); });
}

// Decodes the next batch, by fixed-size records for binary or line by line for ascii. bColour says
// whether the target layout takes colour, bFileColour whether the file supplies it; the two are
// independent.
SQmLaserLineData* CQmPlyFile::_ReadBatch()
{
    const SQmPointLayout& sLayout = *QmPointLayout(m_eDataType);
    const bool bColour = _HasColour(m_eDataType);
    const SQmProperty* aCoords[3] = {_Property("x"), _Property("y"), _Property("z")};
    const SQmProperty* aColours[3] = {_Property("red"), _Property("green"), _Property("blue")};
    const bool bFileColour = m_byColour != 0;

    if (m_byBinary != 0) {
        SQmRecordDecoder sDecoder;
        // The record size is that of the whole vertex, so unused properties are stepped over. With
        // float x, y, z, nx, ny, nz and three uchar colours it is 27, and red is at offset 24.
        sDecoder.nRecordSize = m_nVertexStride;
        sDecoder.bSwap = m_bBigEndian;
        for (int k = 0; k < 3; ++k) {
            sDecoder.aCoordType[k] = _ScalarType(aCoords[k]->cKind, aCoords[k]->nSize);
            sDecoder.aCoordAt[k] = aCoords[k]->nOffset;
            // Without file colour some of the aColours pointers may be null, so they are touched
            // only under this flag.
            if (bFileColour) {
                sDecoder.aColourType[k] = _ScalarType(aColours[k]->cKind, aColours[k]->nSize);
                sDecoder.aColourAt[k] = aColours[k]->nOffset;
            }
        }
        sDecoder.eColour = bFileColour ? keRecordColour_Channels : keRecordColour_None;
        return QmReadRecordBatch(m_sFile, m_aScratch, sDecoder, sLayout, bColour, m_nVerticesLeft, m_pBatchBlock,
                                 m_sLine);
    }

    // Ascii values are taken by property position.
    auto Position = [this](const SQmProperty* pProperty) {
        return static_cast<unsigned int>(pProperty - m_aVertex.data());
    };
    // Only words up to the last needed property are split. For x y z nx ny nz red green blue that
    // is 9; without the colours it is 3, and the normals are ignored.
    unsigned int nWords = 0;
    for (const SQmProperty* pProperty : aCoords)
        nWords = Position(pProperty) + 1 > nWords ? Position(pProperty) + 1 : nWords;
    for (int k = 0; bFileColour && k < 3; ++k)
        nWords = Position(aColours[k]) + 1 > nWords ? Position(aColours[k]) + 1 : nWords;
    std::vector<std::string_view> aWords(nWords);
    const bool bGrey = m_eDataType == keResultDataType_PointXYZGray;
    return QmReadTextBatch(m_sFile, sLayout, m_nVerticesLeft, m_pBatchBlock, m_sLine,
                           [&](std::string_view sText, unsigned char* pPoint) {
                               // A line with too few words is rejected. If the file has colour,
                               // its words are required even when the target layout does not take
                               // them.
                               if (QmSplitWords(sText, aWords.data(), nWords) < nWords)
                                   return false;
                               double aValues[3];
                               for (int k = 0; k < 3; ++k) {
                                   if (!QmParseDouble(aWords[Position(aCoords[k])], aValues[k]))
                                       return false;
                               }
                               QmWriteCoordinates(sLayout, pPoint, {aValues[0], aValues[1], aValues[2]});
                               if (!bColour)
                                   return true;
                               // Starts as opaque white, which is what a colour target receives
                               // from a file without colour. The fourth byte stays 255 in every
                               // case.
                               unsigned char aRGBA[4] = {255, 255, 255, 255};
                               for (int k = 0; bFileColour && k < 3; ++k) {
                                   double dValue = 0;
                                   // Green and blue must parse even for a grey target, although
                                   // their bytes are then set to 0.
                                   if (!QmParseDouble(aWords[Position(aColours[k])], dValue))
                                       return false;
                                   // A grey target takes the first value alone.
                                   aRGBA[k] = bGrey && k > 0 ? 0 : static_cast<unsigned char>(QmToInteger(dValue));
                               }
                               unsigned int nWord;
                               // Copies the bytes in memory order, so on a little-endian machine
                               // red is the lowest byte: 10, 20, 30 gives 0xFF1E140A.
                               std::memcpy(&nWord, aRGBA, sizeof(nWord));
                               QmWriteWord(sLayout, pPoint, nWord);
                               return true;
                           });
}
