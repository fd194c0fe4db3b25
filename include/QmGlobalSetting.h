#pragma once

#include <cstddef>

#include "EQmKPImageType.h"
#include "IQmTestFactory.h"
#include "QmExport.h"
#include "SQmKPDeviceIp.h"

// Process-wide settings read by the kit's device library. The record is
// shared in memory with that library, so its field order and types are fixed.
struct SQmGlobalSetting
{
    EQmKPImageType eOutputImageFormat;
    unsigned char byOutputROIPicMode;
    unsigned char byEnableEveryNetSearch;
    unsigned char byEnableCoal;
    unsigned char byReserved[4];
    const char* pDeviceList;
    SQmKPDeviceIp* pDeviceIpList;
    unsigned int nDeviceIpCount;
    IQmTestFactory* pITestFactory;
};

static_assert(sizeof(EQmKPImageType) == 4, "the image format field is 32 bits");
static_assert(offsetof(SQmGlobalSetting, byOutputROIPicMode) == 4, "settings layout");
static_assert(offsetof(SQmGlobalSetting, byEnableEveryNetSearch) == 5, "settings layout");
static_assert(offsetof(SQmGlobalSetting, byEnableCoal) == 6, "settings layout");
static_assert(offsetof(SQmGlobalSetting, byReserved) == 7, "settings layout");
static_assert(offsetof(SQmGlobalSetting, pDeviceList) == 16, "settings layout");
static_assert(offsetof(SQmGlobalSetting, pDeviceIpList) == 24, "settings layout");
static_assert(offsetof(SQmGlobalSetting, nDeviceIpCount) == 32, "settings layout");
static_assert(offsetof(SQmGlobalSetting, pITestFactory) == 40, "settings layout");
static_assert(sizeof(SQmGlobalSetting) == 48, "settings layout");

// Setters of the settings record. None is locked: callers use them from one
// thread, before the device library reads the record.
class QM_API QmGlobalSetting
{
public:
    static SQmGlobalSetting* GetSetting();
    static void SetOutputImageFormat(EQmKPImageType eFormat);
    static void SetOutputROIPicMode(unsigned char byMode);
    static void EnableEveryNetSearch(unsigned char byEnable);
    static void EnableCoal(unsigned char byEnable);
    // Stores the pointer only; no reference is taken.
    static void SetTestFactory(IQmTestFactory* pITestFactory);
    // Keeps a copy of at most 255 characters; null counts as empty.
    static void SetDeviceList(const char* pDeviceList);
    // Keeps copies of the nCount records; a null list counts as empty.
    static void SetDeviceIpList(unsigned int nCount, SQmKPDeviceIp* pDeviceIpList);
};
