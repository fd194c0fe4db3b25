#pragma once

#include "EQmResultDataType.h"
#include "IQmUnknown.h"
#include "QmExport.h"
#include "SQmLaserLineData.h"

class IQmMemBlock;
class IQmRandomMemBlockPool;
class IQmSurface;
class IQmSurfacePool;

// The map tool of the colour camera: as IQmLRImageAndPointCloudMapTool, with
// every point placed by its first (left) image position. The slot order is
// binary interface.
class QM_API IQmRGBImageAndPointCloudMapTool : public IQmUnknown
{
public:
    virtual int BeginMapProc(EQmResultDataType eDataType, IQmSurface* pISurface) = 0;
    virtual void PushLineData(unsigned int nCount, SQmLaserLineData* pLines) = 0;
    virtual void EndMapProc() = 0;
    virtual int GetMapResult(IQmSurface** ppSurface, IQmMemBlock** ppMap, bool bEnableClip) = 0;
};

QM_API bool QmCreateRGBImageAndPointCloudMapTool(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                                 IQmRGBImageAndPointCloudMapTool** ppOut);
