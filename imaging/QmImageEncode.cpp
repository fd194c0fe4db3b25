// Encoding of records and image objects into JPEG or PNG memory blocks.

#include <climits>
#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "IQmImage.h"
#include "IQmMemBlock.h"
#include "QmErrorCodes.h"
#include "QmImageUtils.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmPixelMatrix.h"

namespace {

// kind 1 JPEG at quality 50, which holds 8-bit samples only; kind 2 PNG
// without compression, 8 or 16 bits. A picture the format cannot hold is
// refused instead of being cut to 8 bits.
bool _Encode(const cv::Mat& mPicture, int nKind, std::vector<unsigned char>& vBytes)
{
    const int nDepth = mPicture.depth();
    if (nKind == keImageCompress_JPEG && nDepth == CV_8U)
        return QmOpenCVCall([&] {
                   cv::imencode(".jpg", mPicture, vBytes, {cv::IMWRITE_JPEG_QUALITY, 50});
               }) &&
               !vBytes.empty();
    if (nKind == keImageCompress_PNG && (nDepth == CV_8U || nDepth == CV_16U))
        return QmOpenCVCall([&] {
                   cv::imencode(".png", mPicture, vBytes, {cv::IMWRITE_PNG_COMPRESSION, 0});
               }) &&
               !vBytes.empty();
    return false;
}

bool _ToNewBlock(const std::vector<unsigned char>& vBytes, IQmMemBlock** ppBlock)
{
    if (vBytes.size() > UINT_MAX)
        return false;
    const unsigned int nSize = static_cast<unsigned int>(vBytes.size());
    IQmMemBlock* pBlock = nullptr;
    if (!QmCreateCustomMemBlock(nSize, &pBlock))
        return false;
    IQmMemBlock::SQmLockMemory sLock;
    if (!pBlock->LockMemory(sLock)) {
        pBlock->Release();
        return false;
    }
    const bool bFits = sLock.pData != nullptr && sLock.nDataSize >= nSize;
    if (bFits)
        std::memcpy(sLock.pData, vBytes.data(), nSize);
    pBlock->UnLockMemory();
    if (!bFits) {
        pBlock->Release();
        return false;
    }
    *ppBlock = pBlock;
    return true;
}

} // namespace

int QmImageUtils::EncodeImage(EQmKPImageCompress eCompress, SQmKPImageData* pData, IQmMemBlock** ppBlock)
{
    if (pData == nullptr || ppBlock == nullptr)
        return keErrUnknown;
    // The type is not consulted: the record says its channels, and its depth
    // when it is 16-bit (records that leave it unset are 8-bit).
    cv::Mat mPixels;
    std::vector<unsigned char> vBytes;
    if (!QmWrapImageData(*pData, pData->byChannels, pData->byBitDepth == 16 ? CV_16U : CV_8U, mPixels) ||
        !_Encode(mPixels, eCompress, vBytes) || !_ToNewBlock(vBytes, ppBlock))
        return keErrUnknown;
    return keErrSuccess;
}

bool QmImageUtils::EncodeImage(IQmImage* pImage, EQmImageEncodeType eType, IQmMemBlock** ppBlock)
{
    if (ppBlock == nullptr || pImage == nullptr)
        return false;
    void* pCore = nullptr;
    IQmImage::EQmImageCoreType eCore = IQmImage::keImageCoreType_IplImage;
    if (!pImage->GetImageCore(&pCore, &eCore) || pCore == nullptr || eCore != IQmImage::keImageCoreType_Mat)
        return false;
    const cv::Mat& mPicture = *static_cast<const cv::Mat*>(pCore);
    std::vector<unsigned char> vBytes;
    // Both enumerations give JPEG and PNG the same numbers.
    return !mPicture.empty() && _Encode(mPicture, eType, vBytes) && _ToNewBlock(vBytes, ppBlock);
}
