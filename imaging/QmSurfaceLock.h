#pragma once

#include "IQmSurface.h"
#include "kernel/QmScopedLock.h"

// A surface's lock for one scope.
using CQmSurfaceLock =
    CQmScopedLock<IQmSurface, IQmSurface::SQmLockSurface, &IQmSurface::LockSurface, &IQmSurface::UnLockSurface>;
