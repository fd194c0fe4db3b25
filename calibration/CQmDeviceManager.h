#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "IQmDeviceManager.h"

class CQmDeviceManager : public IQmDeviceManager
{
public:
    static bool CreateInstance(IQmDeviceManager** ppManager);

    int BeginGetDevice() override;
    bool GetNextDevice(IQmDevice** ppDevice) override;
    void EndGetDevice() override;
    int GetAllDevice(IQmDevice** ppDevices, int& nCount) override;
    bool HasDevice(IQmDevice* pDevice) override;
    int InsertDevice(unsigned int nIndex, IQmDevice* pDevice) override;
    bool RemoveDevice(unsigned int nIndex) override;
    bool RemoveDevice(IQmDevice* pDevice) override;
    void RemoveAllDevice() override;
    bool QueryDevice(const char* szName, IQmDevice** ppDevice) override;

private:
    CQmDeviceManager() = default;
    ~CQmDeviceManager() override;

    // Erases the array entry at nIndex with the registry's reference, and
    // keeps the name map pointing at registered devices only.
    void _EraseAt(size_t nIndex);

    std::vector<IQmDevice*> m_vDevices;                             // one reference per entry
    std::map<std::string, IQmDevice*, std::less<>> m_mapDeviceName; // names read at insert
    // Position of the next device that GetNextDevice hands out; beyond the
    // array before the first BeginGetDevice.
    size_t m_nCursor = SIZE_MAX;
    std::recursive_mutex m_mtxDevice;
};
