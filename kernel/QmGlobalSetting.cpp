/*
 * Keeps one process-wide settings record that the setters change in place and GetSetting exposes
 * by pointer. The device lists are copied into storage of this module, and the record points at
 * those copies, so callers may free their own. There is no lock, so writers and readers must not
 * overlap.
 */
#include "QmGlobalSetting.h"

#include <cstring>
#include <new>
#include <vector>

#include "QmText.h"
#include "kernel/QmKernelStart.h"

namespace {

constexpr unsigned int c_nDeviceListSize = 256;

SQmGlobalSetting s_sGlobalSetting = {
    keImageType_None, 0, 1, 0, {1, 1, 1, 1}, nullptr, nullptr, 0, nullptr,
};
char s_szDeviceList[c_nDeviceListSize] = {};
std::vector<SQmKPDeviceIp> s_vDeviceIpList;

} // namespace

void QmGlobalSettingOnKernelStart()
{
    // Only this flag and the list text are restored; the other settings made before the start
    // survive it.
    s_sGlobalSetting.byEnableEveryNetSearch = 1;
    std::memset(s_szDeviceList, 0, sizeof(s_szDeviceList));
}

SQmGlobalSetting* QmGlobalSetting::GetSetting()
{
    return &s_sGlobalSetting;
}

void QmGlobalSetting::SetOutputImageFormat(EQmKPImageType eFormat)
{
    s_sGlobalSetting.eOutputImageFormat = eFormat;
}

void QmGlobalSetting::SetOutputROIPicMode(unsigned char byMode)
{
    s_sGlobalSetting.byOutputROIPicMode = byMode;
}

void QmGlobalSetting::EnableEveryNetSearch(unsigned char byEnable)
{
    s_sGlobalSetting.byEnableEveryNetSearch = byEnable;
}

void QmGlobalSetting::EnableCoal(unsigned char byEnable)
{
    s_sGlobalSetting.byEnableCoal = byEnable;
}

void QmGlobalSetting::SetTestFactory(IQmTestFactory* pITestFactory)
{
    s_sGlobalSetting.pITestFactory = pITestFactory;
}

void QmGlobalSetting::SetDeviceList(const char* pDeviceList)
{
    // A null list is stored as an empty text, so pDeviceList is not null after this call.
    _qmstrcpy(s_szDeviceList, c_nDeviceListSize, pDeviceList != nullptr ? pDeviceList : "");
    s_sGlobalSetting.pDeviceList = s_szDeviceList;
}

void QmGlobalSetting::SetDeviceIpList(unsigned int nCount, SQmKPDeviceIp* pDeviceIpList)
{
    // A null array counts as empty whatever nCount says: null with 5 gives a count of 0.
    if (pDeviceIpList == nullptr)
        nCount = 0;
    try {
        s_vDeviceIpList.assign(pDeviceIpList, pDeviceIpList + nCount);
    } catch (const std::bad_alloc&) {
        s_vDeviceIpList.clear();
    }
    // Refreshed on each call because assign may move the storage; a pointer read from the record
    // earlier may then be stale.
    s_sGlobalSetting.pDeviceIpList = s_vDeviceIpList.data();
    s_sGlobalSetting.nDeviceIpCount = static_cast<unsigned int>(s_vDeviceIpList.size());
}
