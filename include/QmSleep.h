#pragma once

#include "QmExport.h"

// Suspends the calling thread for nMilliseconds; any value is slept in full.
QM_API void QmSleep(unsigned int nMilliseconds);
