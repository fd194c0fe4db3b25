#pragma once

// The Attach shared by the point-cloud files (PCD, PLY, LAS).

#include <exception>
#include <string>

#include "CQmBasicFile.h"
#include "EQmResultDataType.h"
#include "IQmMemBlock.h"
#include "QmErrorCodes.h"
#include "SQmLaserLineData.h"
#include "files/QmPointBatch.h"
#include "files/QmPointLayout.h"

// Attaches sFile to szPath in binary mode: -80006 when it is already
// attached. Writing (chosen when the write flag is set) a layout outside 0 to
// 6 is refused with -89799 before the file is made: the header would
// otherwise count points that are never written. Once the file is open the
// last batch is dropped, the path and data type are kept, and
// fnStart(bWrite) writes or reads the header. When fnStart does not answer 0,
// or throws, the file is closed again and the data type is -1: a refused file
// leaves the object unattached.
template <typename TStart>
int QmAttachPointFile(CQmBasicFile& sFile, const char* szPath, EQmResultDataType eDataType, unsigned int nFlags,
                      EQmResultDataType& eAttached, std::string& strPath, IQmMemBlock*& pBlock, SQmLaserLineData& sLine,
                      TStart&& fnStart)
{
    if (sFile.IsAttach())
        return keErrFileAttach;
    const bool bWrite = (nFlags & keFileAttach_Write) != 0;
    if (bWrite && !QmIsKnownLayout(eDataType))
        return keErrUnsupportedPointType;
    const int nOpened = sFile.Attach(szPath, bWrite ? keFileAttach_Write : nFlags, keBasicFileMode_Binary);
    if (nOpened != keErrSuccess)
        return nOpened;
    QmReleaseBatch(pBlock, sLine);
    eAttached = eDataType;
    int nStarted = keErrUnknown;
    try {
        strPath = szPath;
        nStarted = fnStart(bWrite);
    } catch (const std::exception&) {
    }
    if (nStarted != keErrSuccess) {
        sFile.Detach();
        eAttached = keResultDataType_Unset;
    }
    return nStarted;
}
