#pragma once

#include <cstdint>
#include <vector>

#include "EQmResultDataType.h"
#include "IQmUnknown.h"
#include "SQmKPPointRecords.h"

// An organised point map (one point per pixel of a width x height grid) as a
// little-endian TIFF of three 32-bit float samples per pixel, x, y and z, one
// row per strip. The object keeps nothing between calls: it may live on the
// stack, or on the heap with reference counting.
class QM_API CQmTiffImage : public IQmUnknown
{
public:
    CQmTiffImage() = default;
    ~CQmTiffImage() override = default;

    // Writes nWidth * nHeight points of the layout, in row order; their colour,
    // grey, flag and intensity words are not stored. False, with no file made,
    // for a null point array, a layout outside 0 to 6 or a map whose file would
    // pass 4 GiB; false too when the file does not open or a write fails.
    bool Save(const char* pPath, unsigned int nWidth, unsigned int nHeight, EQmResultDataType eType, void* pPoints);
    // Reads a file of three float samples per pixel, uncompressed, in strips.
    // nWidth and nHeight are set as their entries are met, also when the
    // result is false. With pPoints the pixels are copied into it (room for
    // nWidth * nHeight points is what the caller must give); *pnCount receives
    // the strips' bytes / 12, each strip rounded down. A file whose strips lie
    // outside it or hold more than width * height points is refused.
    bool Load(const char* pPath, unsigned int& nWidth, unsigned int& nHeight, SQmKP3DPointF* pPoints,
              unsigned int* pnCount);

private:
    struct _SQmTiffIFH
    {
        uint16_t nByteOrder;
        uint16_t nVersion;
        uint32_t nIFDOffset;
    };

    struct _SQmTiffIFD
    {
        uint16_t nTag;
        uint16_t nType;
        uint32_t nCount;
        uint32_t nValue; // the value itself when it fits in 4 bytes, else its offset
    };

    struct _SQmTiffStripeInfo
    {
        uint32_t nOffset;
        uint32_t nByteCount;
    };

    static_assert(sizeof(_SQmTiffIFH) == 8 && sizeof(_SQmTiffIFD) == 12 && sizeof(_SQmTiffStripeInfo) == 8);

    // The directory and the out-of-line values that follow it, for a directory
    // at nIFDOffset; bytes in file order.
    static std::vector<unsigned char> _BuildDirectory(uint32_t nIFDOffset, unsigned int nWidth, unsigned int nHeight);
    static void _WriteIFH(unsigned char* pAt, uint32_t nIFDOffset);
    // Fills one entry; data that does not fit in the value field is appended to
    // vExtra, which starts in the file at nExtraAt, and its position recorded.
    static void _WriteIFD(_SQmTiffIFD& sEntry, uint16_t nTag, uint16_t nType, uint32_t nCount, const void* pData,
                          std::vector<unsigned char>& vExtra, uint32_t nExtraAt);
    // The pixel block of the layout; records that are not already three floats
    // are converted in slices small enough to stay in the cache.
    static bool _WritePointData(int nFile, EQmResultDataType eType, const unsigned char* pPoints, uint64_t nCount);
    static bool _ReadIFH(int nFile, _SQmTiffIFH& sHeader);
    // The values of an entry of SHORT or LONG numbers, inline or at their
    // offset inside a file of nFileSize bytes; false when they lie outside.
    static bool _ReadIFD(int nFile, uint64_t nFileSize, const _SQmTiffIFD& sEntry, std::vector<uint32_t>& vValues);
    // The strips of the file: the table of the two strip entries, with the
    // earlier one-row form (its single offset and byte count stored out of
    // line) recognised.
    static bool _ReadStripes(int nFile, uint64_t nFileSize, const _SQmTiffIFD* pOffsets, const _SQmTiffIFD* pCounts,
                             std::vector<_SQmTiffStripeInfo>& vStripes);
};
