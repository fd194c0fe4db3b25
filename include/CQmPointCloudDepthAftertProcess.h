#pragma once

#include <cstddef>
#include <vector>

#include "IQmPointCloudDepthAftertProcess.h"
#include "QmExport.h"
#include "SQmDepthTile.h"

// The depth-map tile generator. Configuration (control record, base line, base-
// line mode, smallest width) may change at any time; a run works on the copy
// taken at BeginCloudPointProc, so what a run laid out always matches what it
// indexes. One thread at a time.
class QM_API CQmPointCloudDepthAftertProcess : public IQmPointCloudDepthAftertProcess
{
public:
    static bool CreateInstance(IQmRandomMemBlockPool* pIMemPool, IQmPointCloudDepthAftertProcess** ppOut);
    ~CQmPointCloudDepthAftertProcess() override;

    void SetCB(IQmPointCloudDepthAPCallBack* pCallBack) override;
    IQmPointCloudDepthAPCallBack* GetCB() override;
    int AttachDevice(IQmDevice* pIDevice) override;
    int AttachDetectTool(IQmDetectLaser* pIDetectTool) override;
    void DetachDevice() override;
    int QueryDevice(IQmDevice** ppIDevice) override;
    int QueryDetectTool(IQmDetectLaser** ppIDetectTool) override;
    int SetDepthCtrlParam(const SQmDepthMapImgCtlPara& sPara) override;
    void GetDepthCtrlParam(SQmDepthMapImgCtlPara& sPara) override;
    int SetImageWidth(unsigned int nWidth) override;
    int SetBaseLine(SQmKP3DPosition* pPositions, unsigned int nCount) override;
    int GetImageHeight() override;
    void EnableBaseLineMode(unsigned char bEnable) override;
    unsigned char IsEnableBaseLineMode() override;
    int BeginCloudPointProc(EQmPointAfterProcType eProcType, EQmResultDataType eDataType,
                            EQmObjRunDirect eRunDirect) override;
    void CloudPointProc(SQmLaserLineData* pLine) override;
    void EndCloudPointProc() override;
    double QueryAutoYScale() override;

private:
    // The configuration a run works with, copied at BeginCloudPointProc.
    struct SQmRunPara
    {
        float fBaseLineYMin;
        float fXYStep;
        float fZMax; // reference depth outside base-line mode
        float fZSpan;
        int nMaxValue;
        int nDepthRows;
        unsigned int nBorder;
        int nBitDepth;
        int nImageWidth;
        bool bBaseLineMode;
    };

    CQmPointCloudDepthAftertProcess();
    bool _Init(IQmRandomMemBlockPool* pIMemPool);

    void _UpdateAfterProcParam();
    static bool _IsValidDepthParam(const SQmDepthMapImgCtlPara& sPara);
    bool _CanBeginProcess(EQmPointAfterProcType eProcType) const;
    int _BuildBaseLineDepth();

    // Lays out the tile pair for a first line whose finite points span
    // [dMinX, dMaxX]; false drops the line.
    bool _LayoutTiles(double dMinX, double dMaxX, int nStride);

    // The placing templates take the layout's compile-time facts (SQmPointTraits).
    template <typename TTraits>
    void _CloudPointProcForPlusDirect(const unsigned char* pBytes, int nCount);
    void _CloudPointProcForXYZI(const unsigned char* pBytes, int nCount);
    template <typename TTraits, typename TValue>
    void _PlaceLine(const unsigned char* pBytes, int nCount, const TValue& fnValue);
    // Places the points into the laid-out pair; false when no pixel was written.
    template <typename TPixel, bool c_bPlus, typename TTraits, typename TValue>
    bool _PlacePoints(const unsigned char* pBytes, int nCount, const TValue& fnValue, int& nSmallest);
    void _EndLine(bool bPlaced, int nSmallest);

    void _HandOver(SQmDepthTile& sTile);
    void _HandOverWrittenTiles();
    void _ClearTile(SQmDepthTile& sTile);

    EQmObjRunDirect m_eRunDirect = keObjRunDirect_Plus;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    float m_fBaseLineYMin = 0.0f;
    float m_fBaseLineYMax = 0.0f;
    float m_fZMin = 0.0f;
    float m_fZMax = 0.0f;
    int m_nImageWidth = 10;
    int m_nTileWidth = 0;
    int m_nDepthRows = 0;
    int m_nTileSize = 0;
    float m_fStartX = 0.0f;
    int m_nBlockSize = 0;
    int m_nColumnOffset = 0;
    float m_fZSpan = 0.0f;
    bool m_bFirstLine = true;
    int m_nMaxValue = 0;
    SQmDepthTile m_sTile[2] = {};
    unsigned char* m_pBaseLineDepthBuf = nullptr;
    unsigned int m_nBaseLineDepthBufSize = 0;
    double* m_pBaseLineDepth = nullptr;
    IQmRandomMemBlockPool* m_pIMemPool = nullptr;
    IQmMemBlock* m_pIImageBlock = nullptr;
    IQmMemBlock* m_pIGridBlock[2] = {};
    IQmPointCloudDepthAPCallBack* m_pCallBack = nullptr;
    unsigned char m_bBaseLineMode = 0;
    std::vector<SQmKP3DPosition> m_vBaseLine;
    bool m_bRunning = false;
    SQmDepthMapImgCtlPara m_sDepthCtrlPara;
    EQmPointAfterProcType m_eProcType = kePointAfterProcType_None;
    IQmDevice* m_pIDevice = nullptr;
    IQmDetectLaser* m_pIDetectTool = nullptr;

    SQmRunPara m_sRun = {};
    size_t m_nGridSize = 0;     // bytes of one tile's grid in the laid-out pair
    bool m_bInCallBack = false; // calls made from inside OnDepthImage are ignored
};
