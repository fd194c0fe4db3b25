#pragma once

#include "QmExport.h"
#include "SQmKPImageData.h"
#include "SQmPointCloudGrid.h"

// Implemented by clients to receive finished depth tiles. Both records belong
// to the generator and are valid only during the call: a tile handed over in
// the middle of a run is cleared as soon as the call returns.
// Client code may throw: the library catches at the call, logs at level 1
// and goes on as if it had returned; a tile whose call throws counts as
// handed over, and the run goes on.
class QM_API IQmPointCloudDepthAPCallBack
{
public:
    virtual void OnDepthImage(SQmKPImageData* pImage, SQmPointCloudGrid* pGrid) = 0;
};
