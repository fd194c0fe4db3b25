#pragma once

#include "QmExport.h"
#include "SQmKPImageData.h"
#include "SQmPointCloudGrid.h"

// Implemented by clients to receive finished depth tiles. Both records belong
// to the generator and are valid only during the call: a tile handed over in
// the middle of a run is cleared as soon as the call returns.
class QM_API IQmPointCloudDepthAPCallBack
{
public:
    virtual void OnDepthImage(SQmKPImageData* pImage, SQmPointCloudGrid* pGrid) = 0;
};
