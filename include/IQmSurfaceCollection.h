#pragma once

#include "IQmSurface.h"

// A list of surfaces that one producer fills once while consumers wait for it.
// The list is not locked: SetSurface must not overlap the queries.
class QM_API IQmSurfaceCollection : public IQmUnknown
{
public:
    // Number of entries, null entries included.
    virtual unsigned int GetSurfaceCount() = 0;
    // False until the first SetSurface, and for an index out of range.
    virtual bool QuerySurface(int nIndex, IQmSurface** ppSurface) = 0;
    virtual bool WaitFinish(unsigned int nMilliseconds) = 0;
    // Replaces the list (null entries stay null) and marks the collection
    // finished for good.
    virtual void SetSurface(IQmSurface** ppSurfaces, unsigned int nCount) = 0;
};

QM_API bool QmCreateSurfaceCollection(IQmSurfaceCollection** ppCollection);
