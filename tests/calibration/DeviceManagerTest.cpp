/*
 * Exercises the registry that QmCreateDeviceManager creates, using fake devices whose reference
 * counts show who still holds them. A test inserts fakes, then reads the order back through an
 * iteration or looks names up, and compares the counts: 1 for a fake on its own, plus one per
 * registry entry and per pointer handed out. An iteration runs from BeginGetDevice through
 * GetNextDevice to EndGetDevice and keeps the registry locked against other threads in between, so
 * a Begin needs its End.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "FakeDevice.h"
#include "IQmDeviceManager.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"

namespace {

// A fatal failure in SetUp keeps googletest from running the test body, so the bodies use
// m_pManager without checking it.
class DeviceManagerTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QmCreateDeviceManager(&m_pManager)); }
    // Also runs after the test that releases the registry itself, so by then m_pManager has to be
    // null for this second call.
    void TearDown() override { QmSafeRelease(&m_pManager); }

    // The devices in position order, read through an iteration.
    std::vector<IQmDevice*> Order()
    {
        // The count from BeginGetDevice has to bound the loop: GetNextDevice already answers false
        // when it hands out the last device, so looping on its answer would lose that one.
        std::vector<IQmDevice*> vDevices;
        const int nCount = m_pManager->BeginGetDevice();
        for (int i = 0; i < nCount; ++i) {
            IQmDevice* pDevice = nullptr;
            m_pManager->GetNextDevice(&pDevice);
            vDevices.push_back(pDevice);
            // The reference is dropped at once, which leaves the counts as they were. The pointers
            // returned are borrowed and stay valid because the fixture owns the fakes.
            QmSafeRelease(&pDevice);
        }
        m_pManager->EndGetDevice();
        return vDevices;
    }

    IQmDevice* Query(const char* szName)
    {
        // Starts as null because a failed QueryDevice leaves the pointer as it was; null therefore
        // means "not found" to the callers.
        IQmDevice* pDevice = nullptr;
        if (m_pManager->QueryDevice(szName, &pDevice))
            pDevice->Release();
        return pDevice;
    }

    // Fakes live in the fixture so that they outlive the registry's release.
    FakeDevice& Fake(const char* szName) { return m_dqDevices.emplace_back(szName); }

    // A deque does not move its elements when it grows at the end, so the references from Fake and
    // the pointers in the registry survive later insertions. A vector could reallocate and leave
    // them dangling.
    std::deque<FakeDevice> m_dqDevices;
    IQmDeviceManager* m_pManager = nullptr;
};

TEST_F(DeviceManagerTest, EmptyRegistryIteratesNothing)
{
    EXPECT_EQ(m_pManager->BeginGetDevice(), 0);
    IQmDevice* pDevice = nullptr;
    EXPECT_FALSE(m_pManager->GetNextDevice(&pDevice));
    EXPECT_EQ(pDevice, nullptr);
    m_pManager->EndGetDevice();
    // After EndGetDevice there is nothing to hand out, and a null out pointer gets the same false.
    EXPECT_FALSE(m_pManager->GetNextDevice(nullptr));
}

// The call that hands out the last device answers false all the same.
TEST_F(DeviceManagerTest, IterationHandsOutReferencesAndAnswersFalseAtTheLast)
{
    FakeDevice& a = Fake("A");
    FakeDevice& b = Fake("B");
    ASSERT_EQ(m_pManager->InsertDevice(0, &a), 0);
    ASSERT_EQ(m_pManager->InsertDevice(1, &b), 1);
    EXPECT_EQ(a.RefCount(), 2u);

    // Before the first BeginGetDevice there is nothing to hand out.
    IQmDevice* pEarly = nullptr;
    EXPECT_FALSE(m_pManager->GetNextDevice(&pEarly));
    EXPECT_EQ(pEarly, nullptr);

    EXPECT_EQ(m_pManager->BeginGetDevice(), 2);
    IQmDevice* pFirst = nullptr;
    IQmDevice* pSecond = nullptr;
    IQmDevice* pThird = nullptr;
    EXPECT_TRUE(m_pManager->GetNextDevice(&pFirst));
    EXPECT_FALSE(m_pManager->GetNextDevice(&pSecond));
    // The answer is false both at the last device and past it, so only the pointer tells the two
    // apart.
    EXPECT_FALSE(m_pManager->GetNextDevice(&pThird));
    m_pManager->EndGetDevice();
    EXPECT_EQ(pFirst, &a);
    EXPECT_EQ(pSecond, &b);
    EXPECT_EQ(pThird, nullptr);
    // One reference of the fake itself, one for the registry entry and one handed out by the
    // iteration.
    EXPECT_EQ(a.RefCount(), 3u);
    EXPECT_EQ(b.RefCount(), 3u);
    QmSafeRelease(&pFirst);
    QmSafeRelease(&pSecond);
}

// The iterating thread may shrink the registry under its own lock; the
// cursor then stands beyond the end and nothing past the array is read.
TEST_F(DeviceManagerTest, IterationAfterTheIteratingThreadRemovedDevicesHandsOutNothing)
{
    FakeDevice& a = Fake("A");
    FakeDevice& b = Fake("B");
    m_pManager->InsertDevice(0, &a);
    m_pManager->InsertDevice(1, &b);
    ASSERT_EQ(m_pManager->BeginGetDevice(), 2);
    IQmDevice* pDevice = nullptr;
    EXPECT_TRUE(m_pManager->GetNextDevice(&pDevice));
    QmSafeRelease(&pDevice);
    m_pManager->RemoveAllDevice();
    EXPECT_FALSE(m_pManager->GetNextDevice(&pDevice));
    EXPECT_EQ(pDevice, nullptr);
    m_pManager->EndGetDevice();
    // The iteration never reached b, so dropping its registry entry brings it back to its own
    // single reference.
    EXPECT_EQ(b.RefCount(), 1u);
}

// With A and B in place, index 5 lies past the end and D is appended at 2. E at index 0 then moves
// the others up, giving E, A, B, D.
TEST_F(DeviceManagerTest, InsertPlacesBeforeTheIndexOrAppends)
{
    FakeDevice& a = Fake("A");
    FakeDevice& b = Fake("B");
    FakeDevice& d = Fake("D");
    FakeDevice& e = Fake("E");
    m_pManager->InsertDevice(0, &a);
    m_pManager->InsertDevice(1, &b);
    EXPECT_EQ(m_pManager->InsertDevice(5, &d), 2);
    EXPECT_EQ(m_pManager->InsertDevice(0, &e), 0);
    EXPECT_EQ(Order(), (std::vector<IQmDevice*>{&e, &a, &b, &d}));
    EXPECT_EQ(m_pManager->InsertDevice(0, nullptr), keErrInvalidParam_2);
    // Four entries are registered, so the largest index is cut to 4. This also shows that the
    // refused null before it took no place.
    EXPECT_EQ(m_pManager->InsertDevice(0xFFFFFFFFu, &a), 4); // the same device may stand twice
    EXPECT_EQ(a.RefCount(), 3u);
}

TEST_F(DeviceManagerTest, GetAllDeviceCountsOrCopiesWithReferences)
{
    FakeDevice& a = Fake("A");
    FakeDevice& b = Fake("B");
    FakeDevice& c = Fake("C");
    // Index 100 is past the end each time, so the devices are appended in the order a, b, c.
    for (FakeDevice* p : {&a, &b, &c})
        m_pManager->InsertDevice(100, p);
    // With a null array the count is output only; the negative start value must not matter.
    int nCount = -5;
    EXPECT_EQ(m_pManager->GetAllDevice(nullptr, nCount), 0);
    EXPECT_EQ(nCount, 3);
    EXPECT_EQ(a.RefCount(), 2u);

    IQmDevice* apDevices[10] = {};
    // With an array the count goes in as the capacity and comes back as the number of pointers
    // copied, each with its own reference.
    nCount = 10;
    EXPECT_EQ(m_pManager->GetAllDevice(apDevices, nCount), 0);
    EXPECT_EQ(nCount, 3);
    EXPECT_EQ(apDevices[2], &c);
    EXPECT_EQ(apDevices[3], nullptr);
    EXPECT_EQ(c.RefCount(), 3u);
    for (IQmDevice*& pDevice : apDevices)
        QmSafeRelease(&pDevice);

    // Room for two of three devices: a and b are copied, the count reports 2 and not the total,
    // and c gains no reference.
    nCount = 2;
    EXPECT_EQ(m_pManager->GetAllDevice(apDevices, nCount), 0);
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(apDevices[1], &b);
    EXPECT_EQ(c.RefCount(), 2u);
    QmSafeRelease(&apDevices[0]);
    QmSafeRelease(&apDevices[1]);

    nCount = -1; // a negative capacity copies nothing
    EXPECT_EQ(m_pManager->GetAllDevice(apDevices, nCount), 0);
    EXPECT_EQ(nCount, 0);
}

TEST_F(DeviceManagerTest, HasQueryAndRemoveByIndex)
{
    FakeDevice& a = Fake("A");
    FakeDevice& b = Fake("B");
    m_pManager->InsertDevice(0, &a);
    m_pManager->InsertDevice(1, &b);
    EXPECT_TRUE(m_pManager->HasDevice(&b));
    EXPECT_FALSE(m_pManager->HasDevice(nullptr));
    EXPECT_EQ(Query("B"), &b);
    EXPECT_EQ(Query("b"), nullptr); // case-sensitive
    // Set to a real device beforehand, so that a write of null on a miss would show.
    IQmDevice* pUntouched = &a;
    m_pManager->QueryDevice("missing", &pUntouched);
    EXPECT_EQ(pUntouched, &a); // left as it was, without a reference
    EXPECT_EQ(a.RefCount(), 2u);
    EXPECT_FALSE(m_pManager->QueryDevice("A", nullptr));
    EXPECT_FALSE(m_pManager->QueryDevice(nullptr, nullptr));

    // The unsigned suffix selects removal by index; a plain 0 could also be read as a null device
    // pointer.
    EXPECT_FALSE(m_pManager->RemoveDevice(2u));
    EXPECT_TRUE(m_pManager->RemoveDevice(0u));
    EXPECT_EQ(a.RefCount(), 1u);
    EXPECT_FALSE(m_pManager->HasDevice(&a));
    EXPECT_EQ(Query("A"), nullptr);
    EXPECT_EQ(Order(), (std::vector<IQmDevice*>{&b}));

    m_pManager->RemoveAllDevice();
    EXPECT_EQ(b.RefCount(), 1u);
    EXPECT_EQ(Query("B"), nullptr);
    EXPECT_FALSE(m_pManager->RemoveDevice(&b));
}

// Removing one device never hides another registered device of its name.
TEST_F(DeviceManagerTest, RemovingADeviceKeepsOthersOfTheSameNameFindable)
{
    FakeDevice& first = Fake("Eye");
    FakeDevice& second = Fake("Eye");
    FakeDevice& third = Fake("Eye");
    m_pManager->InsertDevice(0, &first);
    m_pManager->InsertDevice(1, &second);
    m_pManager->InsertDevice(2, &third);
    EXPECT_EQ(Query("Eye"), &first); // the first inserted keeps the name

    EXPECT_TRUE(m_pManager->RemoveDevice(&second));
    EXPECT_EQ(Query("Eye"), &first);
    // Index 0 is the first device, which owned the name. Only the third is left, so the lookup has
    // to move on to it.
    EXPECT_TRUE(m_pManager->RemoveDevice(0u));
    EXPECT_EQ(Query("Eye"), &third);
    EXPECT_TRUE(m_pManager->RemoveDevice(&third));
    EXPECT_EQ(Query("Eye"), nullptr);
}

// Two entries hold the device, so its count is 3. Removing entry 1 lowers it to 2, and the name
// must stay because entry 0 still stands.
TEST_F(DeviceManagerTest, RemovingOneOfTwoEntriesOfTheSameDeviceKeepsItsName)
{
    FakeDevice& a = Fake("A");
    m_pManager->InsertDevice(0, &a);
    m_pManager->InsertDevice(1, &a);
    EXPECT_TRUE(m_pManager->RemoveDevice(1u));
    EXPECT_EQ(Query("A"), &a);
    EXPECT_EQ(a.RefCount(), 2u);
}

TEST_F(DeviceManagerTest, RemovingAnUnregisteredDeviceChangesNothing)
{
    FakeDevice& registered = Fake("Eye");
    // Same name as the registered fake but another object: removal goes by pointer, so a match by
    // name would remove the wrong device.
    FakeDevice& stranger = Fake("Eye");
    m_pManager->InsertDevice(0, &registered);
    EXPECT_FALSE(m_pManager->RemoveDevice(&stranger));
    EXPECT_FALSE(m_pManager->RemoveDevice(nullptr));
    EXPECT_EQ(Query("Eye"), &registered);
    EXPECT_EQ(stranger.m_nReleaseCalls, 0);
}

TEST_F(DeviceManagerTest, NameIsReadNoFurtherThanItsField)
{
    FakeDevice& unterminated = Fake("");
    SQmDeviceInfo* pInfo = unterminated.GetDeviceInfo();
    // Fills the field to its last byte, leaving no terminator. This must happen before the insert,
    // which files the device under its name.
    for (char& c : pInfo->szDeviceName)
        c = 'N';
    m_pManager->InsertDevice(0, &unterminated);
    // Exactly as long as the field; a name read beyond it would come out longer and the lookup
    // would miss.
    const std::string strName(sizeof(pInfo->szDeviceName), 'N');
    EXPECT_EQ(Query(strName.c_str()), &unterminated);
}

TEST_F(DeviceManagerTest, ReleasingTheRegistryReleasesEveryDeviceOnce)
{
    FakeDevice& a = Fake("A");
    FakeDevice& b = Fake("B");
    m_pManager->InsertDevice(0, &a);
    m_pManager->InsertDevice(0, &b);
    m_pManager->InsertDevice(0, &a);
    QmSafeRelease(&m_pManager);
    EXPECT_EQ(a.RefCount(), 1u);
    EXPECT_EQ(b.RefCount(), 1u);
    // The device stood in two entries, so it is released once per entry.
    EXPECT_EQ(a.m_nReleaseCalls, 2);
}

// While one thread iterates, an insert from another waits for EndGetDevice;
// the iterating thread itself may still change the registry.
TEST_F(DeviceManagerTest, InsertWaitsForTheIterationToEnd)
{
    FakeDevice& a = Fake("A");
    FakeDevice& b = Fake("B");
    FakeDevice& late = Fake("Late");
    m_pManager->InsertDevice(0, &a);
    m_pManager->InsertDevice(1, &b);

    ASSERT_EQ(m_pManager->BeginGetDevice(), 2);
    std::atomic<bool> bStarted{false};
    std::atomic<bool> bInserted{false};
    std::thread inserter([&] {
        bStarted = true;
        m_pManager->InsertDevice(0, &late);
        bInserted = true;
    });
    while (!bStarted.load())
        std::this_thread::yield();
    // The inserter is blocked, so the iteration sees the array unchanged.
    IQmDevice* pDevice = nullptr;
    EXPECT_TRUE(m_pManager->GetNextDevice(&pDevice));
    EXPECT_EQ(pDevice, &a);
    QmSafeRelease(&pDevice);
    EXPECT_TRUE(m_pManager->HasDevice(&b)); // recursive lock on the same thread
    EXPECT_FALSE(m_pManager->GetNextDevice(&pDevice));
    EXPECT_EQ(pDevice, &b);
    QmSafeRelease(&pDevice);
    // Checked before EndGetDevice: while the iteration holds the lock the insert cannot finish,
    // whether the thread already waits in it or has yet to call it.
    EXPECT_FALSE(bInserted.load());
    // A waiting insert has not taken its reference yet.
    EXPECT_EQ(late.RefCount(), 1u);
    m_pManager->EndGetDevice();
    // Must follow EndGetDevice. Joining first would wait for a thread that itself waits for this
    // one's lock.
    inserter.join();
    EXPECT_TRUE(bInserted.load());
    EXPECT_EQ(Order(), (std::vector<IQmDevice*>{&late, &a, &b}));
}

} // namespace
