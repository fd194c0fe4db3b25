#pragma once

#include "EQmResultDataType.h"
#include "IQmUnknown.h"
#include "QmExport.h"
#include "SQmLaserLineData.h"

class IQmMemBlock;
class IQmRandomMemBlockPool;
class IQmSurface;
class IQmSurfacePool;

// Pairs an image of either camera of a stereo pair with the scan lines taken
// with it: every pixel on which a point's left (or right) image position falls
// holds that point's whole record. One run: BeginMapProc, PushLineData any
// number of times, EndMapProc, then GetMapResult as often as wanted. A run's
// calls come from one thread (the map stays locked from begin to end). The
// slot order is binary interface.
class QM_API IQmLRImageAndPointCloudMapTool : public IQmUnknown
{
public:
    // Starts a run over pISurface (one reference held until the next begin)
    // for lines of eDataType, placing points by their right image position
    // when bUseRight is set. The map takes the image's size, one cell of the
    // point record's size per pixel, all zero. 0, keErrDeviceNotSupport for a
    // type outside 0 to 6, keErrParamEmpty for no image, keErrNoMemory when no
    // map block comes (no pool, or more than 4 GiB), keErrLockFailed.
    virtual int BeginMapProc(EQmResultDataType eDataType, bool bUseRight, IQmSurface* pISurface) = 0;
    // Places nCount consecutive lines; lines without points or arrays and
    // points outside the image are passed over, a later point on a pixel wins.
    // Nothing outside a run.
    virtual void PushLineData(unsigned int nCount, SQmLaserLineData* pLines) = 0;
    // Ends the run: the clip rectangle becomes the bounding box of the filled pixels.
    virtual void EndMapProc() = 0;
    // Without clipping: the image and the map themselves, one more reference
    // each. With clipping (after the end of a run): new copies of both, cut to
    // the clip rectangle with its width rounded down to a multiple of 4, the
    // image's origin at the rectangle's corner. 0; keErrUnknown without a map
    // (before a successful begin), while a run is open (clipped only) or for an
    // empty rectangle; keErrDeviceNotSupport for an image format without whole
    // bytes per pixel (YUV 4:2:0, YUYV, custom); the surface pool's code
    // (keErrGetImage without a pool); keErrLockFailed; keErrNoMemory when no
    // block comes for the map copy (*ppSurface then holds the clipped image).
    virtual int GetMapResult(IQmSurface** ppSurface, IQmMemBlock** ppMap, bool bEnableClip) = 0;
};

// A new tool that takes map blocks from pIMemPool and clipped images from
// pISurfacePool, holding a reference on each pool that is given. A pool that
// is missing fails the operation that needs it.
QM_API bool QmCreateLRImageAndPointCloudMapTool(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                                IQmLRImageAndPointCloudMapTool** ppOut);
