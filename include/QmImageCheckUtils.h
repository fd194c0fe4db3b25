#pragma once

#include "QmExport.h"
#include "SQmKPImageData.h"

// Image measures over 8-bit image records. Channel means are those of
// channels 0, 1, 2 in memory order (a missing channel counts as 0, a fourth
// is ignored). A record that cannot be wrapped, or an OpenCV failure, gives
// 0 (false for the checks).
class QM_API QmImageCheckUtils
{
public:
    QmImageCheckUtils() = delete;

    // Standard deviation of the Laplacian of the grey image (1-channel data
    // is taken as grey): the sharper, the larger.
    static double BlurnessCalculate(SQmKPImageData* pData);
    // Mean of the three channel means.
    static double EVCalculate(SQmKPImageData* pData);
    // The same value as EVCalculate.
    static double AWBCalculate(SQmKPImageData* pData);
    // Whether the channel means lie closer together than nThreshold.
    static bool AWBCheck(SQmKPImageData* pData, int nThreshold);
    // Whether a's means are below b's in channel 0, above in 1 and below in 2.
    static bool CCMCheck(SQmKPImageData* pA, SQmKPImageData* pB);
    // calcImageMean of the record; false (fMean unchanged) when it cannot be
    // wrapped or OpenCV fails.
    static bool CalcImageMean(SQmKPImageData& sData, float& fMean);
};
