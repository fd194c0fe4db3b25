#pragma once

#include "IQmDevice.h"

// Ordered registry of devices, found by position, by pointer or by name.
// Shared between threads: one recursive mutex guards it, held by the caller
// from BeginGetDevice to EndGetDevice (called in pairs on the same thread).
class QM_API IQmDeviceManager : public IQmUnknown
{
public:
    // Locks the registry until EndGetDevice and returns the number of devices.
    virtual int BeginGetDevice() = 0;
    // Hands out the next device with one added reference. Answers true when
    // a further device follows: the call that hands out the last device
    // answers false although it filled ppDevice, so check ppDevice, not the
    // answer, to know whether a device was handed out.
    virtual bool GetNextDevice(IQmDevice** ppDevice) = 0;
    virtual void EndGetDevice() = 0;
    // With a null ppDevices stores the number of devices in nCount; otherwise
    // nCount is the array's capacity, lowered to the number of devices, and
    // the first nCount devices are copied with one added reference each.
    // Always 0.
    virtual int GetAllDevice(IQmDevice** ppDevices, int& nCount) = 0;
    virtual bool HasDevice(IQmDevice* pDevice) = 0;
    // Inserts before position nIndex, or appends when nIndex is beyond the
    // end. Returns the position, or keErrInvalidParam_2 for a null device.
    virtual int InsertDevice(unsigned int nIndex, IQmDevice* pDevice) = 0;
    virtual bool RemoveDevice(unsigned int nIndex) = 0;
    virtual bool RemoveDevice(IQmDevice* pDevice) = 0;
    virtual void RemoveAllDevice() = 0;
    // Exact, case-sensitive name look-up. Answers whether ppDevice is non-null
    // afterwards, and leaves it as it was when the name is not found: pass it
    // cleared.
    virtual bool QueryDevice(const char* szName, IQmDevice** ppDevice) = 0;
};

QM_API bool QmCreateDeviceManager(IQmDeviceManager** ppManager);
