/*
 * Supplies a surface pool with elements by joining surfaces to blocks from a memory pool.
 * AllocElement builds a new surface and SetElementParam refits an existing one; both first go
 * through _QueryBlock, which completes the descriptor and fetches the block. The surface takes its
 * own reference to the block, so both drop theirs afterwards.
 */
#include "imaging/CQmSurfaceEleAlloc.h"

#include <climits>

#include "IQmMemBlock.h"
#include "QmSafeRelease.h"
#include "imaging/CQmSurface.h"
#include "imaging/QmImageSize.h"

CQmSurfaceEleAlloc::CQmSurfaceEleAlloc(IQmRandomMemBlockPool* pMemPool) : m_pIMemPool(pMemPool)
{
    QmSafeAddRef(m_pIMemPool);
}

CQmSurfaceEleAlloc::~CQmSurfaceEleAlloc()
{
    QmSafeRelease(&m_pIMemPool);
}

bool CQmSurfaceEleAlloc::_QueryBlock(void* pParam, IQmMemBlock** ppBlock)
{
    auto* pDesc = static_cast<IQmSurface::SQmSurfaceDesc*>(pParam);
    if (pDesc == nullptr || m_pIMemPool == nullptr)
        return false;
    const int64_t nPitch = QmSurfacePitch(pDesc->eSurfaceFormat, pDesc->nFrameWidth);
    if (nPitch == 0 || nPitch > INT_MAX)
        return false;
    // Written before the remaining checks, so a descriptor refused further down has already had
    // its pitch changed.
    pDesc->nPitch = static_cast<int>(nPitch);
    // The YUV converters work on whole 2 x 2 chroma cells and would run past
    // a surface of odd width or height.
    if (pDesc->eSurfaceFormat == keImageType_YUV420 && (pDesc->nFrameWidth % 2 != 0 || pDesc->nFrameHeight % 2 != 0))
        return false;
    const uint64_t nSize = QmImageByteSize(pDesc->eSurfaceFormat, pDesc->nFrameWidth, pDesc->nFrameHeight);
    // The pool takes an unsigned int: with 32 bits, a size of 4294967296 would be cut to 0 by the
    // cast.
    if (nSize == 0 || nSize > UINT_MAX)
        return false;
    return m_pIMemPool->QueryBlock(static_cast<unsigned int>(nSize), ppBlock);
}

bool CQmSurfaceEleAlloc::AllocElement(void* pParam, IQmPoolElement** ppElement)
{
    IQmMemBlock* pBlock = nullptr;
    if (ppElement == nullptr || !_QueryBlock(pParam, &pBlock))
        return false;
    IQmSurface* pSurface = nullptr;
    // The descriptor is copied only now, after _QueryBlock has put the pitch into it.
    const bool bCreated =
        CQmSurface::CreateInstance(pBlock, *static_cast<IQmSurface::SQmSurfaceDesc*>(pParam), &pSurface);
    QmSafeRelease(&pBlock);
    if (bCreated)
        *ppElement = pSurface;
    return bCreated;
}

bool CQmSurfaceEleAlloc::SetElementParam(IQmPoolElement* pElement, void* pParam)
{
    auto* pSurface = dynamic_cast<CQmSurface*>(pElement);
    IQmMemBlock* pBlock = nullptr;
    // A refusal here leaves the surface with its former descriptor and block, since ResetData runs
    // only once the new block is in hand.
    if (pSurface == nullptr || !_QueryBlock(pParam, &pBlock))
        return false;
    pSurface->ResetData(*static_cast<IQmSurface::SQmSurfaceDesc*>(pParam), pBlock);
    QmSafeRelease(&pBlock);
    return true;
}
