#pragma once

#include "IQmUnknown.h"
#include "QmExport.h"

// Element pool over the element interface T.
template <typename T>
class QM_API IQmPool : public IQmPoolUnknown
{
public:
    // nReserved is not used. pParam is handed to the pool's element allocator.
    virtual bool QueryPoolElement(unsigned int nReserved, void* pParam, T** ppElement) = 0;
};

// Makes and re-fits the elements of a pool.
class QM_API IQmElementAlloc : public IQmUnknown
{
public:
    virtual bool AllocElement(void* pParam, IQmPoolElement** ppElement) = 0;
    // Prepares a recycled element for a new use.
    virtual bool SetElementParam(IQmPoolElement* /*pElement*/, void* /*pParam*/) { return true; }
};
