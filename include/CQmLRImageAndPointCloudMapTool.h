/*
 * Declares a map tool, created through a static factory because its constructor is private, that
 * owns one object of a type left incomplete here.
 */
#pragma once

#include <memory>

#include "IQmLRImageAndPointCloudMapTool.h"

class CQmImagePointCloudMap;

class QM_API CQmLRImageAndPointCloudMapTool : public IQmLRImageAndPointCloudMapTool
{
public:
    // Always succeeds but for want of memory; the pools may be null.
    static bool CreateInstance(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                               IQmLRImageAndPointCloudMapTool** ppOut);

    int BeginMapProc(EQmResultDataType eDataType, bool bUseRight, IQmSurface* pISurface) override;
    void PushLineData(unsigned int nCount, SQmLaserLineData* pLines) override;
    void EndMapProc() override;
    int GetMapResult(IQmSurface** ppSurface, IQmMemBlock** ppMap, bool bEnableClip) override;

private:
    // Constructor and destructor need their bodies where CQmImagePointCloudMap is complete, since
    // both may destroy m_pMap; inline bodies here would not compile.
    CQmLRImageAndPointCloudMapTool();
    ~CQmLRImageAndPointCloudMapTool() override;
    bool _Init(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool);

    std::unique_ptr<CQmImagePointCloudMap> m_pMap;
};
