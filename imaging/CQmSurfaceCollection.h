/*
 * Declares a surface list with a completion event, filled by SetSurface and read through
 * WaitFinish and QuerySurface.
 */
#pragma once

#include <vector>

#include "IQmSurfaceCollection.h"

class IQmEvent;

class CQmSurfaceCollection : public IQmSurfaceCollection
{
public:
    static bool CreateInstance(IQmSurfaceCollection** ppCollection);

    unsigned int GetSurfaceCount() override;
    // Adds a reference for the caller, who must release it; a null entry gives false and a null
    // pointer.
    bool QuerySurface(int nIndex, IQmSurface** ppSurface) override;
    bool WaitFinish(unsigned int nMilliseconds) override;
    void SetSurface(IQmSurface** ppSurfaces, unsigned int nCount) override;

private:
    CQmSurfaceCollection() = default;
    ~CQmSurfaceCollection() override;

    bool _Init();

    std::vector<IQmSurface*> m_vSurfaces; // one reference per non-null entry
    IQmEvent* m_pIFinishEvent = nullptr;  // manual reset, set at the first SetSurface
};
