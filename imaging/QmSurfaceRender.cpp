/*
 * Prepares a result picture by describing it, obtaining its surface and copying its tags, or hands
 * back the source when no new picture is needed.
 */
#include "imaging/QmSurfaceRender.h"

IQmSurface::SQmSurfaceDesc QmResultDesc(EQmKPImageType eFormat, int nWidth, int nHeight, SQmKP2DPoint sOrigin)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = nWidth;
    sDesc.nFrameHeight = nHeight;
    sDesc.eSurfaceFormat = eFormat;
    sDesc.sOriPos = sOrigin;
    return sDesc;
}

int QmQueryResultSurface(IQmSurfacePool* pPool, IQmSurface::SQmSurfaceDesc& sDesc, QmUniqueRef<IQmSurface>& pOut)
{
    if (pPool != nullptr)
        return pPool->QuerySurface(sDesc, pOut.Put());
    return QmCreateCustomSurface(sDesc, pOut.Put()) ? keErrSuccess : keErrGetImage;
}

void QmHandOutSource(IQmSurface* pSource, IQmSurface** ppOut)
{
    // The caller gets its own reference, so it can release the result the same way whether that is
    // the source or a new surface.
    pSource->AddRef();
    *ppOut = pSource;
}

void QmCopyPictureTags(IQmSurface* pSource, IQmSurface* pTarget)
{
    pTarget->SetTimeStamp(pSource->QueryTimeStamp());
    pTarget->SetEncodeCounter(pSource->QueryEncodeCounter());
}
