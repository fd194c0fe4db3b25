#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "IQmSurface.h"
#include "SQmKPImageData.h"

// Matrix headers over pixels in memory, rows packed, without copying. Every
// wrap is checked first: null data, a side outside 1..INT_MAX or fewer bytes
// than rows x columns x channels x sample size are refused (false, out
// untouched), so no OpenCV call ever reads or writes past a buffer.

// nDepth is CV_8U or CV_16U.
bool QmWrapPixels(unsigned char* pData, uint64_t nBytes, int64_t nWidth, int64_t nHeight, int nChannels, int nDepth,
                  cv::Mat& out);
bool QmWrapImageData(const SQmKPImageData& sData, int nChannels, int nDepth, cv::Mat& out);
// 8-bit samples, the channel count of the surface's format.
bool QmWrapLockedSurface(const IQmSurface::SQmLockSurface& sLock, cv::Mat& out);

// Wraps a record as an 8-bit matrix with the channel count of its type.
// keErrUnsupportedImageCompress for a type without one, or for a record whose
// data does not hold its size.
int _KPImage2Mat(SQmKPImageData* pData, cv::Mat& out);
