#pragma once

#include <vector>

#include "EQmResultDataType.h"
#include "IQmMemBlock.h"
#include "IQmSurface.h"
#include "IQmSurfacePool.h"
#include "SQmKPROIRect.h"
#include "SQmKPRange.h"
#include "SQmLaserLineData.h"
#include "kernel/QmUniqueRef.h"

// The work of both image and point-cloud map tools: a map of point records
// the size of a caller's image, filled from scan lines, and its results whole
// or clipped. The tools differ only in which image position places a point
// and in the class name that starts their log texts. One thread at a time.
class CQmImagePointCloudMap
{
public:
    // szClassName must outlive the object. Takes a reference on each pool given.
    CQmImagePointCloudMap(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool, const char* szClassName);
    ~CQmImagePointCloudMap();
    CQmImagePointCloudMap(const CQmImagePointCloudMap&) = delete;
    CQmImagePointCloudMap& operator=(const CQmImagePointCloudMap&) = delete;

    int BeginMapProc(EQmResultDataType eDataType, bool bUseRight, IQmSurface* pISurface);
    void PushLineData(unsigned int nCount, const SQmLaserLineData* pLines);
    void EndMapProc();
    int GetMapResult(IQmSurface** ppSurface, IQmMemBlock** ppMap, bool bEnableClip);

private:
    // Unlocks the map if a run holds it, then gives it up.
    void _ReleaseMap();
    int _LockNewMap(unsigned long long nSize);
    template <typename TTraits>
    void _PlaceLine(const SQmLaserLineData& sLine);
    int _GetClippedResult(IQmSurface** ppSurface, IQmMemBlock** ppMap);
    int _CopyClippedImage(IQmSurface* pIClip, int nBytesPerPixel, int nWidth, int nHeight);
    int _CopyClippedMap(IQmMemBlock* pIClip, int nWidth, int nHeight);

    QmUniqueRef<IQmRandomMemBlockPool> m_pIMemPool;
    QmUniqueRef<IQmSurfacePool> m_pISurfacePool;
    const char* m_szClassName;
    EQmResultDataType m_eDataType = keResultDataType_Unset;
    unsigned int m_nPointSize = 0;
    IQmMemBlock::SQmLockMemory m_sMapLock;
    QmUniqueRef<IQmSurface> m_pISurface;
    QmUniqueRef<IQmMemBlock> m_pIMapBlock;
    bool m_bUseRight = false;
    bool m_bRunning = false; // the map is locked while this is set
    // The image's size taken at begin: the map, the ranges and every index use it.
    int m_nWidth = 0;
    int m_nHeight = 0;
    SQmKPROIRect m_sClipImage;
    std::vector<SQmKPRange> m_vRowRange; // smallest and largest filled column of each row
    std::vector<SQmKPRange> m_vColRange; // smallest and largest filled row of each column
};
