// The debugging window.

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include <opencv2/core/mat.hpp>
#include <opencv2/highgui.hpp>

#include "QmImageInnerUtils.h"
#include "QmImageUtils.h"
#include "imaging/QmOpenCVCall.h"

namespace {

const char* const c_szWindowName = "TestImage";

// OpenCV's window toolkit aborts the whole process when it cannot reach its
// display, so the X server is asked first. libX11 is already in the process
// (OpenCV's window code links it); looking it up at run time keeps the library
// from depending on it.
bool _IsDisplayReachable()
{
    const char* pDisplay = std::getenv("DISPLAY");
    if (pDisplay == nullptr || *pDisplay == '\0')
        return false;
    void* hX11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (hX11 == nullptr)
        return false;
    using FOpenDisplay = void* (*)(const char*);
    using FCloseDisplay = int (*)(void*);
    const auto pfnOpen = reinterpret_cast<FOpenDisplay>(dlsym(hX11, "XOpenDisplay"));
    const auto pfnClose = reinterpret_cast<FCloseDisplay>(dlsym(hX11, "XCloseDisplay"));
    bool bReachable = false;
    if (pfnOpen != nullptr && pfnClose != nullptr) {
        if (void* pConnection = pfnOpen(nullptr)) {
            pfnClose(pConnection);
            bReachable = true;
        }
    }
    dlclose(hX11);
    return bReachable;
}

} // namespace

bool QmImageUtils::ShowImage(IQmImage* pImage)
{
    cv::Mat* pCopy = nullptr;
    if (!QmImageInnerUtils::IplImage2Mat(pImage, &pCopy, false))
        return false;
    const std::unique_ptr<cv::Mat> pPicture(pCopy);
    if (pPicture->empty() || !_IsDisplayReachable())
        return false;
    return QmOpenCVCall([&] {
        cv::namedWindow(c_szWindowName, cv::WINDOW_AUTOSIZE);
        cv::imshow(c_szWindowName, *pPicture);
        cv::waitKey(0);
    });
}

void QmImageUtils::ShowImage(const char*, const SQmKPImageData*) {}
