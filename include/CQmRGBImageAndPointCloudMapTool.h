/*
 * Wraps a map object that pairs an image with scan-line points; callers get an instance from
 * CreateInstance, since construction and destruction are private.
 */
#pragma once

#include <memory>

#include "IQmRGBImageAndPointCloudMapTool.h"

class CQmImagePointCloudMap;

class QM_API CQmRGBImageAndPointCloudMapTool : public IQmRGBImageAndPointCloudMapTool
{
public:
    // Always succeeds but for want of memory; the pools may be null.
    static bool CreateInstance(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                               IQmRGBImageAndPointCloudMapTool** ppOut);

    int BeginMapProc(EQmResultDataType eDataType, IQmSurface* pISurface) override;
    void PushLineData(unsigned int nCount, SQmLaserLineData* pLines) override;
    void EndMapProc() override;
    int GetMapResult(IQmSurface** ppSurface, IQmMemBlock** ppMap, bool bEnableClip) override;

private:
    CQmRGBImageAndPointCloudMapTool();
    // Must be defined where CQmImagePointCloudMap is complete, because unique_ptr cannot delete a
    // forward-declared type.
    ~CQmRGBImageAndPointCloudMapTool() override;
    bool _Init(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool);

    // Sole owner of the map, which is freed with the tool.
    std::unique_ptr<CQmImagePointCloudMap> m_pMap;
};
