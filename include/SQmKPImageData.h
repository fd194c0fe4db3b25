#pragma once

#include "EQmKPImageType.h"

// A picture in memory. It never owns its pixels: whoever fills it says who
// owns them and how long they live. Rows follow one another without a gap.
struct SQmKPImageData
{
    unsigned char* pData = nullptr;
    unsigned int nDataSize = 0; // bytes at pData
    int nOriX = 0;              // top-left pixel inside the full camera frame
    int nOriY = 0;
    unsigned int nWidth = 0;
    unsigned int nHeight = 0;
    EQmKPImageType eImageType = keImageType_None;
    unsigned char byBitDepth = 0; // bits per channel, 8 or 16
    unsigned char byChannels = 0; // channels per pixel
};
