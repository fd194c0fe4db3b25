/*
 * Closes a writer's byte file and logs a recording left incomplete.
 */
#include "QmWriterDetach.h"

#include <new>

#include "QmErrorCodes.h"
#include "QmLogUtils.h"

void QmDetachWriter(CQmBasicFile& sFile, bool bComplete, const char* szFormat, const std::string& szPath)
{
    // Asked before Detach, which ends the attachment the answer is about.
    const bool bWriting = sFile.CanWrite();
    // Detach stands first in the condition, so the file is closed even when bComplete is false.
    const bool bWritten = sFile.Detach() == keErrSuccess && bComplete;
    if (bWriting && !bWritten)
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s file %s: not every byte reached the disk, the file is incomplete",
                             szFormat, szPath.c_str());
}

std::string QmKeepPath(const char* szPath)
{
    try {
        return szPath != nullptr ? std::string(szPath) : std::string();
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}
