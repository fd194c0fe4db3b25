#pragma once

#include <string>

#include "CQmBasicFile.h"
#include "IQmLaserFile.h"
#include "IQmMemBlock.h"

// Scan lines as readable text that keeps the line structure: a short
// key-value header, then for every line a "Line_" header line and one text
// line per point with its coordinates, an optional colour and its left and
// right image positions. Numbers are written and read in the "C" locale.
class QM_API CQmLaserTxtFile : public IQmLaserFile
{
public:
    // False for a null out pointer; the out pointer is left as it was on failure.
    static bool CreateInstance(IQmLaserFile** ppFile);
    // The first line holds a colon, and the text before it one of the header keys.
    static bool IsSupportFile(const char* szPath);

    int Attach(const char* szPath, unsigned int nFlags) override;
    // Writing: the header takes the scan speed and the swing-angle flag set
    // before. Reading: the header is consumed up to the first "Line_" line; a
    // failure leaves the object detached with data type -1.
    int Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags) override;
    // Writing: completes the line count of the first line; a file whose bytes
    // did not all reach the disk is logged.
    void Detach() override;
    int ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead) override;
    int GetReadPos() override;
    int SetReadPos(unsigned int nOffset, EQmFileOffset eOrigin) override;
    int GetFileSize() override;
    int WriteFile(const char* szText) override;
    int SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize) override;
    // nValid becomes 1 for a line with point lines, 0 for a line header
    // without points; text that is no line header gives an empty line and
    // leaves nValid alone.
    SQmLaserLineData* ReadLaserLine(int& nValid) override;
    // A line with points but no point array answers keErrFileWriteEmpty and
    // writes nothing.
    int WriteLaserLine(const SQmLaserLineData& sLine) override;

private:
    CQmLaserTxtFile();
    ~CQmLaserTxtFile() override;

    int _AttachForWriting();
    int _AttachForReading();
    // Reads the point lines of a line header that announced nCount points.
    SQmLaserLineData* _ReadPoints(int nCount, int& nValid);

    CQmBasicFile m_sFile;
    SQmLaserLineData m_sLine{};
    unsigned int m_nLineCounter = 0;
    // The "DataType" header value read: non-zero when point lines carry colour.
    int m_nStoredDataType = 0;
    double m_dScanSpeed = 0;
    unsigned char m_byHasSwingAngle = 0;
    // A "Line_" line met before its turn, handed to the next ReadLaserLine.
    char m_szPendingLine[256] = {};
    // Holds the arrays of the last line read.
    IQmMemBlock* m_pIBlock = nullptr;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    // A line too large for memory ends the reading.
    bool m_bReadEnded = false;
    std::string m_szPath;
};
