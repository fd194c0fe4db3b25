#pragma once

#include "IQmSurface.h"

// Holds a surface's lock for one scope, so that every way out of an operation
// (an early return or an exception from OpenCV) unlocks it.
class CQmSurfaceLock
{
public:
    explicit CQmSurfaceLock(IQmSurface* pSurface) : m_pSurface(pSurface)
    {
        if (!m_pSurface->LockSurface(m_sLock))
            m_pSurface = nullptr;
    }
    ~CQmSurfaceLock()
    {
        if (m_pSurface != nullptr)
            m_pSurface->UnLockSurface();
    }
    CQmSurfaceLock(const CQmSurfaceLock&) = delete;
    CQmSurfaceLock& operator=(const CQmSurfaceLock&) = delete;

    bool IsLocked() const { return m_pSurface != nullptr; }
    const IQmSurface::SQmLockSurface& Get() const { return m_sLock; }

private:
    IQmSurface* m_pSurface;
    IQmSurface::SQmLockSurface m_sLock;
};
