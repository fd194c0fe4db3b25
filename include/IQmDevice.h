#pragma once

#include "EQmDeviceType.h"
#include "IQmUnknown.h"
#include "SQmDeviceInfo.h"
#include "SQmKPPoint.h"
#include "SQmVideoResolution.h"

// Sensor objects implemented by the kit's device library; this library only
// holds them and calls the operations named here. The Placeholder operations
// stand for slots that this library never calls: they keep the slot order of
// the operations it does call, and carry no meaning of their own.
class QM_API IQmDevice : public IQmUnknown
{
public:
    virtual int GetDeviceType() = 0; // an EQmDeviceType value
    // Valid while the device lives; the name does not change while the device
    // is registered.
    virtual SQmDeviceInfo* GetDeviceInfo() = 0;
    virtual int Placeholder1() = 0;
    virtual int Placeholder2() = 0;
    virtual int Placeholder3() = 0;
    virtual int Placeholder4() = 0;
    virtual int Placeholder5() = 0;
    virtual int Placeholder6() = 0;
    virtual int Placeholder7() = 0;
    // The camera image's width and height; callers ignore the result.
    virtual int QueryResolution(SQmVideoResolution& sResolution) = 0;
};

// Nothing of the three middle interfaces is called by this library.
class QM_API IQmEyeDevice : public IQmDevice
{
};

class QM_API IQmEyeDetectDevice : public IQmEyeDevice
{
};

class QM_API IQmLaserEyeDevice : public IQmEyeDetectDevice
{
};

// A device of type keDeviceTypeLaserRobotEye implements this interface.
class QM_API IQmLaserRobotEyeDevice : public IQmLaserEyeDevice
{
public:
    // Projects a 3D point into the colour camera's image; 0 or a device error.
    virtual int Find2DPoint(const SQmKP3DPoint& sPoint, SQmKP2DPoint& sPixel) = 0;
};
