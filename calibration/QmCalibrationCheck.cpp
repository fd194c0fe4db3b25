// The stereo calibration check over image records.

#include "QmCalibrationChecker.h"
#include "QmCalibrationUtils.h"
#include "imaging/QmOpenCVCall.h"
#include "imaging/QmPixelMatrix.h"

namespace {

// The channels the check reads a record with; 0 for a type it refuses.
int _CheckChannels(EQmKPImageType eType)
{
    // RGB is refused, and each type not named here is read as a single grey channel.
    switch (eType) {
    case keImageType_RGB:
        return 0;
    case keImageType_BGR:
        return 3;
    case keImageType_BGRA:
        return 4;
    default:
        return 1;
    }
}

bool _WrapRecord(const SQmKPImageData& sData, cv::Mat& mOut)
{
    const int nChannels = _CheckChannels(sData.eImageType);
    // The channel test comes first, so a refused type is never wrapped.
    return nChannels != 0 && QmWrapImageData(sData, nChannels, CV_8U, mOut);
}

} // namespace

bool QmCalibrationUtils::CheckCalibrationResult(SQmKPImageData* pLeft, SQmKPImageData* pRight, double dThreshold)
{
    if (pLeft == nullptr || pRight == nullptr)
        return false;
    // This stays false unless CheckImages runs and reports a match; a record that cannot be
    // wrapped leaves the lambda early and so counts as a failed check.
    bool bMatch = false;
    QmOpenCVCall([&] {
        cv::Mat mLeft, mRight;
        if (!_WrapRecord(*pLeft, mLeft) || !_WrapRecord(*pRight, mRight))
            return;
        QmCalibrationChecker checker;
        bMatch = checker.CheckImages(mLeft, mRight, dThreshold);
    });
    return bMatch;
}
