#pragma once

#include "EQmResultDataType.h"
#include "IQmDevice.h"
#include "IQmMemBlock.h"
#include "IQmSurface.h"
#include "IQmSurfacePool.h"
#include "IQmUnknown.h"
#include "QmExport.h"
#include "SQmKPPointRecords.h"
#include "SQmLaserLineData.h"

// Turns the scan lines of one scan into two pictures in the pixel grid of the
// device's first camera: an 8-bit image (BGR for coloured points, grey for
// grey or intensity points) and a map of 16-byte cells holding, for each pixel
// a point fell on, that point's x, y, z and the flag 0x11. Each point's left
// image position picks its pixel; a later point on a pixel replaces an
// earlier one. The begin, the lines and the end of a run are called on one
// thread; the results stay readable until the next begin. The slot order is
// binary interface.
class QM_API IQmCloudPointImageGenerator : public IQmUnknown
{
public:
    // Opens a run for layouts 3 to 6 at the device's camera resolution.
    // keErrDeviceNotSupport for another layout (nothing changes); otherwise
    // the previous image and map are given up first, and a failure leaves
    // none: the surface pool's code, keErrNoMemory or keErrLockFailed.
    virtual int BeginCloudPointProc(EQmResultDataType eDataType) = 0;
    // Adds one line; ignored outside a run or without points or positions.
    virtual void CloudPointProc(SQmLaserLineData* pLine) = 0;
    // Closes the run; with clipping on, takes the filled pixels' bounding box.
    virtual void EndCloudPointProc() = 0;
    // Takes effect at the next end, and in GetColorImage and Find3DPoint.
    virtual void EnableClip(unsigned char bEnable) = 0;
    // The image (one added reference; null before the first run), or with
    // clipping on a new copy of the bounding box: -1 when that is empty.
    virtual int GetColorImage(IQmSurface** ppSurface) = 0;
    // The whole map as a TIFF depth map; -1 when there is none or it cannot
    // be written.
    virtual int SaveDepthImage(const char* pPath) = 0;
    // The map cell of a pixel (counted from the bounding box's corner with
    // clipping on): keErrInvalidParam outside the image or box,
    // keErrInvalid3DData for a pixel no point reached (sPoint then zero).
    virtual int Find3DPoint(int nX, int nY, SQmKPPointXYZ& sPoint) = 0;
};

// A generator holding one reference on each of the pools and the device.
// False, with *ppOut null, when any of them is null.
QM_API bool QmCreateCloudPointImageGenerator(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                             IQmDevice* pIDevice, IQmCloudPointImageGenerator** ppOut);
