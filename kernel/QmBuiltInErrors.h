#pragma once

#include "SQmErrorInfo.h"

// The library's built-in error table, in its stored order.
const SQmErrorInfo* QmBuiltInErrors(int* pnCount);
