#pragma once

#include "EQmImageRotateType.h"
#include "EQmKPImageType.h"
#include "QmExport.h"
#include "SQmKPROIRect.h"
#include "SQmVideoResolution.h"

class IQmSurface;
class IQmSurfacePool;

// Image helpers shared by the imaging, processing and calibration code.
class QM_API QmImageUtils
{
  public:
    QmImageUtils() = delete;

    // Channels per pixel: 3 for RGB and BGR, 1 for the Bayer orders and grey,
    // 4 for BGRA, 0 for every other format (YUV 4:2:0, YUYV and custom too).
    static int GetChannelCount(EQmKPImageType eType);

    // ---- Surface geometry: canvas, scale, clip, rotation ----
    // Each makes a new surface of the source's format from pPool (or hands out
    // the source itself with one added reference where nothing changes) with
    // the source's time stamp and encode counter. Formats without a channel
    // count (YUV 4:2:0, YUYV, custom) give keErrDeviceNotSupport; missing
    // arguments, and a source whose memory does not hold its pixels,
    // keErrInvalidParam_2; the pool's code passes through; keErrUnknown when
    // OpenCV fails. Pass sources whose lock you do not hold.

    // Places the source at its origin on a black canvas (BGRA: opaque black)
    // of sCanvas at origin {0, 0}. keErrFillImage when it does not fit.
    static int FillImage(IQmSurface* pSource, IQmSurfacePool* pPool, const SQmVideoResolution& sCanvas,
                         IQmSurface** ppOut);
    // Divides size and origin by the factors (halves away from zero), limits
    // the size to sLimit (compared signed) and resizes the whole picture into
    // it (bilinear); factors within 1e-6 of 1 hand out the source itself.
    // Factors must be finite and above 0 (keErrInvalidParam_2); a new size
    // below 1 or a size or origin beyond int is keErrFillImage.
    static int ScaleImage(IQmSurface* pSource, IQmSurfacePool* pPool, float fScaleX, float fScaleY,
                          const SQmVideoResolution& sLimit, IQmSurface** ppOut);
    // Copies sRoi, given in the source's own pixels, into a new surface at
    // origin (nLeft, nTop); the source itself for its whole picture.
    // keErrFillImage for a rectangle that is empty or reaches outside.
    static int ClipImage(IQmSurface* pSource, IQmSurfacePool* pPool, const SQmKPROIRect& sRoi, IQmSurface** ppOut);
    // Turns the picture. Origins: a transpose swaps x and y; a horizontal
    // mirror keeps it. The full frame is not known here, so the turns by 90
    // degrees take it as the smallest frame from (0, 0) that holds the
    // picture: counter-clockwise gives (y, 0), clockwise (0, x), and a picture
    // at the frame's origin stays there.
    static int RotateImage(IQmSurface* pSource, EQmImageRotateType eKind, IQmSurfacePool* pPool, IQmSurface** ppOut);
    // ---- end of surface geometry ----
};
