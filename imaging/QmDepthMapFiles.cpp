/*
 * Gives the TIFF writer and reader an error-code interface: every false, whatever its cause,
 * becomes keErrUnknown.
 */
#include "CQmTiffImage.h"
#include "QmErrorCodes.h"
#include "QmImageUtils.h"

int QmImageUtils::SaveDepthMapTiffImage(const char* pPath, unsigned int nWidth, unsigned int nHeight,
                                        EQmResultDataType eType, void* pPoints)
{
    CQmTiffImage sTiff;
    return sTiff.Save(pPath, nWidth, nHeight, eType, pPoints) ? keErrSuccess : keErrUnknown;
}

// A null pPoints fetches only the sizes and the point count, for allocating the buffer of a second
// call.
int QmImageUtils::LoadDepthMapTiffImage(const char* pPath, unsigned int& nWidth, unsigned int& nHeight,
                                        SQmKP3DPointF* pPoints, unsigned int* pnCount)
{
    CQmTiffImage sTiff;
    return sTiff.Load(pPath, nWidth, nHeight, pPoints, pnCount) ? keErrSuccess : keErrUnknown;
}
