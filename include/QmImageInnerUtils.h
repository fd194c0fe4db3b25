#pragma once

#include <opencv2/core/types_c.h>

#include "QmExport.h"

namespace cv {
class Mat;
}
class IQmImage;

// cv::Mat access to image objects, for code that works with OpenCV directly.
class QM_API QmImageInnerUtils
{
public:
    QmImageInnerUtils() = delete;

    // *ppMatrix receives a new matrix with a copy of the pixels; the caller deletes it.
    static bool IplImage2Mat(IplImage* pImage, cv::Mat** ppMatrix);
    // Matrix-backed image: bAttach true lends the image's own matrix (valid
    // while the image lives, not to be deleted); false gives a new deep copy.
    // Legacy image: bAttach true gives a new copy; false is refused.
    // Every new matrix is the caller's to delete.
    static bool IplImage2Mat(IQmImage* pImage, cv::Mat** ppMatrix, bool bAttach);
};
