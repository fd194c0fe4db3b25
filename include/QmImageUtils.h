#pragma once

#include "AlgorithmParams.h"
#include "EQmImageEncodeType.h"
#include "EQmImageRotateType.h"
#include "EQmKPImageCompress.h"
#include "EQmKPImageType.h"
#include "EQmResultDataType.h"
#include "QmExport.h"
#include "SQmDepthMapImgCtlPara.h"
#include "SQmKPImageData.h"
#include "SQmKPPoint.h"
#include "SQmKPPointRecords.h"
#include "SQmKPROIRect.h"
#include "SQmVideoResolution.h"

class IQmImage;
class IQmMemBlock;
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

    // ---- Image files, encoding and the debugging window ----
    // Files are JPEG, PNG, BMP or PGM by the name's extension. None of these
    // functions leaves a surface locked; pass surfaces whose lock you do not hold.

    // Writes a record; the extension (last four characters, any case) must be
    // .jpg, .png, .bmp or .pgm. 8- and 16-bit samples; RGB records are stored
    // in the files' B, G, R order. Logs every refusal at level 1.
    // keErrInvalidFileParam, keErrUnsupportedImageCompress or keErrSaveImage.
    static int SaveImage(const char* pPath, const SQmKPImageData* pData);
    // Writes a typed record resized to *pSize. A 16-bit record needs a format
    // that holds 16 bits (.png, .pgm); others refuse it with keErrUnknown.
    static int SaveScaleImage(const char* pPath, SQmKPImageData* pData, SQmVideoResolution* pSize);
    // Writes a surface as it is, or placed at its origin on a black canvas of
    // *pCanvas when given and different. RGB surfaces are written as stored.
    // keErrInvalidParam_2, keErrUnsupportedImageCompress for a name no codec
    // writes, keErrSaveImage for a format without channels, keErrFillImage for
    // a surface outside the canvas, keErrCompressImage when writing fails.
    static int SaveImage(const char* pPath, IQmSurface* pSurface, SQmVideoResolution* pCanvas);
    // Decodes encoded bytes and writes them in the format of the path.
    // keErrInvalidFileParam, keErrUnsupportedImageCompress for a name no codec
    // writes, keErrSaveImage for bytes that do not decode or a failed write.
    static int SaveImage(const char* pPath, unsigned char* pBuffer, unsigned int nLength);
    // Reads an 8-bit grey or colour file into a new grey or BGR surface, from
    // pPool or, without one, a custom surface. keErrUnknown, keErrGetImage, or
    // keErrImageChannel for other channel counts and for 16-bit files.
    static int LoadImage(const char* pPath, IQmSurfacePool* pPool, IQmSurface** ppSurface);
    // Decodes encoded bytes into a new BGR surface at sOrigin.
    static bool CompressData2Surface(unsigned char* pBuffer, unsigned int nLength, const SQmKP2DPoint& sOrigin,
                                     IQmSurfacePool* pPool, IQmSurface** ppSurface);
    // Encodes a record of byChannels channels (16-bit when byBitDepth is 16,
    // else 8-bit) as JPEG (quality 50, 8-bit only) or uncompressed PNG into a
    // new memory block. 0 or keErrUnknown.
    static int EncodeImage(EQmKPImageCompress eCompress, SQmKPImageData* pData, IQmMemBlock** ppBlock);
    // As above for a matrix-backed image object; whether *ppBlock was set.
    static bool EncodeImage(IQmImage* pImage, EQmImageEncodeType eType, IQmMemBlock** ppBlock);
    // Shows a copy of a matrix-backed image in the window "TestImage" and
    // blocks until a key is pressed there. False when there is nothing to show
    // or no X display can be reached.
    static bool ShowImage(IQmImage* pImage);
    // Does nothing.
    static void ShowImage(const char* pTitle, const SQmKPImageData* pData);
    // ---- end of image files, encoding and the debugging window ----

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

    // ---- Depth maps: images from point arrays and TIFF depth-map files ----
    // A TIFF of the points' x, y, z as floats, one pixel per point in row
    // order (see CQmTiffImage). 0, or keErrUnknown when it cannot be written
    // or read.
    static int SaveDepthMapTiffImage(const char* pPath, unsigned int nWidth, unsigned int nHeight,
                                     EQmResultDataType eType, void* pPoints);
    static int LoadDepthMapTiffImage(const char* pPath, unsigned int& nWidth, unsigned int& nHeight,
                                     SQmKP3DPointF* pPoints, unsigned int* pnCount);

    // Images seen from above of nCount point records of the layout eType:
    // columns follow x and rows y, the smallest x and y (plus the border) on
    // column and row 0. Points whose x or y is not finite are left out. A
    // point whose z is -1000 or below, or NaN, marks a gap: it counts for the
    // x and y range but is not drawn and does not widen the data's z range.
    // keErrInvalidParam_2 for missing arguments, no points or no point with a
    // finite x and y, and for images beyond INT_MAX pixels a side or 4 GiB;
    // keErrUnsupportedPointType for a layout outside 0 to 6.

    // The depth image's size for these points and parameters (pPara's border
    // and xy step). keErrDeviceNotSupport for layout 3 with a bit depth other
    // than 8. The sizes are written only on success.
    static int GetDepthMapImageSize(EQmResultDataType eType, void* pPoints, unsigned int nCount,
                                    SQmDepthMapImgCtlPara* pPara, unsigned int& nWidth, unsigned int& nHeight);
    // Draws the depth image into pImage->pData (one byte or one 16-bit word a
    // pixel, rows without gaps; a non-zero nDataSize is checked against that)
    // and fills in the record's size and format; pData and nDataSize are left.
    // A later point on a pixel overwrites an earlier one; pixels no point
    // reached are 0. keErrDeviceNotSupport for a bit depth other than 8 or 16,
    // keErrNoMemory for a missing or short buffer, keErrInvalidParam_2 for a
    // z range that is empty or not finite; the record is then unchanged.
    static int GenerateDepthMapImage(EQmResultDataType eType, void* pPoints, unsigned int nCount,
                                     SQmDepthMapImgCtlPara* pPara, SQmKPImageData* pImage);
    // A grey surface from pPool of the points' colour (the mean of red, green
    // and blue) or grey level, fPixelRatio world units a pixel; a pixel that
    // several points reach takes the mean of its value and each new one. With
    // a ratio of 0 (below 1e-6) the ratio is set to the larger extent of x
    // and y and no surface is made. Layouts 3 to 6 only; a NaN or negative
    // ratio is keErrInvalidParam_2; the pool's code when it has no surface.
    static int GenerateGrayImage(EQmResultDataType eType, void* pPoints, unsigned int nCount, float& fPixelRatio,
                                 IQmSurfacePool* pPool, IQmSurface** ppSurface);

    // Where two profiles running in increasing y overlap once the second one
    // is moved by the 3x4 rigid transform pTransform (rows of 4 doubles). The
    // indices start at each profile's whole span; bFirstLeads tells whether
    // the first profile begins lower. -1 for a missing argument, an empty
    // profile or no overlap.
    static int GetFusionArea(double (*pTransform)[4], SQmKP3DPosition* pFirst, int nFirstCount,
                             SQmKP3DPosition* pSecond, int nSecondCount, int& nFirstBegin, int& nFirstEnd,
                             int& nSecondBegin, int& nSecondEnd, bool& bFirstLeads);
    // The disparity in pixels at a distance, from the 4x4 reprojection matrix
    // pQ (row-major); 0 for a missing matrix, a distance or Q[3][2] below
    // 1e-7, or a result beyond int.
    static int CalcDisparityFromDistance(double dDistance, double* pQ);
    // The pixels that a physical width covers: element [2][2] of the 4-column
    // row-major pMatrix times the width, over dDivisor, rounded. 0 for a
    // missing matrix, a divisor of 0 or a result beyond int.
    static int CalcPixelWidthFromPhysicalWidth(double dDivisor, double dPhysicalWidth, double* pMatrix);
    // ---- end of depth maps ----

    // ---- Enhancement in place ----
    // The operations of QmImageEnhance.h on a record's own pixels: computed
    // into new images and copied back over pData (at most nDataSize bytes).
    // False, the record unchanged, when the record cannot be wrapped (types
    // other than 1 to 7 and 9) or OpenCV fails.
    static bool ImageAWB(SQmKPImageData& sData, bool bAutomatic, float* pGains);
    // These two need 3-channel records.
    static bool SoftColorCorrection(SQmKPImageData& sData);
    static bool ImageCorrection(SQmKPImageData& sData, bool bAutomatic, float* pGains);
    // Logs "QmImageUtils::ISPBeautify start" and, on success, "... end" at level 4.
    static bool ISPBeautify(SQmKPImageData& sData, AlgorithmParams sParams);
    // ---- end of enhancement in place ----
};
