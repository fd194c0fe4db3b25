#pragma once

#include "EQmLaserFileParam.h"
#include "EQmLaserFileType.h"
#include "EQmResultDataType.h"
#include "IQmFile.h"
#include "SQmLaserLineData.h"

// A file of scan lines in one of the laser-file formats. The slot order of
// the operations is binary interface.
//
// Calling order: create; SetParam (before Attach when writing); Attach; then
// WriteLaserLine for every line, or ReadLaserLine until it answers null;
// Detach (writers complete their file here, and so does the release); Release.
class QM_API IQmLaserFile : public IQmFile
{
public:
    using IQmFile::Attach;

    // 0 when the format takes the option.
    virtual int SetParam(EQmLaserFileParam eParam, const unsigned char* pValue, unsigned int nSize) = 0;
    // Opens the file for writing lines of eDataType, or for reading lines
    // converted to it as far as the format can.
    virtual int Attach(const char* szPath, EQmResultDataType eDataType, unsigned int nFlags) = 0;
    // The next line, or null at the end of the data or on failure. The line
    // and its arrays belong to the file object and stay valid until its next
    // ReadLaserLine, Attach, Detach or release. Callers set nValid to 0 first.
    virtual SQmLaserLineData* ReadLaserLine(int& nValid) = 0;
    // Appends one line; the line and its arrays are only read during the call.
    virtual int WriteLaserLine(const SQmLaserLineData& sLine) = 0;
};

// A new, unattached file object of the format eType (1 to 6) with one
// reference. False for any other type or a null out pointer, which is then
// left as it was.
QM_API bool QmCreateLaserFile(EQmLaserFileType eType, IQmLaserFile** ppFile);
// The format of the file at szPath, asked of each format in a fixed order
// (pure text, laser text, PCD, LAS, kit binary, PLY); the first that accepts
// it answers. keLaserFileType_None for a null path, a file that does not open
// or a file no format accepts.
QM_API int QmIsSupportLaserType(const char* szPath);
