#pragma once

#include "IQmPool.h"
#include "IQmSurface.h"

class IQmMemBlock;
class IQmRandomMemBlockPool;

// Makes and re-fits pooled surfaces. Its parameter is always a pointer to an
// IQmSurface::SQmSurfaceDesc, into which it writes the row pitch of the format.
class CQmSurfaceEleAlloc : public IQmElementAlloc
{
public:
    // Holds one reference to pMemPool.
    explicit CQmSurfaceEleAlloc(IQmRandomMemBlockPool* pMemPool);

    bool AllocElement(void* pParam, IQmPoolElement** ppElement) override;
    bool SetElementParam(IQmPoolElement* pElement, void* pParam) override;

private:
    ~CQmSurfaceEleAlloc() override;

    // Writes the pitch into the descriptor and fetches a block of the size it
    // needs; false when the descriptor cannot be served.
    bool _QueryBlock(void* pParam, IQmMemBlock** ppBlock);

    IQmRandomMemBlockPool* m_pIMemPool = nullptr;
};
