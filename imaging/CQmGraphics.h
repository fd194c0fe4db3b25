#pragma once

#include "IQmGraphics.h"

namespace cv {
class Mat;
}

// Draws with OpenCV on the core of the image it holds (one reference).
class CQmGraphics : public IQmGraphics
{
public:
    static bool CreateInstance(IQmImage* pImage, IQmGraphics** ppGraphics);

    void DrawLine(unsigned int nColor, const SQmKP2DPoint& sFrom, const SQmKP2DPoint& sTo,
                  unsigned int nThickness) override;
    void DrawRect(unsigned int nColor, const SQmKPRect& sRect, unsigned int nThickness) override;
    void DrawCircle(unsigned int nColor, const SQmKP2DPoint& sCentre, int nRadius, unsigned int nThickness) override;
    void DrawEllipse(unsigned int nColor, const SQmKP2DPoint& sCentre, unsigned int nAxisX, unsigned int nAxisY,
                     double dAngle, unsigned int nThickness) override;
    void DrawPolygon(unsigned int nColor, const SQmKP2DPoint* pPoints, int nCount, unsigned int nThickness) override;
    void DrawText(const char* pText, const SQmKP2DPoint& sOrigin, int nScale, unsigned int nColor) override;
    bool QueryImage(IQmImage** ppImage) override;

private:
    explicit CQmGraphics(IQmImage* pImage);
    ~CQmGraphics() override;

    // The image's core when it is of that kind, else null.
    void* _QueryCore(IQmImage::EQmImageCoreType eType);
    // Runs draw(matrix) when the colour is visible and the image has a matrix
    // core. OpenCV refusing the arguments (a negative radius, a thickness it
    // cannot draw) leaves the image unchanged.
    template <typename TDraw>
    void _DrawOnMat(unsigned int nColor, TDraw&& draw);

    IQmImage* m_pIImage;
};
