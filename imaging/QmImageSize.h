#pragma once

#include <cstdint>

#include "EQmKPImageType.h"
#include "SQmKPImageData.h"

// Byte sizes of pictures, computed in 64 bits so that no product wraps. Every
// imaging step that sizes or checks a buffer asks these.

// Bytes per row of a surface of the format: 3w for RGB and BGR, 4w for BGRA,
// 3w/2 for YUV 4:2:0, w for the Bayer orders and grey. 0 for every other
// format and for widths below 1.
int64_t QmSurfacePitch(EQmKPImageType eFormat, int64_t nWidth);

// Bytes that a picture of the format and size occupies (YUV 4:2:0 as I420,
// YUYV at 2 bytes per pixel). 0 when a width or height is below 1 or when the
// format alone does not tell the size (none, custom, undefined values).
// Sizes beyond 64 bits saturate to UINT64_MAX.
uint64_t QmImageByteSize(EQmKPImageType eFormat, int64_t nWidth, int64_t nHeight);

// As above, and for custom images the size given by the record's channel
// count and bit depth (0 when either is 0).
uint64_t QmImageByteSize(const SQmKPImageData& sData);
