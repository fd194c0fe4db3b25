#pragma once

#include <cstddef>

// The device's information record, owned by the device. This library reads
// only szDeviceName, which starts at byte 106; the leading bytes hold the
// device library's own fields and are a placeholder here.
struct SQmDeviceInfo
{
    unsigned char byPlaceholder[106];
    char szDeviceName[64]; // NUL-terminated
};

static_assert(offsetof(SQmDeviceInfo, szDeviceName) == 106, "the device name sits at byte 106");
