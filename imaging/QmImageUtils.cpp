/*
 * Gives the channels per pixel of a format; 0, as for YUV420 and YUYV, makes callers refuse or
 * size it separately.
 */
#include "QmImageUtils.h"

int QmImageUtils::GetChannelCount(EQmKPImageType eType)
{
    switch (eType) {
    case keImageType_RGB:
    case keImageType_BGR:
        return 3;
    case keImageType_BayerGR:
    case keImageType_BayerRG:
    case keImageType_BayerBG:
    case keImageType_BayerGB:
    case keImageType_Gray:
        return 1;
    case keImageType_BGRA:
        return 4;
    default:
        return 0;
    }
}
