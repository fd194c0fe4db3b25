#pragma once

#include <map>
#include <string>
#include <vector>

#include "CQmBasicFile.h"
#include "IQmLaserFile.h"
#include "IQmMemBlock.h"

// Scan lines stored as one unorganised point cloud (height 1) in the PCD
// format, version 0.7, with ascii or binary data. Only the points are
// stored: the line structure, time stamps and image positions are not.
// The reader parses the header into a field table, reads each record by its
// fields' offsets, sizes and types, and hands the points out in batches of
// at most 2048 as lines without image positions.
class QM_API CQmPcdFile : public IQmLaserFile
{
public:
    static bool CreateInstance(IQmLaserFile** ppFile);
    // The first line of the file names the format ("# .PCD") or its version.
    static bool IsSupportFile(const char* szPath);

    ~CQmPcdFile() override;

    int Attach(const char* szPath, unsigned int nFlags) override;
    void Detach() override;
    // Raw access is not offered: the data is only read as points.
    int ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead) override;
    int GetReadPos() override;
    int SetReadPos(unsigned int nOffset, EQmFileOffset eOrigin) override;
    int GetFileSize() override;
    int WriteFile(const char* szText) override;
    // keLaserFileParam_BinaryData: binary (non-zero first byte) or ascii data
    // for the files attached for writing from then on.
    int SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize) override;
    int Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags) override;
    SQmLaserLineData* ReadLaserLine(int& nValid) override;
    int WriteLaserLine(const SQmLaserLineData& sLine) override;

private:
    CQmPcdFile() = default;

    int _AttachForWriting();
    int _AttachForReading();
    // One header line; non-zero when the header ends at it.
    int _ParseHeadData(const char* szLine);
    // The header read is one this reader can read by its fields; builds the
    // offset table.
    bool _CheckHeader();
    int _FieldIndex(const char* szName) const;
    SQmLaserLineData* _ReadBatch();

    unsigned char m_byBinary = 1;
    // Writing: the points whose bytes reached the byte file; reading: POINTS.
    unsigned int m_nPointCount = 0;
    unsigned int m_nPointsLeft = 0;
    CQmBasicFile m_sFile;
    unsigned int m_nWidthPos = 0;
    unsigned int m_nPointsPos = 0;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    unsigned char m_byHeaderComplete = 0;
    unsigned char m_byRGB = 0;
    IQmMemBlock* m_pBatchBlock = nullptr;
    SQmLaserLineData m_sLine{};

    // The header's field table, in FIELDS order.
    std::vector<std::string> m_aFieldNames;
    std::vector<int> m_aFieldCounts;
    std::vector<int> m_aFieldSizes;
    std::vector<char> m_aFieldTypes;
    bool m_bHasCount = false;
    bool m_bHasType = false;
    bool m_bCompressed = false;
    int m_nRecordSize = 0;
    std::map<std::string, int> m_mapFieldOffsets;

    // The data mode of the file attached for writing, fixed at Attach.
    unsigned char m_byWriteBinary = 1;
    bool m_bWriteFailed = false;
    std::string m_strPath;
    std::vector<unsigned char> m_aScratch;
};
