/*
 * Converts either kind of image core to a cv::Mat handed out through ppMatrix. Copies go through
 * _NewMatrix, which gives up ownership only once the copy has succeeded. On failure ppMatrix is
 * left unwritten.
 */
#include "QmImageInnerUtils.h"

#include <memory>
#include <new>

#include <opencv2/core/core_c.h>
#include <opencv2/core/mat.hpp>

#include "IQmImage.h"
#include "imaging/QmOpenCVCall.h"

namespace {

// Hands the caller a new matrix holding what make() returns; nothing when an
// allocation or OpenCV fails.
template <typename TMake>
bool _NewMatrix(TMake&& make, cv::Mat** ppMatrix)
{
    std::unique_ptr<cv::Mat> pMatrix(new (std::nothrow) cv::Mat());
    if (pMatrix == nullptr || !QmOpenCVCall([&] { *pMatrix = make(); }))
        return false;
    *ppMatrix = pMatrix.release();
    return true;
}

} // namespace

bool QmImageInnerUtils::IplImage2Mat(IplImage* pImage, cv::Mat** ppMatrix)
{
    if (pImage == nullptr || ppMatrix == nullptr)
        return false;
    return _NewMatrix([&] { return cv::cvarrToMat(pImage, /*copyData=*/true, /*allowND=*/true, /*coiMode=*/0); },
                      ppMatrix);
}

bool QmImageInnerUtils::IplImage2Mat(IQmImage* pImage, cv::Mat** ppMatrix, bool bAttach)
{
    if (pImage == nullptr || ppMatrix == nullptr)
        return false;
    void* pCore = nullptr;
    IQmImage::EQmImageCoreType eType = IQmImage::keImageCoreType_Mat;
    if (!pImage->GetImageCore(&pCore, &eType) || pCore == nullptr)
        return false;
    // Even with bAttach set this yields a deep copy that the caller must delete; without it an
    // IplImage core is refused.
    if (eType == IQmImage::keImageCoreType_IplImage)
        return bAttach && IplImage2Mat(static_cast<IplImage*>(pCore), ppMatrix);
    if (eType != IQmImage::keImageCoreType_Mat)
        return false;
    cv::Mat* pOwn = static_cast<cv::Mat*>(pCore);
    // The pointer handed out is the one GetImageCore returned, not an allocation made here, so the
    // caller must not delete it as it would a copy.
    if (bAttach) {
        *ppMatrix = pOwn;
        return true;
    }
    return _NewMatrix([&] { return pOwn->clone(); }, ppMatrix);
}
