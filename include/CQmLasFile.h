#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CQmBasicFile.h"
#include "IQmLaserFile.h"
#include "IQmMemBlock.h"

// Scan lines stored as the point records of a LAS 1.2 file: a public header
// block, one empty variable-length record header, and one record per point
// with the coordinates in hundredths. Layouts 0, 1, 2 and 5 are written as
// point format 1 in the kit's 20-byte records (no GPS time), layouts 3, 4
// and 6 as the standard format 2 with colour. Detach rewrites the header
// with the final count and bounds. The reader takes the count, format,
// record length, scales and offsets from the header and hands the points
// out in batches of at most 2048 as lines without image positions.
class QM_API CQmLasFile : public IQmLaserFile
{
public:
#pragma pack(push, 1)
    // The public header block, as it lies in the file (little-endian). The
    // two records keep the names the LAS definition gives them.
    struct PublicHeaderBlock // NOLINT(readability-identifier-naming)
    {
        char szFileSignature[4];
        unsigned short nFileSourceID;
        unsigned short nGlobalEncoding;
        unsigned int nProjectIDData1;
        unsigned short nProjectIDData2;
        unsigned short nProjectIDData3;
        unsigned char aProjectIDData4[8];
        unsigned char byVersionMajor;
        unsigned char byVersionMinor;
        char szSystemIdentifier[32];
        char szGeneratingSoftware[32];
        unsigned short nFileCreationDayOfYear;
        unsigned short nFileCreationYear;
        unsigned short nHeaderSize;
        unsigned int nOffsetToPointData;
        unsigned int nNumberOfVariableLengthRecords;
        unsigned char byPointDataFormatID;
        unsigned short nPointDataRecordLength;
        unsigned int nNumberOfPointRecords;
        unsigned int aNumberOfPointsByReturn[5];
        double dXScaleFactor;
        double dYScaleFactor;
        double dZScaleFactor;
        double dXOffset;
        double dYOffset;
        double dZOffset;
        double dMaxX;
        double dMinX;
        double dMaxY;
        double dMinY;
        double dMaxZ;
        double dMinZ;
    };

    struct VariableLengthRecordHeader // NOLINT(readability-identifier-naming)
    {
        unsigned short nReserved;
        char szUserID[16];
        unsigned short nRecordID;
        unsigned short nRecordLengthAfterHeader;
        char szDescription[32];
    };
#pragma pack(pop)

    static bool CreateInstance(IQmLaserFile** ppFile);
    // At least a whole public header, the "LASF" signature and point format 1, 2 or 3.
    static bool IsSupportFile(const char* szPath);

    ~CQmLasFile() override;

    int Attach(const char* szPath, unsigned int nFlags) override;
    void Detach() override;
    // Raw access to the byte file, for callers that add their own bytes.
    int ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead) override;
    int GetReadPos() override;
    int SetReadPos(unsigned int nOffset, EQmFileOffset eOrigin) override;
    int GetFileSize() override;
    int WriteFile(const char* szText) override;
    // The format takes no parameter.
    int SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize) override;
    int Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags) override;
    SQmLaserLineData* ReadLaserLine(int& nValid) override;
    // keErrInvalidParam, with nothing of the line written, when a coordinate
    // is not finite or its hundredths lie outside the signed 32-bit range.
    int WriteLaserLine(const SQmLaserLineData& sLine) override;

private:
    CQmLasFile() = default;

    // The header as written at Attach: format 2, 26-byte records, no points, seeded bounds.
    void _CreatePublicHeader(PublicHeaderBlock& sHeader);
    void _CreateVarHeader(std::vector<VariableLengthRecordHeader>& aHeaders);
    int _AttachForWriting();
    int _AttachForReading();
    SQmLaserLineData* _ReadBatch();

    CQmBasicFile m_sFile;
    PublicHeaderBlock m_sHeader{};
    std::vector<VariableLengthRecordHeader> m_aVarHeaders;
    unsigned int m_nPointsLeft = 0;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    IQmMemBlock* m_pBatchBlock = nullptr;
    SQmLaserLineData m_sLine{};

    // Reading: the bytes from one record to the next.
    unsigned int m_nRecordStep = 0;
    bool m_bWriteFailed = false;
    std::string m_strPath;
    std::vector<unsigned char> m_aScratch;
};

static_assert(sizeof(CQmLasFile::PublicHeaderBlock) == 227);
static_assert(offsetof(CQmLasFile::PublicHeaderBlock, byVersionMajor) == 24 &&
              offsetof(CQmLasFile::PublicHeaderBlock, szGeneratingSoftware) == 58 &&
              offsetof(CQmLasFile::PublicHeaderBlock, nHeaderSize) == 94 &&
              offsetof(CQmLasFile::PublicHeaderBlock, byPointDataFormatID) == 104 &&
              offsetof(CQmLasFile::PublicHeaderBlock, nNumberOfPointRecords) == 107 &&
              offsetof(CQmLasFile::PublicHeaderBlock, dXScaleFactor) == 131 &&
              offsetof(CQmLasFile::PublicHeaderBlock, dMaxX) == 179 &&
              offsetof(CQmLasFile::PublicHeaderBlock, dMinZ) == 219);
static_assert(sizeof(CQmLasFile::VariableLengthRecordHeader) == 54);
static_assert(offsetof(CQmLasFile::VariableLengthRecordHeader, nRecordID) == 18 &&
              offsetof(CQmLasFile::VariableLengthRecordHeader, szDescription) == 22);
