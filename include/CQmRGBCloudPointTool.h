#pragma once

#include "IQmRGBCloudPointTool.h"

// The RGB cloud-point tool: a map of w x h cells of SQmKP3DPoint in one
// pooled block, locked from a successful begin to the end and read through
// the pointer kept after the unlock (block memory never moves).
class QM_API CQmRGBCloudPointTool : public IQmRGBCloudPointTool
{
public:
    static bool CreateInstance(IQmDevice* pIDevice, IQmRandomMemBlockPool* pIMemPool,
                               const SQmVideoResolution& sRgbResolution, IQmRGBCloudPointTool** ppOut);
    ~CQmRGBCloudPointTool() override;

    int BeginCloudPointProc(EQmResultDataType eType) override;
    void EndCloudPointProc() override;
    void CloudPointProc(SQmLaserLineData* pLine) override;
    int Find3DPoint(SQmKP2DPoint sPixel, SQmKP3DPoint& sPoint) override;
    int Find2DPoint(SQmKP3DPoint sPoint, SQmKP2DPoint& sPixel) override;

private:
    CQmRGBCloudPointTool() = default;
    bool _Init(IQmDevice* pIDevice, IQmRandomMemBlockPool* pIMemPool, const SQmVideoResolution& sRgbResolution);
    // Ends an open run and gives up the map.
    void _ReleaseMap();
    bool _IsInside(const SQmKP2DPoint& sPixel) const;

    IQmDevice* m_pIDevice = nullptr;
    IQmRandomMemBlockPool* m_pIMemPool = nullptr;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    unsigned char m_bRunning = 0;
    IQmMemBlock::SQmLockMemory m_sMapLock; // the data pointer stays in use after the unlock
    IQmMemBlock* m_pIMapBlock = nullptr;
    SQmVideoResolution m_sResolution;
};
