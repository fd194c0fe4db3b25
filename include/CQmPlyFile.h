#pragma once

#include <string>
#include <vector>

#include "CQmBasicFile.h"
#include "IQmLaserFile.h"
#include "IQmMemBlock.h"

// Scan lines stored as the vertex list of a PLY file (ascii or binary
// little-endian when written; big-endian too when read): float coordinates
// and, for the coloured layouts, three colour bytes. Only the points are
// stored. The reader parses the vertex element's property list, reads each
// vertex by its declared types and stride, and hands the vertices out in
// batches of at most 2048 as lines without image positions.
class QM_API CQmPlyFile : public IQmLaserFile
{
public:
    static bool CreateInstance(IQmLaserFile** ppFile);
    // The first line of the file holds "ply".
    static bool IsSupportFile(const char* szPath);

    ~CQmPlyFile() override;

    int Attach(const char* szPath, unsigned int nFlags) override;
    void Detach() override;
    // Raw access to the byte file, for callers that add their own bytes.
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
    // One property of an element, with where it lies in a binary item.
    struct SQmProperty
    {
        std::string strName;
        char cKind = 'F'; // 'F' float, 'I' signed, 'U' unsigned; '?' for an unknown type
        unsigned int nSize = 0;
        unsigned int nOffset = 0;
        bool bList = false;
    };
    struct SQmElement
    {
        std::string strName;
        unsigned long long nCount = 0;
        std::vector<SQmProperty> aProperties;
    };

    CQmPlyFile() = default;

    int _AttachForWriting();
    int _AttachForReading();
    // Reads the header up to end_header into the element list; false when it
    // has no end.
    bool _ReadHeader(std::vector<SQmElement>& aElements);
    // Takes the vertex element's properties and moves to the first vertex;
    // false for a file this reader cannot read.
    bool _FindVertices(const std::vector<SQmElement>& aElements);
    const SQmProperty* _Property(const char* szName) const;
    SQmLaserLineData* _ReadBatch();

    unsigned char m_byBinary = 0;
    // Writing: the vertices whose bytes reached the byte file; reading: the header's count.
    unsigned int m_nVertexCount = 0;
    unsigned int m_nVerticesLeft = 0;
    unsigned char m_byColour = 0;
    CQmBasicFile m_sFile;
    unsigned int m_nCountPos = 0;
    IQmMemBlock* m_pBatchBlock = nullptr;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    SQmLaserLineData m_sLine{};

    // Reading: the vertex element's properties and the bytes of one vertex.
    std::vector<SQmProperty> m_aVertex;
    unsigned int m_nVertexStride = 0;
    bool m_bBigEndian = false;

    // The data mode of the file attached for writing, fixed at Attach.
    unsigned char m_byWriteBinary = 0;
    bool m_bWriteFailed = false;
    std::string m_strPath;
    std::vector<unsigned char> m_aScratch;
};
