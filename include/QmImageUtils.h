#pragma once

#include "EQmImageEncodeType.h"
#include "EQmKPImageCompress.h"
#include "EQmKPImageType.h"
#include "QmExport.h"
#include "SQmKPImageData.h"
#include "SQmKPPoint.h"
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
};
