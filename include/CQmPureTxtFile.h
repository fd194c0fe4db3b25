#pragma once

#include <memory>
#include <string>

#include "CQmBasicFile.h"
#include "IQmLaserFile.h"

// Points as plain text, one point a line: three coordinates and, for the
// coloured layouts, the colour word, optionally after a line with the number
// of points. Line structure, image positions and line values are not kept:
// reading hands the points back in batches that fill one fixed buffer.
// Numbers are written and read in the "C" locale.
class QM_API CQmPureTxtFile : public IQmLaserFile
{
public:
    // False for a null out pointer; the out pointer is left as it was on failure.
    static bool CreateInstance(IQmLaserFile** ppFile);
    // The first line holds one integer (a count line), or three or four numbers with a decimal point.
    static bool IsSupportFile(const char* szPath);

    // Whether a writer attached from now on starts with a point-count line.
    void EnablePointCount(unsigned char byOn);

    int Attach(const char* szPath, unsigned int nFlags) override;
    // Writing: a count line is reserved when the option is on now. Reading:
    // finds the first point line within the first two lines; a failure leaves
    // the object detached with data type -1.
    int Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags) override;
    // Writing: completes the count line; a file whose bytes did not all reach
    // the disk is logged.
    void Detach() override;
    int ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead) override;
    int GetReadPos() override;
    int SetReadPos(unsigned int nOffset, EQmFileOffset eOrigin) override;
    int GetFileSize() override;
    int WriteFile(const char* szText) override;
    int SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize) override;
    // The next batch of points, as many as the buffer holds; nValid is not touched.
    SQmLaserLineData* ReadLaserLine(int& nValid) override;
    // A line with points but no point array answers keErrFileWriteEmpty and
    // writes nothing.
    int WriteLaserLine(const SQmLaserLineData& sLine) override;

    static constexpr unsigned int c_nBatchBufferSize = 128u * 1024;

private:
    CQmPureTxtFile();
    ~CQmPureTxtFile() override;

    int _AttachForReading();

    // Writing: the points written; reading: the value of the count line.
    unsigned int m_nPointCount = 0;
    unsigned char m_byPointCount = 0;
    CQmBasicFile m_sFile;
    SQmLaserLineData m_sLine{};
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    std::unique_ptr<unsigned char[]> m_pBatch;
    // Reading: the point lines hold a colour word.
    unsigned char m_byColour = 0;
    // Writing: the count line was reserved at Attach.
    bool m_bCountLine = false;
    std::string m_szPath;
};
