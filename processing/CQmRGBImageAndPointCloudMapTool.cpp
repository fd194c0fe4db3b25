/*
 * Wraps one CQmImagePointCloudMap, which does the mapping work, behind the tool's interface.
 * CreateInstance builds the object and _Init gives it the map, after which every mapping call is
 * passed straight on and its result code returned unchanged.
 */
#include "CQmRGBImageAndPointCloudMapTool.h"

#include <new>

#include "kernel/QmHandOut.h"
#include "processing/CQmImagePointCloudMap.h"

namespace {

constexpr const char* c_szClassName = "CQmRGBImageAndPointCloudMapTool";

} // namespace

bool QmCreateRGBImageAndPointCloudMapTool(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                          IQmRGBImageAndPointCloudMapTool** ppOut)
{
    return CQmRGBImageAndPointCloudMapTool::CreateInstance(pIMemPool, pISurfacePool, ppOut);
}

bool CQmRGBImageAndPointCloudMapTool::CreateInstance(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                                     IQmRGBImageAndPointCloudMapTool** ppOut)
{
    // Tested before the allocation, so a null ppOut creates nothing.
    if (ppOut == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmRGBImageAndPointCloudMapTool(), ppOut, keFailedOut_Keep,
                     [&](CQmRGBImageAndPointCloudMapTool& sObject) { return sObject._Init(pIMemPool, pISurfacePool); });
}

// Both are defined here, where CQmImagePointCloudMap is a complete type, because destroying m_pMap
// deletes that object.
CQmRGBImageAndPointCloudMapTool::CQmRGBImageAndPointCloudMapTool() = default;
CQmRGBImageAndPointCloudMapTool::~CQmRGBImageAndPointCloudMapTool() = default;

bool CQmRGBImageAndPointCloudMapTool::_Init(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool)
{
    // The non-throwing new turns a failed allocation into a false return. The forwarding methods
    // use m_pMap without testing it, so they rely on _Init having succeeded.
    m_pMap.reset(new (std::nothrow) CQmImagePointCloudMap(pIMemPool, pISurfacePool, c_szClassName));
    return m_pMap != nullptr;
}

// The colour camera's image: every point by its first (left) image position.
int CQmRGBImageAndPointCloudMapTool::BeginMapProc(EQmResultDataType eDataType, IQmSurface* pISurface)
{
    return m_pMap->BeginMapProc(eDataType, false, pISurface);
}

void CQmRGBImageAndPointCloudMapTool::PushLineData(unsigned int nCount, SQmLaserLineData* pLines)
{
    m_pMap->PushLineData(nCount, pLines);
}

void CQmRGBImageAndPointCloudMapTool::EndMapProc()
{
    m_pMap->EndMapProc();
}

int CQmRGBImageAndPointCloudMapTool::GetMapResult(IQmSurface** ppSurface, IQmMemBlock** ppMap, bool bEnableClip)
{
    return m_pMap->GetMapResult(ppSurface, ppMap, bEnableClip);
}
