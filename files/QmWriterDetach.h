#pragma once

#include <string>

#include "CQmBasicFile.h"

// Ends the attachment of a format's byte file. Detach of a file interface
// cannot answer, and the byte file buffers its writes, so a full disk could
// otherwise lose a recording silently: when a writer's file is not complete
// (bComplete false, or its last bytes do not reach the disk), the failure is
// logged at the failure level with the format and the path.
void QmDetachWriter(CQmBasicFile& sFile, bool bComplete, const char* szFormat, const std::string& szPath);

// The path a writer reports its failures with; empty when it cannot be kept.
std::string QmKeepPath(const char* szPath);
