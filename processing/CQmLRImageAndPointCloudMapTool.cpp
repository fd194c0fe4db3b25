/*
 * Offers the image and point-cloud map as a tool object by passing each call to one
 * CQmImagePointCloudMap, which holds all the state. The object is created first and _Init then
 * makes the map, so the forwarding methods rely on _Init having succeeded.
 */
#include "CQmLRImageAndPointCloudMapTool.h"

#include <new>

#include "kernel/QmHandOut.h"
#include "processing/CQmImagePointCloudMap.h"

namespace {

// A literal lasts for the whole program, as needed by the map object, which keeps only the
// pointer.
constexpr const char* c_szClassName = "CQmLRImageAndPointCloudMapTool";

} // namespace

bool QmCreateLRImageAndPointCloudMapTool(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                         IQmLRImageAndPointCloudMapTool** ppOut)
{
    return CQmLRImageAndPointCloudMapTool::CreateInstance(pIMemPool, pISurfacePool, ppOut);
}

bool CQmLRImageAndPointCloudMapTool::CreateInstance(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                                    IQmLRImageAndPointCloudMapTool** ppOut)
{
    if (ppOut == nullptr)
        return false;
    // The nothrow allocation can give null, which is left to QmHandOut; the lambda carries the
    // pools into _Init.
    return QmHandOut(new (std::nothrow) CQmLRImageAndPointCloudMapTool(), ppOut, keFailedOut_Keep,
                     [&](CQmLRImageAndPointCloudMapTool& sObject) { return sObject._Init(pIMemPool, pISurfacePool); });
}

CQmLRImageAndPointCloudMapTool::CQmLRImageAndPointCloudMapTool() = default;
// Defined here, where CQmImagePointCloudMap is a complete type, because destroying m_pMap deletes
// one.
CQmLRImageAndPointCloudMapTool::~CQmLRImageAndPointCloudMapTool() = default;

bool CQmLRImageAndPointCloudMapTool::_Init(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool)
{
    // A failed allocation is reported as false, not thrown.
    m_pMap.reset(new (std::nothrow) CQmImagePointCloudMap(pIMemPool, pISurfacePool, c_szClassName));
    return m_pMap != nullptr;
}

int CQmLRImageAndPointCloudMapTool::BeginMapProc(EQmResultDataType eDataType, bool bUseRight, IQmSurface* pISurface)
{
    return m_pMap->BeginMapProc(eDataType, bUseRight, pISurface);
}

void CQmLRImageAndPointCloudMapTool::PushLineData(unsigned int nCount, SQmLaserLineData* pLines)
{
    m_pMap->PushLineData(nCount, pLines);
}

void CQmLRImageAndPointCloudMapTool::EndMapProc()
{
    m_pMap->EndMapProc();
}

int CQmLRImageAndPointCloudMapTool::GetMapResult(IQmSurface** ppSurface, IQmMemBlock** ppMap, bool bEnableClip)
{
    return m_pMap->GetMapResult(ppSurface, ppMap, bEnableClip);
}
