#pragma once

#include "IQmMemBlock.h"
#include "kernel/QmScopedLock.h"

// A memory block's lock for one scope.
using CQmBlockLock =
    CQmScopedLock<IQmMemBlock, IQmMemBlock::SQmLockMemory, &IQmMemBlock::LockMemory, &IQmMemBlock::UnLockMemory>;
