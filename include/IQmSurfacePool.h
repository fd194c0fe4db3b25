#pragma once

#include "IQmSurface.h"

class IQmRandomMemBlockPool;

// Hands out surfaces of any size and format (1 to 9) and takes them back when
// their last user releases them. May be used from several threads at once.
// Release every surface before the last reference to the pool goes; a surface
// still held then is detached and freed by its own last release.
class QM_API IQmSurfacePool : public IQmUnknown
{
public:
    // 0, or keErrGetImage. Writes the row pitch of the format into sDesc.
    virtual int QuerySurface(IQmSurface::SQmSurfaceDesc& sDesc, IQmSurface** ppSurface) = 0;
};

// Refuses a null memory pool.
QM_API bool QmCreateSurfacePool(IQmRandomMemBlockPool* pMemPool, IQmSurfacePool** ppPool);
