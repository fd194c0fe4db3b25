#pragma once

#include <vector>

#include "IQmCloudPointImageGenerator.h"
#include "SQmKPROIRect.h"
#include "SQmKPRange.h"

class CQmTiffImage;

// The cloud-point image generator. A run keeps its image surface and map block
// locked from the begin to the end and works through the pointers of those
// locks; the results read the same pointers afterwards (block memory never
// moves). One thread at a time.
class QM_API CQmCloudPointImageGenerator : public IQmCloudPointImageGenerator
{
public:
    static bool CreateInstance(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool, IQmDevice* pIDevice,
                               IQmCloudPointImageGenerator** ppOut);
    ~CQmCloudPointImageGenerator() override;

    int BeginCloudPointProc(EQmResultDataType eDataType) override;
    void CloudPointProc(SQmLaserLineData* pLine) override;
    void EndCloudPointProc() override;
    void EnableClip(unsigned char bEnable) override;
    int GetColorImage(IQmSurface** ppSurface) override;
    int SaveDepthImage(const char* pPath) override;
    int Find3DPoint(int nX, int nY, SQmKPPointXYZ& sPoint) override;

private:
    CQmCloudPointImageGenerator() = default;
    bool _Init(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool, IQmDevice* pIDevice);

    // Unlocks the image and the map of an open run.
    void _CloseRun();
    // Gives up the image and the map and forgets their memory.
    void _DropRun();
    template <typename TTraits>
    void _AddPoints(const SQmLaserLineData& sLine);
    // The clip rectangle held to the current image.
    SQmKPROIRect _ClipRect() const;
    int _Width() const { return m_sSurfaceLock.nFrameWidth; }
    int _Height() const { return m_sSurfaceLock.nFrameHeight; }

    IQmRandomMemBlockPool* m_pIMemPool = nullptr;
    IQmSurfacePool* m_pISurfacePool = nullptr;
    IQmDevice* m_pIDevice = nullptr;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    IQmMemBlock::SQmLockMemory m_sMapLock;
    IQmSurface::SQmLockSurface m_sSurfaceLock;
    IQmSurface* m_pISurface = nullptr;
    IQmMemBlock* m_pIMapBlock = nullptr;
    unsigned char m_bRunning = 0;
    unsigned char m_bEnableClip = 0;
    SQmKPROIRect m_sClipImage;
    std::vector<SQmKPRange> m_vRowRange; // per image row: smallest and largest filled column
    std::vector<SQmKPRange> m_vColRange; // per image column: smallest and largest filled row
    CQmTiffImage* m_pTiffImage = nullptr;
};
