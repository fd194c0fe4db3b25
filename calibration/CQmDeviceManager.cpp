/*
 * Keeps an ordered list of devices, holding one reference per entry, and a name map beside it
 * whose pointers hold no reference of their own. Inserting and removing change both under one
 * recursive mutex, so a name never leads to a device that has left the list. Callers walk the list
 * with BeginGetDevice, GetNextDevice and EndGetDevice, which keep the mutex locked from first to
 * last, or copy it in one call with GetAllDevice. Each device handed out carries a reference that
 * the caller must release.
 */
#include "calibration/CQmDeviceManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "kernel/QmHandOut.h"

namespace {

// The device's name, read no further than its field even when the device
// forgot the terminating NUL.
std::string_view _DeviceName(IQmDevice* pDevice)
{
    // The returned view points into the device's own info, so it may only be used while the device
    // is alive. A device without info counts as having an empty name.
    const SQmDeviceInfo* pInfo = pDevice->GetDeviceInfo();
    if (pInfo == nullptr)
        return std::string_view();
    return std::string_view(pInfo->szDeviceName, strnlen(pInfo->szDeviceName, sizeof(pInfo->szDeviceName)));
}

} // namespace

bool CQmDeviceManager::CreateInstance(IQmDeviceManager** ppManager)
{
    if (ppManager == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmDeviceManager(), ppManager, keFailedOut_Clear);
}

CQmDeviceManager::~CQmDeviceManager()
{
    // The map goes first, since its pointers are only good as long as the list holds its
    // references.
    m_mapDeviceName.clear();
    QmSafeRelease(m_vDevices);
}

int CQmDeviceManager::BeginGetDevice()
{
    // The lock stays held after the return, so each call needs an EndGetDevice on the same thread,
    // even when the count is 0. Other threads wait meanwhile; this thread can still call the other
    // methods because the mutex is recursive.
    m_mtxDevice.lock();
    m_nCursor = 0;
    return static_cast<int>(m_vDevices.size());
}

bool CQmDeviceManager::GetNextDevice(IQmDevice** ppDevice)
{
    // This takes no lock itself and relies on the one from BeginGetDevice.
    if (ppDevice == nullptr || m_nCursor >= m_vDevices.size())
        return false;
    IQmDevice* pDevice = m_vDevices[m_nCursor++];
    pDevice->AddRef();
    *ppDevice = pDevice;
    // The result tells whether another device follows, not whether one was stored: with two
    // devices the first call returns true and the second returns false, yet both fill ppDevice.
    return m_nCursor < m_vDevices.size();
}

void CQmDeviceManager::EndGetDevice()
{
    m_mtxDevice.unlock();
}

int CQmDeviceManager::GetAllDevice(IQmDevice** ppDevices, int& nCount)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtxDevice);
    const int nDevices = static_cast<int>(m_vDevices.size());
    if (ppDevices == nullptr) {
        nCount = nDevices;
        return keErrSuccess;
    }
    // On entry nCount is the room in the array, on return the number stored: with 3 devices, 5
    // becomes 3, 2 stays 2 and -1 becomes 0.
    nCount = std::clamp(nCount, 0, nDevices);
    for (int i = 0; i < nCount; ++i) {
        m_vDevices[i]->AddRef();
        ppDevices[i] = m_vDevices[i];
    }
    return keErrSuccess;
}

bool CQmDeviceManager::HasDevice(IQmDevice* pDevice)
{
    if (pDevice == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mtxDevice);
    return std::find(m_vDevices.begin(), m_vDevices.end(), pDevice) != m_vDevices.end();
}

int CQmDeviceManager::InsertDevice(unsigned int nIndex, IQmDevice* pDevice)
{
    if (pDevice == nullptr)
        return keErrInvalidParam_2;
    std::lock_guard<std::recursive_mutex> lock(m_mtxDevice);
    // An index past the end appends: 99 with 3 devices becomes 3, which is also the value
    // returned.
    const size_t nPosition = std::min<size_t>(nIndex, m_vDevices.size());
    try {
        const std::string_view strName = _DeviceName(pDevice);
        // Make room first, so that nothing can fail once the map has changed.
        if (m_vDevices.size() == m_vDevices.capacity())
            m_vDevices.reserve(m_vDevices.size() * 2 + 4);
        if (m_mapDeviceName.find(strName) == m_mapDeviceName.end())
            m_mapDeviceName.emplace(strName, pDevice); // an existing entry is kept
    } catch (const std::bad_alloc&) {
        return keErrUnknown;
    }
    m_vDevices.insert(m_vDevices.begin() + static_cast<std::ptrdiff_t>(nPosition), pDevice);
    pDevice->AddRef();
    return static_cast<int>(nPosition);
}

void CQmDeviceManager::_EraseAt(size_t nIndex)
{
    // The caller holds the mutex and has checked nIndex. The entry leaves the list first, so that
    // the search for another device of that name cannot find this entry again.
    IQmDevice* pDevice = m_vDevices[nIndex];
    m_vDevices.erase(m_vDevices.begin() + static_cast<std::ptrdiff_t>(nIndex));
    // Only the entry that names this very device goes; it then names the
    // first other registered device of that name, if any, so that removing
    // one device never hides another.
    const std::string_view strName = _DeviceName(pDevice);
    auto itName = m_mapDeviceName.find(strName);
    if (itName != m_mapDeviceName.end() && itName->second == pDevice) {
        auto itOther = std::find_if(m_vDevices.begin(), m_vDevices.end(),
                                    [&strName](IQmDevice* pOther) { return _DeviceName(pOther) == strName; });
        if (itOther != m_vDevices.end())
            itName->second = *itOther;
        else
            m_mapDeviceName.erase(itName);
    }
    // The release comes last because strName points into the device's info and this may be its
    // last reference.
    pDevice->Release();
}

bool CQmDeviceManager::RemoveDevice(unsigned int nIndex)
{
    std::lock_guard<std::recursive_mutex> lock(m_mtxDevice);
    if (nIndex >= m_vDevices.size())
        return false;
    _EraseAt(nIndex);
    return true;
}

bool CQmDeviceManager::RemoveDevice(IQmDevice* pDevice)
{
    if (pDevice == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mtxDevice);
    auto itDevice = std::find(m_vDevices.begin(), m_vDevices.end(), pDevice);
    if (itDevice == m_vDevices.end())
        return false;
    _EraseAt(static_cast<size_t>(itDevice - m_vDevices.begin()));
    return true;
}

void CQmDeviceManager::RemoveAllDevice()
{
    std::lock_guard<std::recursive_mutex> lock(m_mtxDevice);
    m_mapDeviceName.clear();
    QmSafeRelease(m_vDevices);
}

bool CQmDeviceManager::QueryDevice(const char* szName, IQmDevice** ppDevice)
{
    if (ppDevice == nullptr || szName == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mtxDevice);
    auto itName = m_mapDeviceName.find(std::string_view(szName));
    if (itName != m_mapDeviceName.end()) {
        itName->second->AddRef();
        *ppDevice = itName->second;
    }
    return *ppDevice != nullptr;
}

bool QmCreateDeviceManager(IQmDeviceManager** ppManager)
{
    return CQmDeviceManager::CreateInstance(ppManager);
}
