/*
 * Declares the surface pool, a thin layer over an element pool that turns its yes or no into an
 * error code.
 */
#pragma once

#include "IQmPool.h"
#include "IQmSurfacePool.h"

class CQmSurfacePool : public IQmSurfacePool
{
public:
    static bool CreateInstance(IQmRandomMemBlockPool* pMemPool, IQmSurfacePool** ppPool);

    int QuerySurface(IQmSurface::SQmSurfaceDesc& sDesc, IQmSurface** ppSurface) override;

private:
    CQmSurfacePool() = default;
    ~CQmSurfacePool() override;

    bool _Init(IQmRandomMemBlockPool* pMemPool);

    IQmPool<IQmSurface>* m_pIPool = nullptr;
};
