#pragma once

#include <vector>

#include "QmExport.h"
#include "SQmCalibResult.h"
#include "SQmKPImageData.h"
#include "SQmKPPosition.h"
#include "SQmPanelCalibData.h"

// Calibration steps the kit runs after a stereo eye has been calibrated.
class QM_API QmCalibrationUtils
{
public:
    QmCalibrationUtils() = delete;

    // ---- Stereo calibration check ----
    // Runs QmCalibrationChecker::CheckImages over two records, each wrapped
    // without a copy as an 8-bit matrix of its own type: 3 channels for BGR, 4
    // for BGRA, 1 for every other type (the Y plane of YUV 4:2:0). false for a
    // null record, an RGB record (the check reads B, G, R), a record whose data
    // is smaller than its size needs, or a failed check.
    static bool CheckCalibrationResult(SQmKPImageData* pLeft, SQmKPImageData* pRight, double dThreshold);

    // ---- Swing motor ----
    // SwingMotorCalibrator::CalibrateStartAngle over the points, each at the
    // angle of the same index (narrowed to float); with fewer angles than
    // points only as many points as there are angles are used.
    static SQmCalibResult CalibrateSwingMotor(const std::vector<SQmKPPosition>& vPoints,
                                              const std::vector<double>& vAngles);
    // The swing-panel package, little-endian: i32 version 1, f32 step, u32
    // count, 4 bytes left as pOut held them, then the records: (count + 1) x
    // 16 bytes, stored in nOutLen. pOut may be null to learn the length.
    // keErrInvalidParam_3 with nOutLen 0 and nothing written for a count above
    // 268435454 (the length would not fit 32 bits) or null records to copy.
    static int PackageSwingPanelCalibData(const SQmPanelCalibData* pRecords, unsigned int nCount, float fStep,
                                          unsigned char* pOut, unsigned int& nOutLen);
    // *ppRecords points into pData at offset 16, nothing is copied (so pData
    // must be aligned for the records). keErrInvalidParam_3 with no output
    // written for null pointers, fewer than 16 bytes, a version other than 0
    // or 1, or records that do not fit nSize.
    static int ParseSwingPanelCalibData(unsigned char* pData, unsigned int nSize, float& fStep,
                                        SQmPanelCalibData** ppRecords, unsigned int& nCount);
};
