#include "IQmLaserFile.h"

#include "CQmBinaryLaserFile.h"
#include "CQmLaserTxtFile.h"
#include "CQmPureTxtFile.h"

namespace {

// One format: its number and the two static members every format class has.
struct SQmLaserFileFormat
{
    EQmLaserFileType eType;
    bool (*pfnIsSupportFile)(const char* szPath);
    bool (*pfnCreateInstance)(IQmLaserFile** ppFile);
};

template <typename TFile>
constexpr SQmLaserFileFormat _Format(EQmLaserFileType eType)
{
    return {eType, &TFile::IsSupportFile, &TFile::CreateInstance};
}

// Every format, in the order the recogniser asks them: the first that
// accepts a file names it. The pure text probe accepts the widest range of
// first lines and goes first; the kit binary probe, which needs its signature
// at both ends, comes after PCD and LAS. A format class registers with one
// line at its place here.
constexpr SQmLaserFileFormat c_aFormats[] = {
    _Format<CQmPureTxtFile>(keLaserFileType_PureTxt),   // one integer, or three or four numbers
    _Format<CQmLaserTxtFile>(keLaserFileType_LaserTxt), // a header key before the first colon
    // PCD (keLaserFileType_Pcd), then LAS (keLaserFileType_Las), register here.
    _Format<CQmBinaryLaserFile>(keLaserFileType_BinaryLaser), // the signature at head and tail
    // PLY (keLaserFileType_Ply) registers here.
};

} // namespace

bool QmCreateLaserFile(EQmLaserFileType eType, IQmLaserFile** ppFile)
{
    if (ppFile == nullptr)
        return false;
    for (const SQmLaserFileFormat& sFormat : c_aFormats)
        if (sFormat.eType == eType)
            return sFormat.pfnCreateInstance(ppFile);
    return false;
}

int QmIsSupportLaserType(const char* szPath)
{
    if (szPath == nullptr)
        return keLaserFileType_None;
    for (const SQmLaserFileFormat& sFormat : c_aFormats)
        if (sFormat.pfnIsSupportFile(szPath))
            return sFormat.eType;
    return keLaserFileType_None;
}
