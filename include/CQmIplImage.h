#pragma once

#include <opencv2/core/types_c.h>

#include "IQmImage.h"

// Image object over a legacy IplImage that it owns. Loaded pictures keep the
// legacy layout: rows padded to 4 bytes.
class QM_API CQmIplImage : public IQmImage
{
public:
    // Reads the file in colour (B, G, R, 8-bit). False when nothing was read.
    static bool CreateInstance(const char* pPath, IQmImage** ppImage);
    // bClone false: the image takes ownership of pImage (on success only);
    // bClone true: it holds a copy and the caller keeps its image.
    static bool CreateInstance(IplImage* pImage, bool bClone, IQmImage** ppImage);

    // On failure the held picture stays.
    bool LoadImage(const char* pPath) override;
    bool SaveImage(const char* pPath) override;
    // *pnSize receives the picture's size in bytes, row padding included.
    const void* GetBuffer(unsigned int* pnSize) override;
    // nPitch is the real row step.
    bool GetImageInfo(SQmImageInfo& sInfo) override;
    bool GetImageCore(void** ppCore, EQmImageCoreType* peType) override;

private:
    CQmIplImage() = default;
    ~CQmIplImage() override;

    bool _Init(IplImage* pImage, bool bClone);
    // Releases the held picture and holds pImage instead.
    void _Reset(IplImage* pImage);

    IplImage* m_pImage = nullptr;
};
