#pragma once

#include "IQmImage.h"
#include "SQmKPPoint.h"
#include "SQmKPRect.h"

// Draws on an image object. Colours are 0xAARRGGBB words: an alpha byte of 0
// draws nothing, any other alpha draws the opaque colour. A thickness of
// 0xFFFFFFFF fills the shape. Shapes are drawn on matrix-backed images only;
// lines also on legacy images (1 pixel wide there).
class QM_API IQmGraphics : public IQmUnknown
{
public:
    virtual void DrawLine(unsigned int nColor, const SQmKP2DPoint& sFrom, const SQmKP2DPoint& sTo,
                          unsigned int nThickness) = 0;
    virtual void DrawRect(unsigned int nColor, const SQmKPRect& sRect, unsigned int nThickness) = 0;
    virtual void DrawCircle(unsigned int nColor, const SQmKP2DPoint& sCentre, int nRadius, unsigned int nThickness) = 0;
    virtual void DrawEllipse(unsigned int nColor, const SQmKP2DPoint& sCentre, unsigned int nAxisX, unsigned int nAxisY,
                             double dAngle, unsigned int nThickness) = 0;
    virtual void DrawPolygon(unsigned int nColor, const SQmKP2DPoint* pPoints, int nCount, unsigned int nThickness) = 0;
    // sOrigin is the bottom-left corner of the text.
    virtual void DrawText(const char* pText, const SQmKP2DPoint& sOrigin, int nScale, unsigned int nColor) = 0;
    virtual bool QueryImage(IQmImage** ppImage) = 0;
};

// The drawing object holds one reference to pImage.
QM_API bool QmCreateGraphics(IQmImage* pImage, IQmGraphics** ppGraphics);
