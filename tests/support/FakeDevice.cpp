/*
 * Answers device queries from values the test has configured and counts each of them, while
 * operations that should not be reached fail the running test.
 */
#include "FakeDevice.h"

#include <gtest/gtest.h>

#include "QmText.h"

namespace {

// The device library's operations that this library never calls: reaching
// one of them means a slot went wrong.
int _UnexpectedCall()
{
    // ADD_FAILURE marks the test as failed without ending it, so the caller still receives -1.
    ADD_FAILURE() << "a device operation that the library never calls was called";
    return -1;
}

} // namespace

FakeDevice::FakeDevice(const std::string& strName, int nDeviceType) : m_nDeviceType(nDeviceType)
{
    SetName(strName);
}

void FakeDevice::SetName(const std::string& strName)
{
    _qmstrcpy(m_sInfo.szDeviceName, sizeof(m_sInfo.szDeviceName), strName.c_str());
}

void FakeDevice::AddRef()
{
    ++m_nAddRefCalls;
    ++m_nRefCount;
}

unsigned int FakeDevice::Release()
{
    ++m_nReleaseCalls;
    return --m_nRefCount;
}

int FakeDevice::GetDeviceType()
{
    ++m_nGetDeviceTypeCalls;
    return m_nDeviceType;
}

SQmDeviceInfo* FakeDevice::GetDeviceInfo()
{
    ++m_nGetDeviceInfoCalls;
    // Points into the fake itself: it is valid only while the fake lives, and a later SetName
    // shows through it.
    return &m_sInfo;
}

int FakeDevice::Placeholder1()
{
    return _UnexpectedCall();
}
int FakeDevice::Placeholder2()
{
    return _UnexpectedCall();
}
int FakeDevice::Placeholder3()
{
    return _UnexpectedCall();
}
int FakeDevice::Placeholder4()
{
    return _UnexpectedCall();
}
int FakeDevice::Placeholder5()
{
    return _UnexpectedCall();
}
int FakeDevice::Placeholder6()
{
    return _UnexpectedCall();
}
int FakeDevice::Placeholder7()
{
    return _UnexpectedCall();
}

int FakeDevice::QueryResolution(SQmVideoResolution& sResolution)
{
    ++m_nQueryResolutionCalls;
    sResolution = m_sResolution;
    return 0;
}

int FakeDevice::Find2DPoint(const SQmKP3DPoint& sPoint, SQmKP2DPoint& sPixel)
{
    ++m_nFind2DPointCalls;
    m_sLastFind2DPoint = sPoint;
    // The pixel is written whatever m_nFind2DResult says, so a failing answer also changes the
    // caller's output.
    sPixel = m_sFind2DPixel;
    return m_nFind2DResult;
}
