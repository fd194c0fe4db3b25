#include <algorithm>
#include <cstring>

#include "QmImageEnhance.h"
#include "QmImageUtils.h"
#include "QmLogUtils.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmPixelMatrix.h"

namespace {

// Wraps the record, computes the new image from it and copies that back over
// the record's pixels. Nothing is written unless every step succeeded; the
// copy stops at the end of the record and of the new image, whichever comes first.
template <typename TCompute>
bool _ApplyInPlace(SQmKPImageData& sData, int nNeededChannels, TCompute&& fnCompute)
{
    cv::Mat mImage;
    if (_KPImage2Mat(&sData, mImage) != 0 || (nNeededChannels != 0 && mImage.channels() != nNeededChannels))
        return false;
    cv::Mat mResult;
    if (!QmOpenCVCall([&] {
            mResult = fnCompute(mImage);
            if (!mResult.isContinuous())
                mResult = mResult.clone();
        }))
        return false;
    if (mResult.data != sData.pData) {
        const size_t nResultBytes = mResult.total() * mResult.elemSize();
        std::memcpy(sData.pData, mResult.data, std::min<size_t>(sData.nDataSize, nResultBytes));
    }
    return true;
}

constexpr int c_nAnyChannels = 0;
constexpr int c_nColourChannels = 3;

} // namespace

bool QmImageUtils::ImageAWB(SQmKPImageData& sData, bool bAutomatic, float* pGains)
{
    return _ApplyInPlace(sData, c_nAnyChannels,
                         [&](const cv::Mat& mImage) { return imageAWB(mImage, bAutomatic, pGains); });
}

bool QmImageUtils::SoftColorCorrection(SQmKPImageData& sData)
{
    return _ApplyInPlace(sData, c_nColourChannels, [](const cv::Mat& mImage) { return softColorCorrection(mImage); });
}

bool QmImageUtils::ImageCorrection(SQmKPImageData& sData, bool bAutomatic, float* pGains)
{
    return _ApplyInPlace(sData, c_nColourChannels,
                         [&](const cv::Mat& mImage) { return imageCorrection(mImage, bAutomatic, pGains); });
}

bool QmImageUtils::ISPBeautify(SQmKPImageData& sData, AlgorithmParams sParams)
{
    QmLogUtils::PrintLog(keLogLevel_Marker, "QmImageUtils::ISPBeautify start");
    if (!_ApplyInPlace(sData, c_nAnyChannels, [&](const cv::Mat& mImage) { return applyISPBeautify(mImage, sParams); }))
        return false;
    QmLogUtils::PrintLog(keLogLevel_Marker, "QmImageUtils::ISPBeautify end");
    return true;
}
