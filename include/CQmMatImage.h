#pragma once

#include <memory>

#include "IQmImage.h"
#include "SQmKPImageData.h"

namespace cv {
class Mat;
}
class IQmSurface;

// Image object over a cv::Mat that it owns. The matrix may be a header over
// pixels that belong to a surface or a record (see the factories).
class QM_API CQmMatImage : public IQmImage
{
public:
    // Reads the file in colour (B, G, R, 8-bit). False when nothing was read.
    static bool CreateInstance(const char* pPath, IQmImage** ppImage);
    // bClone false: the image takes ownership of pMatrix (on success only);
    // bClone true: it holds a deep copy and the caller keeps its matrix.
    static bool CreateInstance(cv::Mat* pMatrix, bool bClone, IQmImage** ppImage);
    // Decodes the encoded bytes in colour. False when they do not decode.
    static bool CreateInstance(unsigned char* pBuffer, unsigned int nLength, IQmImage** ppImage);
    // A header over the surface's pixels, no copy and no reference: the caller
    // keeps the surface alive and its pixels unchanged while the image is used.
    // False for a format without whole-byte channels or a surface whose data is
    // smaller than its size needs.
    static bool CreateInstance(IQmSurface* pSurface, IQmImage** ppImage);
    // A header over the record's 8-bit pixels, no copy; they must outlive the
    // image. False for types without a channel count and for records whose data
    // is null or smaller than width x height x channels.
    static bool CreateInstance(SQmKPImageData* pData, IQmImage** ppImage);

    // Replaces the picture by the file's, read in colour.
    bool LoadImage(const char* pPath) override;
    // The codec follows the path's extension.
    bool SaveImage(const char* pPath) override;
    // *pnSize receives the pixel count (rows x columns), not bytes.
    const void* GetBuffer(unsigned int* pnSize) override;
    // Not kept for matrices: false, sInfo unchanged.
    bool GetImageInfo(SQmImageInfo& sInfo) override;
    bool GetImageCore(void** ppCore, EQmImageCoreType* peType) override;

private:
    CQmMatImage();
    ~CQmMatImage() override;

    bool _Init(cv::Mat* pMatrix, bool bClone);
    bool _Init(unsigned char* pBuffer, unsigned int nLength);
    bool _Init(IQmSurface* pSurface);
    bool _Init(SQmKPImageData* pData);

    std::unique_ptr<cv::Mat> m_pMatrix;
};
