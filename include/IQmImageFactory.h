#pragma once

#include "IQmImage.h"
#include "SQmKPImageData.h"

// Makes matrix-backed image objects (see CQmMatImage for each kind).
class QM_API IQmImageFactory : public IQmUnknown
{
public:
    virtual bool LoadImage(const char* pPath, IQmImage** ppImage) = 0;
    virtual bool LoadImage(unsigned char* pBuffer, unsigned int nLength, IQmImage** ppImage) = 0;
    virtual bool LoadImage(SQmKPImageData* pData, IQmImage** ppImage) = 0;
};

QM_API bool QmCreateImageFactory(IQmImageFactory** ppFactory);
