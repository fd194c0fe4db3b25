#pragma once

#include "IQmUnknown.h"

// Size record of a legacy image object.
struct SQmImageInfo
{
    unsigned int nWidth = 0;
    unsigned int nHeight = 0;
    unsigned int nDepth = 0; // bits per channel, as the legacy record states it
    unsigned int nPitch = 0; // bytes per row, padding included
};

// Reference-counted wrapper of one OpenCV picture: a cv::Mat or a legacy
// IplImage. Used by one thread at a time.
class QM_API IQmImage : public IQmUnknown
{
public:
    enum EQmImageCoreType : int
    {
        keImageCoreType_IplImage = 1, // the core is an IplImage*
        keImageCoreType_Mat = 2,      // the core is a cv::Mat*
    };

    virtual bool LoadImage(const char* pPath) = 0;
    virtual bool SaveImage(const char* pPath) = 0;
    // First pixel byte, or null for an empty picture.
    virtual const void* GetBuffer(unsigned int* pnSize) = 0;
    virtual bool GetImageInfo(SQmImageInfo& sInfo) = 0;
    // The core stays owned by the image and lives as long as it does.
    virtual bool GetImageCore(void** ppCore, EQmImageCoreType* peType) = 0;
};
