#pragma once

#include "QmExport.h"
#include "SQmKPROIRect.h"
#include "SQmVideoResolution.h"

// Detection ROIs of a stereo eye: the first ROI of a pair lies in the left
// camera image, the second in the right one. The sensor model comes from the
// device word (bits 12 and 13): both set asks for 128-row steps and 256 rows
// at least, otherwise 32-row steps and 128 rows; widths go in 32-column steps
// from 64 columns. pMinWidth, where given, replaces the smallest width.
// Q is a 4x4 reprojection matrix (16 doubles, row-major); Q[11] and Q[14] are read.
class QM_API QmDetectUtils
{
public:
    QmDetectUtils() = delete;

    // Snaps a pair in place so that both ROIs have one size, in the device's
    // steps, inside the frame rounded down to those steps; the left-image ROI
    // keeps its right edge, the right-image ROI its left edge. With bSameTop
    // both take their mean top. With bDeviceLimit 0 the frame is taken as it
    // is, the tops are shared, widths go in steps of 4 and the smallest size
    // is 16 x 16. A pair of full frames is left alone.
    static void FormatDetectROI(const SQmVideoResolution& sFrame, SQmKPROIRect& sLeft, SQmKPROIRect& sRight,
                                unsigned char bSameTop, unsigned int nDeviceWord, unsigned char bDeviceLimit,
                                unsigned int* pMinWidth);
    // Snaps one ROI in place: its size to the device's steps (steps of 1 with
    // bDeviceLimit 0; the smallest size stays), its top and right edge too,
    // inside the frame rounded down to the device's steps. The full frame is
    // left alone.
    static void FormatDetectROI(const SQmVideoResolution& sFrame, SQmKPROIRect& sRoi, unsigned int nDeviceWord,
                                unsigned char bDeviceLimit, unsigned int* pMinWidth);

    // 0 when the pair lies in the frame with equal sizes, equal tops, the
    // smallest size, and edges and sizes in the device's steps (or is a pair of
    // full frames); keErrInvalidROIRange otherwise.
    static int IsValidDetectROI(const SQmKPROIRect& sLeft, const SQmKPROIRect& sRight, const SQmVideoResolution& sFrame,
                                unsigned int nDeviceWord, unsigned int* pMinWidth);
    // As above, but with bDeviceLimit set the tops may differ, and with
    // bDeviceLimit 0 every step is 1 (the smallest size stays).
    static int IsValidDetectROIEx(const SQmKPROIRect& sLeft, const SQmKPROIRect& sRight,
                                  const SQmVideoResolution& sFrame, unsigned int nDeviceWord,
                                  unsigned char bDeviceLimit, unsigned int* pMinWidth);
    // One ROI, with the device's steps.
    static int IsValidDetectROI(const SQmKPROIRect& sRoi, const SQmVideoResolution& sFrame, unsigned int nDeviceWord,
                                unsigned int* pMinWidth);
    // One ROI; no full-frame exception. Steps of 1 with bDeviceLimit 0.
    static int IsValidDetectROIEx(const SQmKPROIRect& sRoi, const SQmVideoResolution& sFrame, unsigned int nDeviceWord,
                                  unsigned char bDeviceLimit, unsigned int* pMinWidth);

    // The distances k / disparity (k = Q[11] / Q[14]) of the pair's largest
    // and smallest disparity, each plus nOffset: dNear the smaller, not below
    // 0, dFar the larger. Nothing is written without Q.
    static void QueryDistanceFromROI(const SQmKPROIRect& sLeft, const SQmKPROIRect& sRight, double* pQ, int nOffset,
                                     double& dNear, double& dFar);
    // Sets the columns of a pair centred in the frame whose disparities run
    // from k / dist - nOffset for one distance to that of the other (rounded
    // half away from zero); tops and bottoms stay. Both ROIs stay as they are
    // when a quotient k / dist is not a finite value within int, or without Q.
    static void QueryROIFromDistance(double dDist1, double dDist2, double* pQ, int nOffset,
                                     const SQmVideoResolution& sFrame, SQmKPROIRect& sLeft, SQmKPROIRect& sRight);
};
