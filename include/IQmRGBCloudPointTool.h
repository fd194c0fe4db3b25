#pragma once

#include "EQmResultDataType.h"
#include "IQmDevice.h"
#include "IQmMemBlock.h"
#include "IQmUnknown.h"
#include "SQmKPPoint.h"
#include "SQmLaserLineData.h"
#include "SQmVideoResolution.h"

// Links the pixels of a device's colour camera with 3D points: a run of
// coloured scan lines (layouts 3 and 6, whose first image position is the
// colour pixel) builds a map of the point behind every pixel they reached,
// and the device projects points into the colour image. One thread at a
// time; a run's begin, lines and end come from one thread, since the map
// block stays locked between them. The slot order is binary interface.
class QM_API IQmRGBCloudPointTool : public IQmUnknown
{
public:
    // 0; keErrDeviceNotSupport for another layout; keErrNoMemory when no map
    // block is to be had; keErrLockFailed. A failed begin leaves no map.
    virtual int BeginCloudPointProc(EQmResultDataType eType) = 0;
    virtual void EndCloudPointProc() = 0;
    // Each point's x, y, z go to the cell of its colour pixel; later points
    // win, points outside the image are skipped. Ignored outside a run.
    virtual void CloudPointProc(SQmLaserLineData* pLine) = 0;
    // The point behind a pixel (zeros where none fell); keErrInvalidParam
    // outside the image or while there is no map.
    virtual int Find3DPoint(SQmKP2DPoint sPixel, SQmKP3DPoint& sPoint) = 0;
    // The device's projection of a point into the colour image: its answer,
    // or keErrDeviceNotSupport without a laser robot eye device.
    virtual int Find2DPoint(SQmKP3DPoint sPoint, SQmKP2DPoint& sPixel) = 0;
};

// Holds a reference on the device and the pool where they are non-null.
// False only for a null out pointer.
QM_API bool QmCreateRGBCloudPointTool(IQmDevice* pIDevice, IQmRandomMemBlockPool* pIMemPool,
                                      SQmVideoResolution sRgbResolution, IQmRGBCloudPointTool** ppOut);
