#pragma once

#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "kernel/QmUniqueRef.h"

// A surface of sDesc from the pool, which writes the pitch it chose back into
// sDesc: the pool's code when it refuses, and keErrGetImage when it answers
// success without handing a surface out.
inline int QmQuerySurface(IQmSurfacePool& sPool, IQmSurface::SQmSurfaceDesc& sDesc, QmUniqueRef<IQmSurface>& pSurface)
{
    const int nResult = sPool.QuerySurface(sDesc, pSurface.Put());
    if (nResult != keErrSuccess)
        return nResult;
    return pSurface ? keErrSuccess : keErrGetImage;
}
