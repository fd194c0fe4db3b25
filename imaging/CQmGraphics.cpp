/*
 * Draws shapes and text on an image that the object keeps alive with one reference. Each drawing
 * call asks the image for its core again instead of caching it. DrawLine serves both kinds of
 * core; the other shapes go through _DrawOnMat and do nothing on an image without a matrix core.
 * The drawing methods answer nothing, so a caller is not told when a call left the picture as it
 * was.
 */
#include "imaging/CQmGraphics.h"

#include <new>
#include <vector>

#include <opencv2/core/types_c.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include "imaging/QmOpenCVCall.h"
#include "kernel/QmHandOut.h"

namespace {

constexpr int c_nLineType = cv::LINE_8;
// No fractional bits: coordinates and radii are whole pixels.
constexpr int c_nShift = 0;

// 0xAARRGGBB: alpha only switches drawing on or off.
bool _IsVisible(unsigned int nColor)
{
    // No blending takes place: 0x01FF0000 paints the same solid red as 0xFFFF0000, while
    // 0x00FF0000 paints nothing.
    return (nColor >> 24) != 0;
}

// OpenCV keeps colour pixels in B, G, R order.
cv::Scalar _ToScalar(unsigned int nColor)
{
    // 0xFF112233 becomes (0x33, 0x22, 0x11, 0): blue comes first, and the alpha byte is not passed
    // on.
    return cv::Scalar(nColor & 0xFF, (nColor >> 8) & 0xFF, (nColor >> 16) & 0xFF, 0);
}

// 0xFFFFFFFF becomes -1, OpenCV's "fill the shape".
int _ToThickness(unsigned int nThickness)
{
    return static_cast<int>(nThickness);
}

cv::Point _ToPoint(const SQmKP2DPoint& sPoint)
{
    return cv::Point(sPoint.x, sPoint.y);
}

} // namespace

CQmGraphics::CQmGraphics(IQmImage* pImage) : m_pIImage(pImage)
{
    // Paired with the Release in the destructor. CreateInstance has refused a null image before
    // this runs.
    m_pIImage->AddRef();
}

CQmGraphics::~CQmGraphics()
{
    m_pIImage->Release();
}

bool CQmGraphics::CreateInstance(IQmImage* pImage, IQmGraphics** ppGraphics)
{
    if (pImage == nullptr || ppGraphics == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmGraphics(pImage), ppGraphics, keFailedOut_Clear);
}

bool QmCreateGraphics(IQmImage* pImage, IQmGraphics** ppGraphics)
{
    return CQmGraphics::CreateInstance(pImage, ppGraphics);
}

void* CQmGraphics::_QueryCore(IQmImage::EQmImageCoreType eType)
{
    void* pCore = nullptr;
    IQmImage::EQmImageCoreType eHeld = IQmImage::keImageCoreType_Mat;
    // The kind has to match before a caller casts, because the void pointer says nothing of its
    // type. The core is borrowed from the image and must not be freed.
    return m_pIImage->GetImageCore(&pCore, &eHeld) && eHeld == eType ? pCore : nullptr;
}

template <typename TDraw>
void CQmGraphics::_DrawOnMat(unsigned int nColor, TDraw&& draw)
{
    // Tested first, so an invisible colour costs no query of the image.
    if (!_IsVisible(nColor))
        return;
    if (auto* pMatrix = static_cast<cv::Mat*>(_QueryCore(IQmImage::keImageCoreType_Mat)))
        QmOpenCVCall([&] { draw(*pMatrix); });
}

void CQmGraphics::DrawLine(unsigned int nColor, const SQmKP2DPoint& sFrom, const SQmKP2DPoint& sTo,
                           unsigned int nThickness)
{
    // The colour is tested here as well because the legacy branch does not pass through
    // _DrawOnMat. Equal end points draw nothing, where OpenCV would set one pixel.
    if (!_IsVisible(nColor) || (sFrom.x == sTo.x && sFrom.y == sTo.y))
        return;
    const cv::Scalar sColour = _ToScalar(nColor);
    if (auto* pLegacy = static_cast<IplImage*>(_QueryCore(IQmImage::keImageCoreType_IplImage))) {
        // The legacy path draws 1 pixel wide whatever was asked.
        QmOpenCVCall([&] {
            cvLine(pLegacy, cvPoint(sFrom.x, sFrom.y), cvPoint(sTo.x, sTo.y),
                   cvScalar(sColour[0], sColour[1], sColour[2], 0), 1, c_nLineType, c_nShift);
        });
        return;
    }
    _DrawOnMat(nColor, [&](cv::Mat& mImage) {
        cv::line(mImage, _ToPoint(sFrom), _ToPoint(sTo), sColour, _ToThickness(nThickness), c_nLineType, c_nShift);
    });
}

void CQmGraphics::DrawRect(unsigned int nColor, const SQmKPRect& sRect, unsigned int nThickness)
{
    // An inverted rectangle draws nothing, as OpenCV draws no rectangle of a
    // negative size. The corners are compared rather than subtracted, and
    // the rectangle is passed by its corners (OpenCV's own reading of the
    // rectangle with shift 0), so that no size beyond int is ever formed.
    if (sRect.nRight <= sRect.nLeft || sRect.nBottom <= sRect.nTop)
        return;
    // Right and bottom lie outside the rectangle while OpenCV's corners lie on it, hence the - 1:
    // left 10 and right 20 cover columns 10 to 19. The test above also keeps the subtraction from
    // wrapping.
    _DrawOnMat(nColor, [&](cv::Mat& mImage) {
        cv::rectangle(mImage, cv::Point(sRect.nLeft, sRect.nTop), cv::Point(sRect.nRight - 1, sRect.nBottom - 1),
                      _ToScalar(nColor), _ToThickness(nThickness), c_nLineType, c_nShift);
    });
}

void CQmGraphics::DrawCircle(unsigned int nColor, const SQmKP2DPoint& sCentre, int nRadius, unsigned int nThickness)
{
    _DrawOnMat(nColor, [&](cv::Mat& mImage) {
        cv::circle(mImage, _ToPoint(sCentre), nRadius, _ToScalar(nColor), _ToThickness(nThickness), c_nLineType,
                   c_nShift);
    });
}

void CQmGraphics::DrawEllipse(unsigned int nColor, const SQmKP2DPoint& sCentre, unsigned int nAxisX,
                              unsigned int nAxisY, double dAngle, unsigned int nThickness)
{
    _DrawOnMat(nColor, [&](cv::Mat& mImage) {
        // OpenCV takes half axes: 40 and 20 at angle 0 give an ellipse about 80 wide and 40 high.
        // The angle is in degrees, and the arc from 0 to 360 is the whole outline.
        const cv::Size sAxes(static_cast<int>(nAxisX), static_cast<int>(nAxisY));
        cv::ellipse(mImage, _ToPoint(sCentre), sAxes, dAngle, 0, 360, _ToScalar(nColor), _ToThickness(nThickness),
                    c_nLineType, c_nShift);
    });
}

void CQmGraphics::DrawPolygon(unsigned int nColor, const SQmKP2DPoint* pPoints, int nCount, unsigned int nThickness)
{
    if (pPoints == nullptr || nCount <= 0)
        return;
    _DrawOnMat(nColor, [&](cv::Mat& mImage) {
        // Built inside the callback, so no point is copied when the colour is invisible or there
        // is no matrix core.
        std::vector<cv::Point> vContour;
        vContour.reserve(static_cast<size_t>(nCount));
        for (int i = 0; i < nCount; ++i)
            vContour.push_back(_ToPoint(pPoints[i]));
        const int nThick = _ToThickness(nThickness);
        // cv::polylines refuses a negative thickness, so the "fill" value needs fillPoly. An
        // outline is closed from the last point to the first: three points give three edges.
        if (nThick == cv::FILLED)
            cv::fillPoly(mImage, std::vector<std::vector<cv::Point>>{vContour}, _ToScalar(nColor), c_nLineType,
                         c_nShift, cv::Point(0, 0));
        else
            cv::polylines(mImage, std::vector<std::vector<cv::Point>>{vContour}, /*isClosed=*/true, _ToScalar(nColor),
                          nThick, c_nLineType, c_nShift);
    });
}

void CQmGraphics::DrawText(const char* pText, const SQmKP2DPoint& sOrigin, int nScale, unsigned int nColor)
{
    if (pText == nullptr)
        return;
    _DrawOnMat(nColor, [&](cv::Mat& mImage) {
        // The origin is the bottom-left corner of the text, so the letters stand above sOrigin.y.
        // nScale multiplies the font's base size, and the strokes stay 1 pixel wide.
        cv::putText(mImage, pText, _ToPoint(sOrigin), cv::FONT_HERSHEY_COMPLEX_SMALL, static_cast<double>(nScale),
                    _ToScalar(nColor), 1, c_nLineType, /*bottomLeftOrigin=*/false);
    });
}

bool CQmGraphics::QueryImage(IQmImage** ppImage)
{
    if (ppImage == nullptr)
        return false;
    // The caller gets a reference of its own and has to release it; the image may thus outlive
    // this object.
    m_pIImage->AddRef();
    *ppImage = m_pIImage;
    return true;
}
