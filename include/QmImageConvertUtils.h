#pragma once

#include "EQmKPImageType.h"
#include "QmExport.h"
#include "SQmKPImageData.h"
#include "SQmVideoResolution.h"

class IQmSurface;
class IQmSurfacePool;

// Pixel-format conversion of surfaces, and copies between surfaces and image
// records. Results are new references for the caller; *ppOut is written only
// when a surface is handed out, so pass a cleared pointer. A result made from
// a source surface carries its time stamp and encode counter, never its frame
// id. The source is locked while it is read: do not hold its lock when calling.
class QM_API QmImageConvertUtils
{
public:
    QmImageConvertUtils() = delete;

    // Converts pSource into eTarget (RGB, BGR, a Bayer order, grey, YUV 4:2:0
    // or BGRA). A Bayer target receives the grey picture under the Bayer
    // label. A source already in the target format, and a Bayer or grey source
    // asked for a Bayer target, is handed out itself. Without a pool the
    // result is a custom surface, so a YUV 4:2:0 target needs one.
    // YUV 4:2:0 pictures need an even width and height, YUYV an even width.
    static bool ConvertImage(EQmKPImageType eTarget, IQmSurfacePool* pPool, IQmSurface* pSource, IQmSurface** ppOut);
    // Converts as above (keImageType_None keeps the source's format) and
    // places the picture at its origin on a black canvas of sResolution
    // through QmImageUtils::FillImage. Needs a pool.
    static bool ConvertImage(EQmKPImageType eTarget, IQmSurfacePool* pPool, IQmSurface* pSource,
                             const SQmVideoResolution& sResolution, IQmSurface** ppOut);
    // Converts an RGB, BGR or Bayer GR record into a new RGB, BGR, Bayer or
    // grey surface from pPool. A Bayer GR record is taken as grey for the
    // colour targets, copied for a Bayer GR target and refused for the other
    // Bayer orders and grey (it has no grey conversion of its own). Refuses a
    // record whose data does not hold its width x height pixels.
    static bool ConvertImage(EQmKPImageType eTarget, SQmKPImageData* pData, IQmSurfacePool* pPool, IQmSurface** ppOut);

    // Copies a BGR, BGRA, Bayer or grey record into a new surface of its
    // format. keErrInvalidParam_2 for missing arguments or a record whose data
    // does not hold its pixels, keErrDeviceNotSupport for other formats, the
    // pool's code when it has no surface.
    static int KpImage2Surface(const SQmKPImageData& sData, IQmSurfacePool* pPool, IQmSurface** ppOut);
    // Describes a surface as a record pointing into its memory, without a
    // copy; valid while the caller holds the surface. keErrUnknown for a null
    // surface or one that cannot be locked (sData untouched).
    static int Surface2KpImage(IQmSurface* pSurface, SQmKPImageData& sData);
};
