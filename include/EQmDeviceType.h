#pragma once

// Device kinds answered by IQmDevice::GetDeviceType. Only
// keDeviceTypeLaserRobotEye (4) is fixed and tested by this library; the
// other values follow the interface chain and are placeholders.
enum EQmDeviceType : int
{
    keDeviceTypeUnknown = 0,
    keDeviceTypeEye = 1,
    keDeviceTypeEyeDetect = 2,
    keDeviceTypeLaserEye = 3,
    keDeviceTypeLaserRobotEye = 4,
};
