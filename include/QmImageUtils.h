#pragma once

#include "EQmKPImageType.h"
#include "QmExport.h"

// Image helpers shared by the imaging, processing and calibration code.
class QM_API QmImageUtils
{
public:
    QmImageUtils() = delete;

    // Channels per pixel: 3 for RGB and BGR, 1 for the Bayer orders and grey,
    // 4 for BGRA, 0 for every other format (YUV 4:2:0, YUYV and custom too).
    static int GetChannelCount(EQmKPImageType eType);
};
