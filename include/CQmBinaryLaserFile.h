#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "CQmBasicFile.h"
#include "IQmLaserFile.h"
#include "QmExport.h"

// The kit's own binary file of recorded scans. Every line is stored with its
// header values and its point and image-position arrays exactly as they lie
// in memory, between a head block and a trailer that repeat one signature
// text. The reader hands lines back in the stored layout, or converts them to
// indexed positions (layout 0) or to coloured float points (layout 3).
class QM_API CQmBinaryLaserFile : public IQmLaserFile
{
public:
    static bool CreateInstance(IQmLaserFile** ppFile);
    // The file opens and carries the signature at its head and, where the head
    // points, at its tail.
    static bool IsSupportFile(const char* szPath);
    // The record sizes of a layout; nothing is written for an unknown layout.
    static void GetDataSize(EQmResultDataType eType, int& nPointSize, int& n2DSize);

    ~CQmBinaryLaserFile() override;

    int Attach(const char* szPath, unsigned int nFlags) override;
    void Detach() override;
    int ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead) override;
    int GetReadPos() override;
    int SetReadPos(unsigned int nOffset, EQmFileOffset eOrigin) override;
    int GetFileSize() override;
    int WriteFile(const char* szText) override;
    int SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize) override;
    int Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags) override;
    SQmLaserLineData* ReadLaserLine(int& nValid) override;
    int WriteLaserLine(const SQmLaserLineData& sLine) override;

private:
    // Holds the arrays of one line; grows only, so a recording of equal lines
    // allocates once.
    class CQmLineBuffer
    {
    public:
        // Room for nPoints points of nBytesPerPoint bytes (at least the
        // default count of them); false when memory cannot hold them.
        bool Reserve(unsigned long long nPoints, unsigned long long nBytesPerPoint);
        unsigned char* Data() const { return m_pData.get(); }

    private:
        std::unique_ptr<unsigned char[]> m_pData;
        unsigned long long m_nCapacity = 0;
    };

    CQmBinaryLaserFile() = default;

    int _AttachForWriting();
    int _AttachForReading(EQmResultDataType eDataType);
    // Reads nSize bytes at the read position, inside the line data only.
    bool _ReadLineData(void* pDestination, unsigned long long nSize);
    // Reads a has-array byte and, when it is set, nSize bytes of the array to
    // nOffset of the read buffer, sized for nLinePointBytes a point.
    bool _ReadArray(unsigned char*& pArray, unsigned long long nOffset, unsigned long long nSize,
                    unsigned long long nLinePointBytes);
    SQmLaserLineData* _ReadRecord();
    // Converts the line just read from the stored layout into the requested one.
    bool _Convert();

    CQmBasicFile m_sFile;
    unsigned int m_nLinesRead = 0;
    // Writing: the lines written; reading: the line count of the file.
    unsigned int m_nLineCount = 0;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    int m_nStoredDataType = keResultDataType_Unset;
    SQmLaserLineData m_sLine{};
    double m_dScanSpeed = 0;
    // Writing: where the next line goes (the end of the line data so far).
    // Reading: the read position and the end of the line data.
    unsigned int m_nPosition = 0;
    unsigned int m_nLineDataEnd = 0;
    CQmLineBuffer m_sReadBuffer;
    CQmLineBuffer m_sConvertBuffer;
    // Writing: the path a lost file is logged with.
    std::string m_szPath;
};
