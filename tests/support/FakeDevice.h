#pragma once

#include <atomic>
#include <string>

#include "IQmDevice.h"

// A configurable stand-in for the device library's laser robot eye device.
// The test owns it: the reference count starts at 1 for the test and the fake
// never deletes itself, so its counters can be read after every holder let
// go. Set the configuration before handing the fake out.
class FakeDevice : public IQmLaserRobotEyeDevice
{
public:
    explicit FakeDevice(const std::string& strName = "FakeDevice", int nDeviceType = keDeviceTypeLaserRobotEye);

    void AddRef() override;
    unsigned int Release() override;

    int GetDeviceType() override;
    SQmDeviceInfo* GetDeviceInfo() override;
    int Placeholder1() override;
    int Placeholder2() override;
    int Placeholder3() override;
    int Placeholder4() override;
    int Placeholder5() override;
    int Placeholder6() override;
    int Placeholder7() override;
    int QueryResolution(SQmVideoResolution& sResolution) override;
    int Find2DPoint(const SQmKP3DPoint& sPoint, SQmKP2DPoint& sPixel) override;

    // Copies at most the name field's size minus one characters.
    void SetName(const std::string& strName);
    unsigned int RefCount() const { return m_nRefCount.load(); }

    // Configuration.
    int m_nDeviceType;
    SQmVideoResolution m_sResolution{1920, 1080};
    int m_nFind2DResult = 0;           // what Find2DPoint answers
    SQmKP2DPoint m_sFind2DPixel{0, 0}; // what Find2DPoint writes

    // What the fake was asked.
    std::atomic<int> m_nAddRefCalls{0};
    std::atomic<int> m_nReleaseCalls{0};
    std::atomic<int> m_nGetDeviceTypeCalls{0};
    std::atomic<int> m_nGetDeviceInfoCalls{0};
    std::atomic<int> m_nQueryResolutionCalls{0};
    std::atomic<int> m_nFind2DPointCalls{0};
    SQmKP3DPoint m_sLastFind2DPoint{0.0, 0.0, 0.0};

private:
    std::atomic<unsigned int> m_nRefCount{1};
    SQmDeviceInfo m_sInfo{};
};
