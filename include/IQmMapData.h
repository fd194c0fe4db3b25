#pragma once

#include "IQmUnknown.h"
#include "SQmKPPoint.h"
#include "SQmKPROIRect.h"
#include "SQmVideoResolution.h"

// A camera remap: two pairs of float planes (the first table's x and y, the
// second table's x and y), all of the map resolution, and the source image's
// resolution they refer to. Nothing in it changes after its creation, so its
// planes are read without locking. The slot order is binary interface.
class QM_API IQmMapData : public IQmUnknown
{
public:
    // One plane: element (x, y) at pData[y * nWidth + x]. A NaN element, or
    // one equal to -1.0, has no value.
    struct SQmMapData
    {
        float* pData = nullptr;
        int nWidth = 0;
        int nHeight = 0;
    };

    // A non-zero byFirst gives the first table's planes, zero the second's.
    virtual void QueryMapData(unsigned char byFirst, SQmMapData& sXMap, SQmMapData& sYMap) = 0;
    // The source position the planes give for a map pixel, clamped into the
    // planes; (0, 0) for a pixel outside them.
    virtual SQmKP2DPoint QueryOriPoint(unsigned char byFirst, const SQmKP2DPoint& sPoint) = 0;
    // The source rectangle that a map rectangle's border covers, clamped to
    // the source frame; the rectangle is clipped to the planes first.
    virtual SQmKPROIRect QueryOriRect(unsigned char byFirst, const SQmKPROIRect& sRect) = 0;
    virtual void QueryMapResolution(SQmVideoResolution& sResolution) = 0;
};
