#pragma once

// The library's main road for one recorded scan, as an application walks it:
// a random-size block pool, a synthetic scan written to a kit binary
// laser-line file, the file read back line by line into the depth-map tile
// generator, and every finished tile saved as a 16-bit PNG with an 8-bit
// preview. Shared by the example program and its test; it uses only the
// library's exported interface.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CQmBinaryLaserFile.h"
#include "IQmMemBlock.h"
#include "IQmPointCloudDepthAftertProcess.h"
#include "QmErrorCodes.h"
#include "QmImageUtils.h"
#include "QmSafeRelease.h"
#include "SQmKPPointRecords.h"

namespace QmMainRoad {

struct SScan
{
    unsigned int nLines = 2000;
    unsigned int nPoints = 2048;
    // Millimetres between the points of a line and between lines: a power of
    // two, so that every point falls on its own pixel exactly.
    float fStep = 0.125f;
    unsigned int nTileWidth = 512; // columns (lines) per tile
};

// The z range that the 16-bit depth levels span: level 0 at c_fZMax, 65535 at c_fZMin.
constexpr float c_fZMin = 260.0f;
constexpr float c_fZMax = 320.0f;
constexpr float c_fPlaneZ = 300.0f;

struct SSummary
{
    unsigned int nLinesWritten = 0;
    unsigned int nLinesRead = 0;
    unsigned int nTiles = 0;
    double dWriteSeconds = 0.0;
    double dRoadSeconds = 0.0; // reading, tiling and saving
    std::vector<std::string> vFiles;
};

// Called after every line read with the lines read and the tiles saved so far.
using FProgress = std::function<void(unsigned int nLinesRead, unsigned int nTiles)>;

// Distance from the sensor of the scene at (u, v), both in [0, 1) across the
// scan: a plane at 300 mm with a box, a dome and a lying cylinder rising
// toward the sensor. In relative coordinates, so a scan of any size shows them all.
inline float SceneZ(float u, float v)
{
    // Box: 20 mm high.
    if (u >= 0.08f && u < 0.28f && v >= 0.12f && v < 0.35f)
        return c_fPlaneZ - 20.0f;
    // Cylinder along the run, radius 0.07 of the width: up to 18 mm.
    const float fCylinder = std::fabs(v - 0.25f);
    if (u >= 0.40f && u < 0.92f && fCylinder < 0.07f)
        return c_fPlaneZ - 18.0f * std::sqrt(1.0f - (fCylinder / 0.07f) * (fCylinder / 0.07f));
    // Dome: a flattened sphere cap up to 30 mm.
    const float fDu = u - 0.55f;
    const float fDv = v - 0.68f;
    const float fRadius2 = (fDu * fDu + fDv * fDv) / (0.2f * 0.2f);
    if (fRadius2 < 1.0f)
        return c_fPlaneZ - 30.0f * std::sqrt(1.0f - fRadius2);
    return c_fPlaneZ;
}

// Point i of line k lies at the centre of its pixel.
inline SQmKP3DPointF ScenePoint(const SScan& sScan, unsigned int nLine, unsigned int nPoint)
{
    const float x = (static_cast<float>(nLine) + 0.5f) * sScan.fStep;
    const float y = (static_cast<float>(nPoint) + 0.5f) * sScan.fStep;
    return SQmKP3DPointF{x, y,
                         SceneZ(static_cast<float>(nLine) / sScan.nLines, static_cast<float>(nPoint) / sScan.nPoints)};
}

// The depth level the generator gives a point at z (the same single-precision
// steps, rounded half away from zero, limited to the 16-bit range).
inline unsigned short DepthLevel(float z)
{
    const float fLevel = (c_fZMax - z) / (c_fZMax - c_fZMin) * 65535.0f;
    const float fRounded = fLevel > 0.0f ? fLevel + 0.5f : fLevel - 0.5f;
    if (fRounded >= 65535.0f)
        return 65535;
    return fRounded < 0.0f ? 0 : static_cast<unsigned short>(fRounded);
}

inline double SecondsSince(std::chrono::steady_clock::time_point tStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

// Writes the synthetic scan as layout-1 float points. 0 or the file's code.
inline int WriteScan(const std::string& strPath, const SScan& sScan, SSummary& sSummary)
{
    const auto tStart = std::chrono::steady_clock::now();
    IQmLaserFile* pFile = nullptr;
    if (!CQmBinaryLaserFile::CreateInstance(&pFile))
        return keErrUnknown;
    int nResult = pFile->Attach(strPath.c_str(), keResultDataType_3DPointF, keFileAttach_Write);
    std::vector<SQmKP3DPointF> vPoints(sScan.nPoints);
    for (unsigned int nLine = 0; nResult == keErrSuccess && nLine < sScan.nLines; ++nLine) {
        for (unsigned int nPoint = 0; nPoint < sScan.nPoints; ++nPoint)
            vPoints[nPoint] = ScenePoint(sScan, nLine, nPoint);
        SQmLaserLineData sLine{};
        sLine.p3DPoint = reinterpret_cast<unsigned char*>(vPoints.data());
        sLine.nPointCount = static_cast<int>(sScan.nPoints);
        sLine.nTimeStamp = nLine * 1000ull; // one line per millisecond
        nResult = pFile->WriteLaserLine(sLine);
        if (nResult == keErrSuccess)
            ++sSummary.nLinesWritten;
    }
    pFile->Detach();
    QmSafeRelease(&pFile);
    sSummary.dWriteSeconds = SecondsSince(tStart);
    return nResult;
}

// Saves each tile it is handed: the 16-bit depth tile, and a preview of its
// upper eight bits.
class CTileSaver : public IQmPointCloudDepthAPCallBack
{
public:
    CTileSaver(const std::string& strFolder, SSummary& sSummary) : m_strFolder(strFolder), m_sSummary(sSummary) {}

    void OnDepthImage(SQmKPImageData* pImage, SQmPointCloudGrid* /*pGrid*/) override
    {
        const unsigned int nTile = m_sSummary.nTiles++;
        char szName[64];
        std::snprintf(szName, sizeof(szName), "tile-%03u-depth16.png", nTile);
        _Save(szName, *pImage);

        const size_t nPixels = static_cast<size_t>(pImage->nWidth) * pImage->nHeight;
        m_vPreview.resize(nPixels);
        for (size_t i = 0; i < nPixels; ++i) {
            unsigned short nLevel = 0;
            std::memcpy(&nLevel, pImage->pData + 2 * i, sizeof(nLevel));
            m_vPreview[i] = static_cast<unsigned char>(nLevel >> 8);
        }
        SQmKPImageData sPreview = *pImage;
        sPreview.pData = m_vPreview.data();
        sPreview.nDataSize = static_cast<unsigned int>(nPixels);
        sPreview.eImageType = keImageType_Gray;
        sPreview.byBitDepth = 8;
        std::snprintf(szName, sizeof(szName), "tile-%03u-preview.png", nTile);
        _Save(szName, sPreview);
    }

    // The first failure of a save, 0 when every save succeeded.
    int Result() const { return m_nResult; }

private:
    void _Save(const char* pName, const SQmKPImageData& sImage)
    {
        const std::string strPath = m_strFolder + "/" + pName;
        const int nResult = QmImageUtils::SaveImage(strPath.c_str(), &sImage);
        if (nResult == keErrSuccess)
            m_sSummary.vFiles.push_back(strPath);
        else if (m_nResult == keErrSuccess)
            m_nResult = nResult;
    }

    std::string m_strFolder;
    SSummary& m_sSummary;
    std::vector<unsigned char> m_vPreview;
    int m_nResult = keErrSuccess;
};

// Reads the scan back line by line into the tile generator, saving tiles
// into strFolder. 0 or the first failure.
inline int RunRoad(const std::string& strScan, const std::string& strFolder, const SScan& sScan, SSummary& sSummary,
                   const FProgress& fnProgress = nullptr)
{
    const auto tStart = std::chrono::steady_clock::now();
    IQmRandomMemBlockPool* pPool = nullptr;
    IQmPointCloudDepthAftertProcess* pTiles = nullptr;
    IQmLaserFile* pFile = nullptr;
    if (!QmCreateRandomMemPool(5.0, &pPool) || !QmCreatePointCloudDepthAP(pPool, &pTiles) ||
        !CQmBinaryLaserFile::CreateInstance(&pFile)) {
        QmSafeRelease(&pTiles);
        QmSafeRelease(&pPool);
        return keErrUnknown;
    }

    // The plane's profile across the scan is the base line: it fixes the rows.
    std::vector<SQmKP3DPosition> vBaseLine(sScan.nPoints + 1);
    for (unsigned int i = 0; i <= sScan.nPoints; ++i)
        vBaseLine[i] = SQmKP3DPosition{static_cast<int>(i), {0.0, i * static_cast<double>(sScan.fStep), c_fPlaneZ}};
    SQmDepthMapImgCtlPara sPara;
    sPara.nMode = keDepthZMode_Fixed; // the z range below
    sPara.nBitDepth = 16;
    sPara.fZStep = 0.001f;
    sPara.fXYStep = sScan.fStep;
    sPara.fZMin = c_fZMin;
    sPara.fZMax = c_fZMax;

    CTileSaver saver(strFolder, sSummary);
    pTiles->SetCB(&saver);
    int nResult = pTiles->SetBaseLine(vBaseLine.data(), static_cast<unsigned int>(vBaseLine.size()));
    if (nResult == keErrSuccess)
        nResult = pTiles->SetDepthCtrlParam(sPara);
    if (nResult == keErrSuccess)
        nResult = pTiles->SetImageWidth(sScan.nTileWidth);
    if (nResult == keErrSuccess)
        nResult = pFile->Attach(strScan.c_str(), keResultDataType_3DPointF, keFileAttach_Read);
    if (nResult == keErrSuccess)
        nResult =
            pTiles->BeginCloudPointProc(kePointAfterProcType_Depth, keResultDataType_3DPointF, keObjRunDirect_Plus);
    if (nResult == keErrSuccess) {
        int nValid = 0;
        while (SQmLaserLineData* pLine = pFile->ReadLaserLine(nValid)) {
            pTiles->CloudPointProc(pLine);
            ++sSummary.nLinesRead;
            if (fnProgress)
                fnProgress(sSummary.nLinesRead, sSummary.nTiles);
            nValid = 0;
        }
        pTiles->EndCloudPointProc();
        nResult = saver.Result();
    }
    pFile->Detach();
    QmSafeRelease(&pFile);
    QmSafeRelease(&pTiles);
    pPool->FreeUnuseMemory();
    QmSafeRelease(&pPool);
    sSummary.dRoadSeconds = SecondsSince(tStart);
    return nResult;
}

} // namespace QmMainRoad
