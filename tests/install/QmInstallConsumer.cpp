// An application built against the installed library: it writes a scan line
// to a kit binary laser-line file, reads it back and names an error code.
#include <cstdio>
#include <cstring>

#include "CQmBinaryLaserFile.h"
#include "IQmResourceManager.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "SQmKPPointRecords.h"

// Exits with 2 when no path is given, 0 when the points read back equal those written, and 1
// otherwise.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    SQmKP3DPointF aPoints[2] = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    SQmLaserLineData sLine{};
    sLine.p3DPoint = reinterpret_cast<unsigned char*>(aPoints);
    sLine.nPointCount = 2;

    IQmLaserFile* pFile = nullptr;
    if (!CQmBinaryLaserFile::CreateInstance(&pFile))
        return 1;
    // A failed Attach short-circuits the write, and bOk then skips the read as well, while both
    // Detach calls still run.
    bool bOk = pFile->Attach(argv[1], keResultDataType_3DPointF, keFileAttach_Write) == keErrSuccess &&
               pFile->WriteLaserLine(sLine) == keErrSuccess;
    pFile->Detach();
    int nValid = 0;
    bOk = bOk && pFile->Attach(argv[1], keResultDataType_3DPointF, keFileAttach_Read) == keErrSuccess;
    const SQmLaserLineData* pRead = bOk ? pFile->ReadLaserLine(nValid) : nullptr;
    // An earlier failure arrives here as a null pRead, so overwriting bOk loses nothing. The count
    // is tested before memcmp, so a line of one point is rejected without comparing two points'
    // worth of bytes.
    bOk = pRead != nullptr && pRead->nPointCount == 2 && std::memcmp(pRead->p3DPoint, aPoints, sizeof(aPoints)) == 0;
    pFile->Detach();
    QmSafeRelease(&pFile);

    IQmResourceManager* pManager = nullptr;
    if (!QmCreateResourceManager(&pManager))
        return 1;
    // Zeroed so that printf gets a terminated string even if nothing is written into it.
    char szText[256] = {};
    pManager->LoadErrorString(keErrSuccess, szText);
    std::printf("%s: %s\n", bOk ? "scan line read back" : "scan line lost", szText);
    QmSafeRelease(&pManager);
    return bOk ? 0 : 1;
}
