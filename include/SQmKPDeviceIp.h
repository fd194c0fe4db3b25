#pragma once

// A device address record of the kit's device library. This library copies
// it whole and reads none of its fields, so only its size is fixed here.
struct SQmKPDeviceIp
{
    unsigned char byData[16];
};

static_assert(sizeof(SQmKPDeviceIp) == 16, "device address records are 16 bytes");
