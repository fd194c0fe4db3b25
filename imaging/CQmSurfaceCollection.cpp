/*
 * Carries a list of surfaces from a producer to consumers that wait on a finish event. SetSurface
 * puts the new list in place and then sets the event, and QuerySurface looks at the list only once
 * that event is set. The collection holds one reference per listed surface and gives a further one
 * to whoever queries it.
 */
#include "imaging/CQmSurfaceCollection.h"

#include <new>

#include "QmKernel.h"
#include "QmSafeRelease.h"
#include "kernel/QmHandOut.h"

bool CQmSurfaceCollection::CreateInstance(IQmSurfaceCollection** ppCollection)
{
    if (ppCollection == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmSurfaceCollection(), ppCollection, keFailedOut_Clear,
                     [&](CQmSurfaceCollection& sObject) { return sObject._Init(); });
}

CQmSurfaceCollection::~CQmSurfaceCollection()
{
    QmSafeRelease(m_vSurfaces);
    QmSafeRelease(&m_pIFinishEvent);
}

bool CQmSurfaceCollection::_Init()
{
    return QmKernel::QmCreateEvent(true, false, &m_pIFinishEvent);
}

// Does not wait: before the first SetSurface it answers 0.
unsigned int CQmSurfaceCollection::GetSurfaceCount()
{
    return static_cast<unsigned int>(m_vSurfaces.size());
}

bool CQmSurfaceCollection::QuerySurface(int nIndex, IQmSurface** ppSurface)
{
    // The zero timeout polls instead of blocking, and it comes before the list is read. Each
    // refusal here leaves *ppSurface untouched.
    if (ppSurface == nullptr || !WaitFinish(0) || nIndex < 0 || static_cast<size_t>(nIndex) >= m_vSurfaces.size())
        return false;
    *ppSurface = m_vSurfaces[static_cast<size_t>(nIndex)];
    QmSafeAddRef(*ppSurface);
    // An empty slot counts as a failure, with *ppSurface set to null.
    return *ppSurface != nullptr;
}

bool CQmSurfaceCollection::WaitFinish(unsigned int nMilliseconds)
{
    return m_pIFinishEvent == nullptr || m_pIFinishEvent->WaitEvent(nMilliseconds);
}

void CQmSurfaceCollection::SetSurface(IQmSurface** ppSurfaces, unsigned int nCount)
{
    std::vector<IQmSurface*> vOld;
    // The old list keeps its references in vOld until the new ones are taken.
    vOld.swap(m_vSurfaces);
    if (ppSurfaces != nullptr) {
        try {
            m_vSurfaces.assign(ppSurfaces, ppSurfaces + nCount);
        } catch (const std::bad_alloc&) {
            // Waiting consumers then find an empty list instead of waiting for good.
            m_vSurfaces.clear();
        }
    }
    // The new references come before the old ones go, so surfaces that stand
    // in both lists survive the exchange.
    for (IQmSurface* pSurface : m_vSurfaces)
        QmSafeAddRef(pSurface);
    QmSafeRelease(vOld);
    // Comes last, so that a woken consumer finds the finished list; a null ppSurfaces also
    // signals, with no surfaces.
    m_pIFinishEvent->SetEvent();
}

bool QmCreateSurfaceCollection(IQmSurfaceCollection** ppCollection)
{
    return CQmSurfaceCollection::CreateInstance(ppCollection);
}
