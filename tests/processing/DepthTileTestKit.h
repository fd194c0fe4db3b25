#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "IQmPointCloudDepthAftertProcess.h"
#include "PatternMemPool.h"
#include "QmSafeRelease.h"
#include "RecordingDepthCallBack.h"

// A generator over a pattern pool with a recording callback, and short ways
// to give it a base line, parameters and lines.
class DepthTileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPool = new PatternMemPool();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(QmCreatePointCloudDepthAP(m_pPool, &m_pGen));
        m_pGen->SetCB(&m_sCallBack);
    }

    void TearDown() override
    {
        // The generator goes first so that its blocks are back before the count, and the pool must
        // outlive both.
        QmSafeRelease(&m_pGen);
        EXPECT_EQ(m_pPool->LiveBlocks(), 0);
        QmSafeRelease(&m_pPool);
    }

    // Base line at x 0 from y 0 to y nRows * fStep (nRows + 1 points), all at z.
    void SetFlatBaseLine(int nRows, float fStep, double dZ)
    {
        std::vector<SQmKP3DPosition> vBase;
        for (int i = 0; i <= nRows; ++i)
            vBase.push_back(SQmKP3DPosition{i, {0.0, i * static_cast<double>(fStep), dZ}});
        ASSERT_EQ(m_pGen->SetBaseLine(vBase.data(), static_cast<unsigned int>(vBase.size())), 0);
    }

    static SQmDepthMapImgCtlPara Para(int nBitDepth, float fXYStep, float fZMin, float fZMax, unsigned int nBorder = 0)
    {
        SQmDepthMapImgCtlPara sPara;
        sPara.nMode = keDepthZMode_Fixed;
        sPara.nBorder = nBorder;
        sPara.nBitDepth = nBitDepth;
        sPara.fZStep = 0.01f;
        sPara.fXYStep = fXYStep;
        sPara.fZMin = fZMin;
        sPara.fZMax = fZMax;
        return sPara;
    }

    // nRows data rows of step fStep, fixed z range [fZMin, fZMax].
    void Configure(int nRows, float fStep, int nBitDepth, float fZMin, float fZMax, unsigned int nBorder = 0)
    {
        // The flat base line lies at fZMax, so heights below it and below the top of the range are
        // the same.
        SetFlatBaseLine(nRows, fStep, fZMax);
        ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(nBitDepth, fStep, fZMin, fZMax, nBorder)), 0);
    }

    // Takes a copy, which lives until CloudPointProc returns. TPoint must match the layout given
    // to Begin, because only an address and a count are passed.
    template <typename TPoint>
    void Line(std::vector<TPoint> vPoints)
    {
        SQmLaserLineData sLine{};
        sLine.p3DPoint = reinterpret_cast<unsigned char*>(vPoints.data());
        sLine.nPointCount = static_cast<int>(vPoints.size());
        m_pGen->CloudPointProc(&sLine);
    }

    int Begin(EQmPointAfterProcType eProc, EQmResultDataType eType, EQmObjRunDirect eDir = keObjRunDirect_Plus)
    {
        return m_pGen->BeginCloudPointProc(eProc, eType, eDir);
    }

    const std::vector<SRecordedTile>& Tiles() const { return m_sCallBack.m_vTiles; }

    PatternMemPool* m_pPool = nullptr;
    IQmPointCloudDepthAftertProcess* m_pGen = nullptr;
    // The generator holds its address; as a member it outlives the release in TearDown.
    RecordingDepthCallBack m_sCallBack;
};

inline SQmKP3DPointF PtF(float x, float y, float z)
{
    return SQmKP3DPointF{x, y, z};
}

// z is fixed at 1, so points differ in position, colour and intensity only.
inline SQmKPPointXYZI Intensity(float x, float y, float fIntensity, unsigned int nRGBA = 0)
{
    SQmKPPointXYZI sPoint{};
    sPoint.x = x;
    sPoint.y = y;
    sPoint.z = 1.0f;
    sPoint.nRGBA = nRGBA;
    sPoint.fIntensity = fIntensity;
    return sPoint;
}
