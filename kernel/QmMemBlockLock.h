#pragma once

#include "IQmMemBlock.h"
#include "kernel/QmScopedLock.h"

// A memory block's lock for one scope.
using CQmMemBlockLock =
    CQmScopedLock<IQmMemBlock, IQmMemBlock::SQmLockMemory, &IQmMemBlock::LockMemory, &IQmMemBlock::UnLockMemory>;
