// The swing-motor calibration over the kit's point records, and the
// swing-panel package.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "QmCalibrationUtils.h"
#include "QmErrorCodes.h"
#include "SwingMotorCalibrator.h"

namespace {

constexpr int32_t c_nPanelVersion = 1;
constexpr unsigned int c_nPanelHeaderSize = 16;
constexpr unsigned int c_nStepOffset = 4;
constexpr unsigned int c_nCountOffset = 8;
// (count + 1) x 16 must fit the 32-bit length.
constexpr unsigned int c_nMaxPanelCount = UINT32_MAX / sizeof(SQmPanelCalibData) - 1;
static_assert(c_nMaxPanelCount == 268435454u);

} // namespace

SQmCalibResult QmCalibrationUtils::CalibrateSwingMotor(const std::vector<SQmKPPosition>& vPoints,
                                                       const std::vector<double>& vAngles)
{
    const size_t nCount = std::min(vPoints.size(), vAngles.size());
    std::vector<RecordPoint> vRecords;
    try {
        vRecords.reserve(nCount);
        for (size_t i = 0; i < nCount; ++i) {
            const SQmKPPosition& p = vPoints[i];
            vRecords.push_back({p.nAttr1, p.nAttr2, static_cast<float>(p.x), static_cast<float>(p.y),
                                static_cast<float>(p.z), static_cast<float>(vAngles[i])});
        }
        return SwingMotorCalibrator::CalibrateStartAngle(vRecords);
    } catch (const std::bad_alloc&) {
        return SQmCalibResult{};
    }
}

int QmCalibrationUtils::PackageSwingPanelCalibData(const SQmPanelCalibData* pRecords, unsigned int nCount, float fStep,
                                                   unsigned char* pOut, unsigned int& nOutLen)
{
    if (nCount > c_nMaxPanelCount || (pOut != nullptr && pRecords == nullptr && nCount > 0)) {
        nOutLen = 0;
        return keErrInvalidParam_3;
    }
    nOutLen = (nCount + 1) * static_cast<unsigned int>(sizeof(SQmPanelCalibData));
    if (pOut == nullptr)
        return keErrSuccess;
    const uint32_t nCount32 = nCount;
    std::memcpy(pOut, &c_nPanelVersion, sizeof(c_nPanelVersion));
    std::memcpy(pOut + c_nStepOffset, &fStep, sizeof(fStep));
    std::memcpy(pOut + c_nCountOffset, &nCount32, sizeof(nCount32));
    if (nCount > 0)
        std::memcpy(pOut + c_nPanelHeaderSize, pRecords, size_t{nCount} * sizeof(SQmPanelCalibData));
    return keErrSuccess;
}

int QmCalibrationUtils::ParseSwingPanelCalibData(unsigned char* pData, unsigned int nSize, float& fStep,
                                                 SQmPanelCalibData** ppRecords, unsigned int& nCount)
{
    if (pData == nullptr || ppRecords == nullptr || nSize < c_nPanelHeaderSize)
        return keErrInvalidParam_3;
    int32_t nVersion = 0;
    uint32_t nRecords = 0;
    std::memcpy(&nVersion, pData, sizeof(nVersion));
    std::memcpy(&nRecords, pData + c_nCountOffset, sizeof(nRecords));
    if (nVersion < 0 || nVersion > c_nPanelVersion ||
        c_nPanelHeaderSize + uint64_t{nRecords} * sizeof(SQmPanelCalibData) > nSize)
        return keErrInvalidParam_3;
    std::memcpy(&fStep, pData + c_nStepOffset, sizeof(fStep));
    nCount = nRecords;
    *ppRecords = reinterpret_cast<SQmPanelCalibData*>(pData + c_nPanelHeaderSize);
    return keErrSuccess;
}
