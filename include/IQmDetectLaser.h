#pragma once

#include "IQmUnknown.h"

// The device library's laser detection tool. This library only holds it and
// hands out references, so no operation of its own is declared here.
class QM_API IQmDetectLaser : public IQmUnknown
{
};
