#pragma once

#include "QmExport.h"
#include "SQmKPImageData.h"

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
};
