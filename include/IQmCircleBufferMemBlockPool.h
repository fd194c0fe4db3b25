#pragma once

#include "IQmMemBlock.h"

// Carves memory blocks out of one ring allocation. Each block is contiguous;
// the space of a block comes back for reuse once it and every block handed
// out before it have been released.
class QM_API IQmCircleBufferMemBlockPool : public IQmMemBlockPool
{
public:
    // A block of nSize bytes; false with *ppBlock null for size 0 or no room.
    virtual bool QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock) = 0;
};
