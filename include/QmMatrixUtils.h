#pragma once

#include "IQmMapData.h"
#include "IQmSurface.h"
#include "IQmSurfacePool.h"
#include "QmExport.h"
#include "SQmKPROIRect.h"
#include "SQmVideoResolution.h"

// Matrix helpers of the calibration code.
class QM_API QmMatrixUtils
{
public:
    QmMatrixUtils() = delete;

    // ---- Image remap through camera remap planes, and fit maps ----
    // The planes are the map's pair for bySelector (non-zero: the first
    // table's). Surfaces are read as 8-bit images of their format's channel
    // count (1, 3 or 4), rows of width x channels bytes. sRoiA is not read.
    // Neither operation touches *ppOut unless it hands out a surface.

    // A new surface from pIPool of sRoi's size and origin (sRoi.nLeft,
    // sRoi.nTop), each pixel bilinearly sampled from pSource at the position
    // the planes give at the same place of the ROI window (0 outside the
    // source). Nothing when sRoi is not inside the planes.
    static void MapImageRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& sRoiA,
                            const SQmKPROIRect& sRoi, IQmMapData* pIMap, IQmSurfacePool* pIPool, IQmSurface** ppOut);
    // The reverse: pSource, of sRoi's size, is scattered into a new surface of
    // that size, each pixel to the floor of the position the planes give (grey
    // and three-channel images only; other formats scatter nothing), and every
    // 0 left is replaced by the 5 x 5 median of its neighbourhood.
    static void ReMapImageRoi(unsigned char bySelector, IQmSurface* pSource, const SQmKPROIRect& sRoiA,
                              const SQmKPROIRect& sRoi, IQmMapData* pIMap, IQmSurfacePool* pIPool, IQmSurface** ppOut);
    // Condenses a point map into one pair of degree-7 polynomials per row.
    // pPoints holds width x height records of two 32-bit fixed-point values
    // (x, y, 10 fraction bits; all bits set: missing), column after column; it
    // is left rewritten in row order. pOut receives per row the 8 float
    // coefficients of x and then of y over the column index (c0 + c1 j + ...).
    // Missing values are left out of a row's fit, unless fewer than 8 remain:
    // the row is then fitted over every column with -1 for the missing ones.
    // False, writing nothing to pOut, unless nSize is width x height x 8,
    // nOutSize is height x 64 and the map has at least 8 columns.
    static bool CreateFitMapData(unsigned char* pPoints, unsigned int nSize, const SQmVideoResolution& sResolution,
                                 unsigned char* pOut, unsigned int nOutSize);
};
