/*
 * Ties a descriptor and three caller-set tags to one reference-counted memory block and lends out
 * the block's bytes through lock and unlock. Creation and recycling both go through ResetData, so
 * the reference exchange stands in one place. LockSurface joins the stored geometry with the
 * address and size that the block reports. Callers must unlock before ResetData or ClearResource,
 * because UnLockSurface acts on whichever block is held at that moment.
 */
#include "imaging/CQmSurface.h"

#include <new>

#include "IQmMemBlock.h"
#include "QmSafeRelease.h"
#include "kernel/QmHandOut.h"

bool CQmSurface::CreateInstance(IQmMemBlock* pBlock, const SQmSurfaceDesc& sDesc, IQmSurface** ppSurface)
{
    if (ppSurface == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmSurface(), ppSurface, keFailedOut_Clear,
                     [&](CQmSurface& sObject) { return sObject._Init(pBlock, sDesc); });
}

CQmSurface::~CQmSurface()
{
    QmSafeRelease(&m_pIMemBlock);
}

bool CQmSurface::_Init(IQmMemBlock* pBlock, const SQmSurfaceDesc& sDesc)
{
    // Creation insists on a block, so a new surface starts with something to lock.
    if (pBlock == nullptr)
        return false;
    ResetData(sDesc, pBlock);
    return true;
}

// The frame id, time stamp and encode counter are left alone, so a recycled surface carries its
// former tags until the setters run.
void CQmSurface::ResetData(const SQmSurfaceDesc& sDesc, IQmMemBlock* pBlock)
{
    m_sSurfaceDesc = sDesc;
    // Reference the new block before letting the old one go: they may be the same.
    QmSafeAddRef(pBlock);
    QmSafeRelease(&m_pIMemBlock);
    m_pIMemBlock = pBlock;
}

void CQmSurface::ClearResource()
{
    QmSafeRelease(&m_pIMemBlock);
}

bool CQmSurface::LockSurface(SQmLockSurface& sLock)
{
    IQmMemBlock::SQmLockMemory sMemory;
    if (m_pIMemBlock == nullptr || !m_pIMemBlock->LockMemory(sMemory)) {
        // Overwrites the caller's record so that no pointer or size from an earlier lock survives
        // a failure.
        sLock = SQmLockSurface();
        return false;
    }
    sLock.nFrameWidth = m_sSurfaceDesc.nFrameWidth;
    sLock.nFrameHeight = m_sSurfaceDesc.nFrameHeight;
    sLock.nPitch = m_sSurfaceDesc.nPitch;
    sLock.eSurfaceFormat = m_sSurfaceDesc.eSurfaceFormat;
    sLock.pData = sMemory.pData;
    sLock.nDataSize = sMemory.nDataSize;
    return true;
}

void CQmSurface::UnLockSurface()
{
    // After ClearResource there is no block left, and the call does nothing.
    if (m_pIMemBlock != nullptr)
        m_pIMemBlock->UnLockMemory();
}

void CQmSurface::GetSurfaceDesc(SQmSurfaceDesc& sDesc)
{
    sDesc = m_sSurfaceDesc;
}

SQmKP2DPoint CQmSurface::GetOriPos()
{
    return m_sSurfaceDesc.sOriPos;
}

void CQmSurface::ResetOriPos(const SQmKP2DPoint& sPos)
{
    // Changes the stored descriptor only; the pixels stay where they are.
    m_sSurfaceDesc.sOriPos = sPos;
}

uint64_t CQmSurface::QueryFrameId()
{
    return m_nFrameId;
}

void CQmSurface::SetFrameId(uint64_t nFrameId)
{
    m_nFrameId = nFrameId;
}

uint64_t CQmSurface::QueryTimeStamp()
{
    return m_nTimeStamp;
}

void CQmSurface::SetTimeStamp(uint64_t nTimeStamp)
{
    m_nTimeStamp = nTimeStamp;
}

uint64_t CQmSurface::QueryEncodeCounter()
{
    return m_nEncodeCounter;
}

void CQmSurface::SetEncodeCounter(uint64_t nEncodeCounter)
{
    m_nEncodeCounter = nEncodeCounter;
}
