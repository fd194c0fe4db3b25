/*
 * Serves surfaces from a generic element pool whose allocator draws their memory from the given
 * block pool. _Init links the three objects, and each query is then passed straight to the element
 * pool, with its bool turned into an error code.
 */
#include "imaging/CQmSurfacePool.h"

#include <new>

#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "imaging/CQmPool.h"
#include "imaging/CQmSurfaceEleAlloc.h"
#include "kernel/QmHandOut.h"

namespace {

// Practically unlimited: the pool grows with the demand.
constexpr unsigned int c_nMaxSurfaceCount = 0xFFFFFFFFu;

} // namespace

bool CQmSurfacePool::CreateInstance(IQmRandomMemBlockPool* pMemPool, IQmSurfacePool** ppPool)
{
    if (ppPool == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmSurfacePool(), ppPool, keFailedOut_Clear,
                     [&](CQmSurfacePool& sObject) { return sObject._Init(pMemPool); });
}

CQmSurfacePool::~CQmSurfacePool()
{
    QmSafeRelease(&m_pIPool);
}

bool CQmSurfacePool::_Init(IQmRandomMemBlockPool* pMemPool)
{
    // A pool without memory could serve nothing; refuse it at once.
    if (pMemPool == nullptr)
        return false;
    IQmElementAlloc* pAlloc = new (std::nothrow) CQmSurfaceEleAlloc(pMemPool);
    if (pAlloc == nullptr)
        return false;
    const bool bCreated = CQmPool<IQmSurface>::CreateInstance(pAlloc, c_nMaxSurfaceCount, &m_pIPool);
    // Gives up this method's own reference whether or not the pool was made.
    QmSafeRelease(&pAlloc);
    return bCreated;
}

// sDesc is both input and output: the allocator writes the row pitch of the format into it, so it
// must stay writable for the call.
int CQmSurfacePool::QuerySurface(IQmSurface::SQmSurfaceDesc& sDesc, IQmSurface** ppSurface)
{
    return m_pIPool->QueryPoolElement(0, &sDesc, ppSurface) ? keErrSuccess : keErrGetImage;
}

bool QmCreateSurfacePool(IQmRandomMemBlockPool* pMemPool, IQmSurfacePool** ppPool)
{
    return CQmSurfacePool::CreateInstance(pMemPool, ppPool);
}
