/*
 * Creates images from a path, from bytes in memory or from a pixel description; each is a
 * CQmMatImage, so its core is a matrix and not a legacy image.
 */
#include "imaging/CQmImageFactory.h"

#include <new>

#include "CQmMatImage.h"
#include "kernel/QmHandOut.h"

bool CQmImageFactory::CreateInstance(IQmImageFactory** ppFactory)
{
    if (ppFactory == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmImageFactory(), ppFactory, keFailedOut_Clear);
}

bool CQmImageFactory::LoadImage(const char* pPath, IQmImage** ppImage)
{
    return CQmMatImage::CreateInstance(pPath, ppImage);
}

bool CQmImageFactory::LoadImage(unsigned char* pBuffer, unsigned int nLength, IQmImage** ppImage)
{
    // The bytes are an encoded picture such as a file's content, not raw pixels.
    return CQmMatImage::CreateInstance(pBuffer, nLength, ppImage);
}

bool CQmImageFactory::LoadImage(SQmKPImageData* pData, IQmImage** ppImage)
{
    return CQmMatImage::CreateInstance(pData, ppImage);
}

bool QmCreateImageFactory(IQmImageFactory** ppFactory)
{
    return CQmImageFactory::CreateInstance(ppFactory);
}
