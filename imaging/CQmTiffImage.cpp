/*
 * Stores a point grid as an uncompressed three-float TIFF and reads such files back. Save lays the
 * file out as header, pixels, directory and out-of-line values, so every offset is known before
 * the first write and the file is written in one forward pass. Load goes the other way: header,
 * directory entries, strip tables, then the strips themselves. Both sides work on a bare
 * descriptor through _WriteAll and _ReadAt, which finish partial transfers, and both turn a failed
 * allocation into false.
 */
#include "CQmTiffImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "files/QmPointLayout.h"

// Records, entries and pixels are written as they lie in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the TIFF writer and reader assume a little-endian host");

namespace {

constexpr uint16_t c_nByteOrderII = 0x4949;
constexpr uint16_t c_nVersion = 42;
constexpr uint16_t c_nEntryCount = 18;
// Also the size of one SQmKP3DPointF in memory: such points are written and read without
// conversion, so the struct must stay three packed floats.
constexpr uint32_t c_nPixelBytes = 12; // three float samples
constexpr uint32_t c_nHeaderBytes = 8;
// Entry count, entries and the next-directory offset.
constexpr uint32_t c_nDirectoryBytes = 2 + c_nEntryCount * 12 + 4;
// Out-of-line values besides the strip tables: bits per sample, make, the two
// resolutions, software, date and sample format.
constexpr uint32_t c_nFixedExtraBytes = 6 + 11 + 8 + 8 + 17 + 20 + 6;
constexpr uint64_t c_nLargestFile = 0xFFFFFFFFu;

enum EQmTiffType : uint16_t
{
    keTiffType_Ascii = 2,
    keTiffType_Short = 3,
    keTiffType_Long = 4,
    keTiffType_Rational = 5,
};

// Tag numbers of the TIFF standard. The writer emits one entry for each of them, while Load
// evaluates only width, height and the two strip tables.
enum EQmTiffTag : uint16_t
{
    keTiffTag_ImageWidth = 256,
    keTiffTag_ImageLength = 257,
    keTiffTag_BitsPerSample = 258,
    keTiffTag_Compression = 259,
    keTiffTag_Photometric = 262,
    keTiffTag_Make = 271,
    keTiffTag_StripOffsets = 273,
    keTiffTag_Orientation = 274,
    keTiffTag_SamplesPerPixel = 277,
    keTiffTag_RowsPerStrip = 278,
    keTiffTag_StripByteCounts = 279,
    keTiffTag_XResolution = 282,
    keTiffTag_YResolution = 283,
    keTiffTag_PlanarConfig = 284,
    keTiffTag_ResolutionUnit = 296,
    keTiffTag_Software = 305,
    keTiffTag_DateTime = 306,
    keTiffTag_SampleFormat = 339,
};

// The lengths of this text and the next, with their zeros, are the 11 and 17 in
// c_nFixedExtraBytes; change them together, since Save's size limit uses that sum.
constexpr char c_szMake[] = "Tavro Tech";
constexpr char c_szSoftware[] = "Tavro Detect SDK";
constexpr unsigned int c_nDateBytes = 20; // "YYYY-MM-DD hh:mm:ss" and its zero

// Points converted per write: 768 KiB of pixels.
constexpr uint64_t c_nSlicePoints = 65536;

// Closes the descriptor on every way out.
class CFileHandle
{
public:
    explicit CFileHandle(int nFile) : m_nFile(nFile) {}
    ~CFileHandle()
    {
        if (m_nFile >= 0)
            ::close(m_nFile);
    }
    // A copy would close the same descriptor a second time.
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    int Get() const { return m_nFile; }
    // Closes now; false when the system reports that data did not reach the file.
    bool Close() { return ::close(std::exchange(m_nFile, -1)) == 0; }

private:
    // Negative when there is nothing to close: after a failed open, or once Close has run.
    int m_nFile;
};

// Repeats the call until all bytes are taken, since write may accept fewer than it was offered. A
// size of 0 succeeds without a call.
bool _WriteAll(int nFile, const void* pData, uint64_t nSize)
{
    const unsigned char* pAt = static_cast<const unsigned char*>(pData);
    while (nSize > 0) {
        const ssize_t nWritten = ::write(nFile, pAt, static_cast<size_t>(std::min<uint64_t>(nSize, 1u << 30)));
        // A signal interrupted the call before anything was written, so the same piece is offered
        // again.
        if (nWritten < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too; without that, a call that makes no progress would loop for
        // ever.
        if (nWritten <= 0)
            return false;
        pAt += nWritten;
        nSize -= static_cast<uint64_t>(nWritten);
    }
    return true;
}

// Reads exactly nSize bytes or fails. pread takes its own offset and leaves the file position
// alone, so callers may jump between directory, tables and strips in any order.
bool _ReadAt(int nFile, uint64_t nOffset, void* pData, uint64_t nSize)
{
    unsigned char* pAt = static_cast<unsigned char*>(pData);
    while (nSize > 0) {
        const ssize_t nRead =
            ::pread(nFile, pAt, static_cast<size_t>(std::min<uint64_t>(nSize, 1u << 30)), static_cast<off_t>(nOffset));
        if (nRead < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file came before nSize bytes were read.
        if (nRead <= 0)
            return false;
        pAt += nRead;
        nOffset += static_cast<uint64_t>(nRead);
        nSize -= static_cast<uint64_t>(nRead);
    }
    return true;
}

// Takes x, y and z out of each record and drops whatever else it holds. pPixels needs room for 3 *
// nCount floats.
template <typename TTraits>
void _ConvertSlice(const unsigned char* pRecords, uint64_t nCount, float* pPixels)
{
    for (uint64_t i = 0; i < nCount; ++i) {
        const SQmKP3DPoint sPoint = QmReadCoordinatesOf<TTraits>(pRecords + i * sizeof(typename TTraits::TRecord));
        pPixels[3 * i] = static_cast<float>(sPoint.x);
        pPixels[3 * i + 1] = static_cast<float>(sPoint.y);
        pPixels[3 * i + 2] = static_cast<float>(sPoint.z);
    }
}

// The size in bytes of one value of a TIFF field type; 0 for types this reader
// does not take numbers from.
uint32_t _TypeSize(uint16_t nType)
{
    switch (nType) {
    case keTiffType_Short:
        return 2;
    case keTiffType_Long:
        return 4;
    default:
        return 0;
    }
}

// Width and height: a SHORT sits in the low half of the value field, but the
// library's earlier files wrote sizes above 65535 into the whole field.
uint32_t _SizeValue(const uint32_t nValue, uint16_t nType)
{
    // Width 640 stored as a SHORT gives 640; a SHORT entry whose field holds 70000 has a non-zero
    // high half and gives 70000.
    return nType == keTiffType_Short && (nValue >> 16) == 0 ? (nValue & 0xFFFFu) : nValue;
}

} // namespace

void CQmTiffImage::_WriteIFH(unsigned char* pAt, uint32_t nIFDOffset)
{
    const _SQmTiffIFH sHeader{c_nByteOrderII, c_nVersion, nIFDOffset};
    std::memcpy(pAt, &sHeader, sizeof(sHeader));
}

// Fills one entry and, if its value is longer than four bytes, appends that value to vExtra.
// nExtraAt is the file position at which vExtra will start, so it must be the same for all entries
// of a directory.
void CQmTiffImage::_WriteIFD(_SQmTiffIFD& sEntry, uint16_t nTag, uint16_t nType, uint32_t nCount, const void* pData,
                             std::vector<unsigned char>& vExtra, uint32_t nExtraAt)
{
    // The value field starts at zero, so a single SHORT leaves the high half clear, which
    // _SizeValue relies on when reading.
    sEntry = {nTag, nType, nCount, 0};
    // Text and rationals are sized here because _TypeSize answers 0 for them. Three SHORTs make 6
    // bytes and go out of line; one LONG makes 4 and stays in the entry.
    const uint32_t nBytes = nType == keTiffType_Ascii      ? nCount
                            : nType == keTiffType_Rational ? nCount * 8
                                                           : nCount * _TypeSize(nType);
    if (nBytes <= sizeof(sEntry.nValue)) {
        std::memcpy(&sEntry.nValue, pData, nBytes);
        return;
    }
    // Must be taken before the insert, while the size of vExtra is still the start of this value.
    sEntry.nValue = nExtraAt + static_cast<uint32_t>(vExtra.size());
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    vExtra.insert(vExtra.end(), pBytes, pBytes + nBytes);
}

std::vector<unsigned char> CQmTiffImage::_BuildDirectory(uint32_t nIFDOffset, unsigned int nWidth, unsigned int nHeight)
{
    // The out-of-line values follow the directory back to back, in entry order.
    std::vector<unsigned char> vExtra;
    // Two LONG tables with one value per row make the 8 bytes per row.
    vExtra.reserve(c_nFixedExtraBytes + 8 * static_cast<size_t>(nHeight));
    // For a 2 x 2 image the directory starts at 8 + 4 * 12 = 56 and takes 2 + 18 * 12 + 4 = 222
    // bytes, so the first out-of-line value lies at 278.
    const uint32_t nExtraAt = nIFDOffset + c_nDirectoryBytes;
    _SQmTiffIFD aEntries[c_nEntryCount];
    _SQmTiffIFD* pEntry = aEntries;
    // Only the first two bytes of nValue are copied; on a little-endian host they are its low
    // half.
    const auto fnShort = [&](uint16_t nTag, uint32_t nValue) {
        _WriteIFD(*pEntry++, nTag, keTiffType_Short, 1, &nValue, vExtra, nExtraAt);
    };
    // A size above 65535 does not fit a SHORT.
    const auto fnSize = [&](uint16_t nTag, uint32_t nValue) {
        _WriteIFD(*pEntry++, nTag, nValue > 0xFFFFu ? keTiffType_Long : keTiffType_Short, 1, &nValue, vExtra, nExtraAt);
    };
    const uint16_t aBits[3] = {32, 32, 32};
    const uint16_t aFloatFormat[3] = {3, 3, 3};
    const uint32_t aResolution[2] = {300, 1};
    // Each row is a strip of its own. At width 2 a strip has 24 bytes and the offsets run 8, 32,
    // 56 and so on.
    const uint32_t nStripBytes = c_nPixelBytes * nWidth;
    std::vector<uint32_t> vOffsets(nHeight);
    for (unsigned int r = 0; r < nHeight; ++r)
        vOffsets[r] = c_nHeaderBytes + r * nStripBytes;
    const std::vector<uint32_t> vByteCounts(nHeight, nStripBytes);

    // Stays all zeros if the local time cannot be found, which still gives the entry its full 20
    // bytes.
    char szDate[64] = {};
    const std::time_t nNow = std::time(nullptr);
    std::tm sLocal{};
    if (localtime_r(&nNow, &sLocal) != nullptr)
        std::snprintf(szDate, sizeof(szDate), "%04d-%02d-%02d %02d:%02d:%02d", sLocal.tm_year + 1900, sLocal.tm_mon + 1,
                      sLocal.tm_mday, sLocal.tm_hour, sLocal.tm_min, sLocal.tm_sec);
    // Holds the text to 19 characters and its zero, however long the formatted numbers came out.
    szDate[c_nDateBytes - 1] = '\0';

    // TIFF wants the entries in ascending tag order, and the calls below keep it. Their number
    // must equal c_nEntryCount, the size of the array that pEntry walks through.
    fnSize(keTiffTag_ImageWidth, nWidth);
    fnSize(keTiffTag_ImageLength, nHeight);
    _WriteIFD(*pEntry++, keTiffTag_BitsPerSample, keTiffType_Short, 3, aBits, vExtra, nExtraAt);
    fnShort(keTiffTag_Compression, 1);
    fnShort(keTiffTag_Photometric, 2);
    _WriteIFD(*pEntry++, keTiffTag_Make, keTiffType_Ascii, sizeof(c_szMake), c_szMake, vExtra, nExtraAt);
    // One strip fits its entry's value field, and outside readers take it from there.
    _WriteIFD(*pEntry++, keTiffTag_StripOffsets, keTiffType_Long, nHeight, vOffsets.data(), vExtra, nExtraAt);
    fnShort(keTiffTag_Orientation, 1);
    fnShort(keTiffTag_SamplesPerPixel, 3);
    // Agrees with the strip tables, which hold one offset and one byte count per row.
    fnShort(keTiffTag_RowsPerStrip, 1);
    _WriteIFD(*pEntry++, keTiffTag_StripByteCounts, keTiffType_Long, nHeight, vByteCounts.data(), vExtra, nExtraAt);
    _WriteIFD(*pEntry++, keTiffTag_XResolution, keTiffType_Rational, 1, aResolution, vExtra, nExtraAt);
    _WriteIFD(*pEntry++, keTiffTag_YResolution, keTiffType_Rational, 1, aResolution, vExtra, nExtraAt);
    fnShort(keTiffTag_PlanarConfig, 1);
    fnShort(keTiffTag_ResolutionUnit, 2);
    _WriteIFD(*pEntry++, keTiffTag_Software, keTiffType_Ascii, sizeof(c_szSoftware), c_szSoftware, vExtra, nExtraAt);
    _WriteIFD(*pEntry++, keTiffTag_DateTime, keTiffType_Ascii, c_nDateBytes, szDate, vExtra, nExtraAt);
    _WriteIFD(*pEntry++, keTiffTag_SampleFormat, keTiffType_Short, 3, aFloatFormat, vExtra, nExtraAt);

    // Entry count, entries, a zero next-directory offset, then the values.
    std::vector<unsigned char> vDirectory(c_nDirectoryBytes + vExtra.size(), 0);
    std::memcpy(vDirectory.data(), &c_nEntryCount, sizeof(c_nEntryCount));
    std::memcpy(vDirectory.data() + sizeof(c_nEntryCount), aEntries, sizeof(aEntries));
    std::memcpy(vDirectory.data() + c_nDirectoryBytes, vExtra.data(), vExtra.size());
    return vDirectory;
}

// Writes the pixels at the current file position, so the header must already be out. Float points
// go out as they lie; other layouts are converted slice by slice, which bounds the extra memory
// whatever the image size.
bool CQmTiffImage::_WritePointData(int nFile, EQmResultDataType eType, const unsigned char* pPoints, uint64_t nCount)
{
    if (eType == keResultDataType_3DPointF)
        return _WriteAll(nFile, pPoints, nCount * c_nPixelBytes);
    // The layout exists: Save turns away types without one before it comes here.
    const unsigned int nRecordSize = QmPointLayout(eType)->nRecordSize;
    std::vector<float> vSlice(static_cast<size_t>(std::min(nCount, c_nSlicePoints)) * 3);
    // With 100000 points the first round writes 65536 and the second 34464; the buffer, sized for
    // the larger round, serves both.
    for (uint64_t nDone = 0; nDone < nCount;) {
        const uint64_t nSlice = std::min(nCount - nDone, c_nSlicePoints);
        const unsigned char* pRecords = pPoints + nDone * nRecordSize;
        QmVisitLayout(eType, [&](auto sTraits) { _ConvertSlice<decltype(sTraits)>(pRecords, nSlice, vSlice.data()); });
        if (!_WriteAll(nFile, vSlice.data(), nSlice * c_nPixelBytes))
            return false;
        nDone += nSlice;
    }
    return true;
}

// pPoints must hold nWidth * nHeight records of type eType, row after row; their number is not
// passed and cannot be checked here.
bool CQmTiffImage::Save(const char* pPath, unsigned int nWidth, unsigned int nHeight, EQmResultDataType eType,
                        void* pPoints)
{
    if (pPath == nullptr || pPoints == nullptr || QmPointLayout(eType) == nullptr)
        return false;
    const uint64_t nCount = static_cast<uint64_t>(nWidth) * nHeight;
    // The pixels follow the header directly and the directory follows the pixels: 640 x 480 points
    // put it at 12 * 307200 + 8 = 3686408.
    const uint64_t nIFDOffset = c_nPixelBytes * nCount + c_nHeaderBytes;
    // The directory and every offset in it must stay addressable in 32 bits.
    if (nIFDOffset + c_nDirectoryBytes + c_nFixedExtraBytes + 8ull * nHeight > c_nLargestFile)
        return false;
    try {
        // Built before the file is opened, because opening truncates: running out of memory here
        // leaves an existing file as it was.
        const std::vector<unsigned char> vDirectory =
            _BuildDirectory(static_cast<uint32_t>(nIFDOffset), nWidth, nHeight);
        unsigned char aHeader[c_nHeaderBytes];
        _WriteIFH(aHeader, static_cast<uint32_t>(nIFDOffset));

        CFileHandle sFile(::open(pPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (sFile.Get() < 0)
            return false;
        // The order of the writes is the file layout; the offsets computed above hold only if
        // nothing comes between them.
        if (!_WriteAll(sFile.Get(), aHeader, sizeof(aHeader)) ||
            !_WritePointData(sFile.Get(), eType, static_cast<const unsigned char*>(pPoints), nCount) ||
            !_WriteAll(sFile.Get(), vDirectory.data(), vDirectory.size()))
            return false;
        // Closed explicitly because an error can surface as late as this; the destructor would
        // discard it.
        return sFile.Close();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Accepts little-endian files only, as the fields are used without swapping bytes.
bool CQmTiffImage::_ReadIFH(int nFile, _SQmTiffIFH& sHeader)
{
    return _ReadAt(nFile, 0, &sHeader, sizeof(sHeader)) && sHeader.nByteOrder == c_nByteOrderII &&
           sHeader.nVersion == c_nVersion;
}

// Delivers the values of a SHORT or LONG entry widened to 32 bits, wherever they are stored. Two
// SHORTs fill 4 bytes and come from the entry itself; three need 6 and are fetched from the offset
// in its value field.
bool CQmTiffImage::_ReadIFD(int nFile, uint64_t nFileSize, const _SQmTiffIFD& sEntry, std::vector<uint32_t>& vValues)
{
    const uint32_t nTypeSize = _TypeSize(sEntry.nType);
    const uint64_t nBytes = static_cast<uint64_t>(sEntry.nCount) * nTypeSize;
    if (nTypeSize == 0)
        return false;
    std::vector<unsigned char> vBytes(sizeof(sEntry.nValue));
    if (nBytes <= sizeof(sEntry.nValue)) {
        std::memcpy(vBytes.data(), &sEntry.nValue, sizeof(sEntry.nValue));
    } else {
        // Bounded by the file before anything is allocated.
        if (sEntry.nValue + nBytes > nFileSize)
            return false;
        vBytes.resize(nBytes);
        if (!_ReadAt(nFile, sEntry.nValue, vBytes.data(), nBytes))
            return false;
    }
    // The count is covered by the bytes at hand: at most two values inline, otherwise no more than
    // the file can hold.
    vValues.resize(sEntry.nCount);
    for (uint32_t i = 0; i < sEntry.nCount; ++i) {
        if (nTypeSize == 2) {
            uint16_t nShort = 0;
            std::memcpy(&nShort, vBytes.data() + size_t{2} * i, sizeof(nShort));
            vValues[i] = nShort;
        } else {
            std::memcpy(&vValues[i], vBytes.data() + size_t{4} * i, sizeof(uint32_t));
        }
    }
    return true;
}

// Pairs the offset and byte-count tables into strips. It checks the tables against the file, but
// leaves the check of each strip's own range to Load.
bool CQmTiffImage::_ReadStripes(int nFile, uint64_t nFileSize, const _SQmTiffIFD* pOffsets, const _SQmTiffIFD* pCounts,
                                std::vector<_SQmTiffStripeInfo>& vStripes)
{
    vStripes.clear();
    // A directory with neither table is accepted as an image without strips, for which Load
    // reports 0 points.
    if (pOffsets == nullptr && pCounts == nullptr)
        return true;
    std::vector<uint32_t> vOffsets;
    std::vector<uint32_t> vCounts;
    // One table without the other, or tables of different length, cannot be paired.
    if (pOffsets == nullptr || pCounts == nullptr || pOffsets->nCount != pCounts->nCount ||
        !_ReadIFD(nFile, nFileSize, *pOffsets, vOffsets) || !_ReadIFD(nFile, nFileSize, *pCounts, vCounts))
        return false;
    vStripes.resize(vOffsets.size());
    for (size_t i = 0; i < vOffsets.size(); ++i)
        vStripes[i] = {vOffsets[i], vCounts[i]};

    // The library's earlier one-row files stored the single offset and byte
    // count out of line and named their positions in the value fields: taken
    // inline, such a strip lies outside the file.
    if (vStripes.size() == 1 && vStripes[0].nOffset + uint64_t{vStripes[0].nByteCount} > nFileSize &&
        uint64_t{pOffsets->nValue} + 4 <= nFileSize && uint64_t{pCounts->nValue} + 4 <= nFileSize) {
        // Read into a separate record so that a failed attempt leaves the strip as it was; Load
        // then rejects it as lying outside the file.
        _SQmTiffStripeInfo sStored{};
        if (_ReadAt(nFile, pOffsets->nValue, &sStored.nOffset, 4) &&
            _ReadAt(nFile, pCounts->nValue, &sStored.nByteCount, 4) &&
            sStored.nOffset + uint64_t{sStored.nByteCount} <= nFileSize)
            vStripes[0] = sStored;
    }
    return true;
}

// With pPoints null no pixels are read, but sizes, strip checks and point count are still worked
// out, so a caller can ask for the size first. Otherwise pPoints must hold nWidth * nHeight points
// as the file states them. The sizes are set before the strips are checked, so a failing call may
// already have changed them.
bool CQmTiffImage::Load(const char* pPath, unsigned int& nWidth, unsigned int& nHeight, SQmKP3DPointF* pPoints,
                        unsigned int* pnCount)
{
    if (pPath == nullptr)
        return false;
    try {
        CFileHandle sFile(::open(pPath, O_RDONLY | O_CLOEXEC));
        struct stat sStat
        {
        };
        // Only a regular file has a size that the range checks below can rely on.
        if (sFile.Get() < 0 || ::fstat(sFile.Get(), &sStat) != 0 || !S_ISREG(sStat.st_mode))
            return false;
        const uint64_t nFileSize = static_cast<uint64_t>(sStat.st_size);
        const int nFile = sFile.Get();

        _SQmTiffIFH sHeader{};
        uint16_t nEntries = 0;
        if (!_ReadIFH(nFile, sHeader) || !_ReadAt(nFile, sHeader.nIFDOffset, &nEntries, sizeof(nEntries)) ||
            nEntries == 0)
            return false;
        // Held in 64 bits, since a directory offset near 4 GiB plus the entries would wrap in 32.
        const uint64_t nEntriesAt = uint64_t{sHeader.nIFDOffset} + sizeof(nEntries);
        if (nEntriesAt + uint64_t{nEntries} * sizeof(_SQmTiffIFD) > nFileSize)
            return false;
        std::vector<_SQmTiffIFD> vEntries(nEntries);
        if (!_ReadAt(nFile, nEntriesAt, vEntries.data(), vEntries.size() * sizeof(_SQmTiffIFD)))
            return false;

        // Both pointers lead into vEntries, which must not change size while they are in use.
        const _SQmTiffIFD* pOffsets = nullptr;
        const _SQmTiffIFD* pCounts = nullptr;
        // If a tag occurs twice, the later entry wins.
        for (const _SQmTiffIFD& sEntry : vEntries) {
            if (sEntry.nTag == keTiffTag_ImageWidth)
                nWidth = _SizeValue(sEntry.nValue, sEntry.nType);
            else if (sEntry.nTag == keTiffTag_ImageLength)
                nHeight = _SizeValue(sEntry.nValue, sEntry.nType);
            else if (sEntry.nTag == keTiffTag_StripOffsets)
                pOffsets = &sEntry;
            else if (sEntry.nTag == keTiffTag_StripByteCounts)
                pCounts = &sEntry;
        }
        std::vector<_SQmTiffStripeInfo> vStripes;
        if (!_ReadStripes(nFile, nFileSize, pOffsets, pCounts, vStripes))
            return false;

        // Strips are read in table order; adjacent ones in one go. A strip
        // outside the file or beyond the width * height points stops the read.
        const uint64_t nCapacity = static_cast<uint64_t>(nWidth) * nHeight * c_nPixelBytes;
        unsigned char* pTarget = reinterpret_cast<unsigned char*>(pPoints);
        uint64_t nCopied = 0;
        uint64_t nRunAt = 0;
        uint64_t nRunBytes = 0;
        uint64_t nRunCount = 0;
        uint64_t nCount = 0;
        // Reads the pending run to its place in the target. nCopied already includes the run,
        // hence the subtraction. Strips of 24 bytes at 8, 32 and 100 give one read of 48 bytes to
        // target offset 0 and one of 24 bytes to offset 48.
        const auto fnFlush = [&]() {
            if (pTarget != nullptr && nRunBytes > 0 &&
                !_ReadAt(nFile, nRunAt, pTarget + nCopied - nRunBytes, nRunBytes))
                return false;
            // Counted only after the read has succeeded, so the total leaves out points that never
            // arrived.
            nCount += nRunCount;
            nRunBytes = 0;
            nRunCount = 0;
            return true;
        };
        bool bResult = true;
        for (const _SQmTiffStripeInfo& sStripe : vStripes) {
            // The range checks stand before the flush, and the flush before the strip is added,
            // because fnFlush needs nCopied to end with the pending run.
            if (sStripe.nOffset + uint64_t{sStripe.nByteCount} > nFileSize ||
                nCopied + sStripe.nByteCount > nCapacity ||
                (nRunBytes > 0 && nRunAt + nRunBytes != sStripe.nOffset && !fnFlush())) {
                bResult = false;
                break;
            }
            if (nRunBytes == 0)
                nRunAt = sStripe.nOffset;
            nRunBytes += sStripe.nByteCount;
            // Whole points per strip: 30 bytes count as 2, though all 30 are copied.
            nRunCount += sStripe.nByteCount / c_nPixelBytes;
            nCopied += sStripe.nByteCount;
        }
        // fnFlush stands first so that it runs even after a bad strip: the good strips before it
        // are still delivered and counted, while the result stays false.
        bResult = fnFlush() && bResult;
        if (pnCount != nullptr)
            *pnCount = static_cast<unsigned int>(nCount);
        return bResult;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
