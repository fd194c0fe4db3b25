#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "EQmKPImageType.h"
#include "IQmSurface.h"
#include "SQmKPImageData.h"

// Matrices over pictures of every format the conversions read or write: the
// formats with a channel count as 8-bit matrices of that many channels, YUV
// 4:2:0 as one plane of height x 3/2 rows, YUYV as two channels per pixel.

// Whether a picture of the format and size has such a matrix: a side outside
// 1..INT_MAX has none, nor a YUV 4:2:0 picture with an odd side or a YUYV
// picture of odd width (pixel pairs share their chroma samples there, and
// OpenCV refuses to split a pair).
bool QmHasPictureMatrix(EQmKPImageType eFormat, int64_t nWidth, int64_t nHeight);

// A header over the pixels, no copy (QmWrapPixels checks the memory); false
// and mOut untouched when the picture has no matrix or the memory does not
// hold it.
bool QmWrapPicture(const IQmSurface::SQmLockSurface& sLock, cv::Mat& mOut);
bool QmWrapPicture(const SQmKPImageData& sData, cv::Mat& mOut);

// Whether m still is the header QmWrapPicture made over the locked pixels.
// OpenCV silently reallocates a destination of another size or type, and
// what it wrote then never reaches the surface.
bool QmStillWraps(const IQmSurface::SQmLockSurface& sLock, const cv::Mat& m);
