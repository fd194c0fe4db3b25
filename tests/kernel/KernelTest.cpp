/*
 * Checks the counted start and stop of the kernel, the settings object behind QmGlobalSetting, and
 * the platform factories that refuse every request here. Kernel and settings are shared by the
 * whole process, so a kernel test pairs each successful Init with a Close and leaves the kernel
 * closed for the next one. Setters write into the single object that GetSetting returns, and a
 * value left by one test can still be there in another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IQmPlatformObjects.h"
#include "QmGlobalSetting.h"
#include "QmKernel.h"
#include "kernel/QmKernelStart.h"
#include "kernel/QmUniqueRef.h"

namespace {

// Passed to QmKernelInit in place of a working pool factory. It reports failure without touching
// the out pointer, so the start breaks off at the creation of the pool.
bool FailToCreatePool(unsigned int, IQmThreadPool**)
{
    return false;
}

// Reads the state through the core count, which the kernel answers with 0 while it is closed.
bool IsKernelOpen()
{
    return QmKernel::QmCpuCoreCount() != 0;
}

} // namespace

TEST(Kernel, ClosedKernelHandsOutNoThreads)
{
    // Stops here if an earlier test left the kernel open, since the counts below would then mean
    // something else.
    ASSERT_FALSE(IsKernelOpen());
    IQmThread* pIThread = nullptr;
    EXPECT_FALSE(QmKernel::QmCreateThread(&pIThread, 0));
    EXPECT_EQ(pIThread, nullptr);
    // A Close with nothing open is ignored.
    QmKernel::Close();
    // Had the unmatched Close above been counted, this single Init could not bring the kernel to
    // the open state.
    ASSERT_TRUE(QmKernel::Init(0));
    EXPECT_TRUE(IsKernelOpen());
    QmKernel::Close();
    EXPECT_FALSE(IsKernelOpen());
}

TEST(Kernel, InitAndCloseAreCounted)
{
    // The count goes 1, 2, then 1 after the first Close, which must leave the kernel usable, and 0
    // after the second.
    ASSERT_TRUE(QmKernel::Init(4));
    ASSERT_TRUE(QmKernel::Init(4));
    QmKernel::Close();
    EXPECT_TRUE(IsKernelOpen());
    // Taken between the two Closes, so the test still holds its reference when the last one ends
    // the pool.
    QmUniqueRef<IQmThread> pIThread;
    EXPECT_TRUE(QmKernel::QmCreateThread(pIThread.Put(), 0xFFFFFFFFu));
    QmKernel::Close();
    EXPECT_FALSE(IsKernelOpen());
    // The client's thread outlives the pool, which ended its worker.
    EXPECT_EQ(pIThread->GetThreadStatus(), IQmThread::keThreadStatus_Quit);
}

TEST(Kernel, FailedStartIsNotCounted)
{
    // If the failed start were counted, the Init below would raise the count to 2 and the single
    // Close would leave the kernel open.
    EXPECT_FALSE(QmKernelInit(1, &FailToCreatePool));
    EXPECT_FALSE(IsKernelOpen());
    ASSERT_TRUE(QmKernel::Init(1));
    // One Close now matches the one successful Init.
    QmKernel::Close();
    EXPECT_FALSE(IsKernelOpen());
}

TEST(Kernel, FirstInitRestoresNetSearchAndClearsTheDeviceList)
{
    QmGlobalSetting::SetDeviceList("eye-1,eye-2");
    QmGlobalSetting::EnableEveryNetSearch(0);
    SQmGlobalSetting* pSetting = QmGlobalSetting::GetSetting();
    // Keeping the old pointer shows that Init empties the list inside the same buffer and does not
    // replace it.
    const char* pList = pSetting->pDeviceList;
    ASSERT_TRUE(QmKernel::Init(1));
    EXPECT_EQ(pSetting->byEnableEveryNetSearch, 1);
    EXPECT_EQ(pSetting->pDeviceList, pList);
    EXPECT_STREQ(pSetting->pDeviceList, "");

    // Later Inits only count.
    QmGlobalSetting::EnableEveryNetSearch(0);
    ASSERT_TRUE(QmKernel::Init(1));
    EXPECT_EQ(pSetting->byEnableEveryNetSearch, 0);
    QmKernel::Close();
    QmKernel::Close();
}

TEST(GlobalSetting, SettersStoreTheirFields)
{
    SQmGlobalSetting* pSetting = QmGlobalSetting::GetSetting();
    ASSERT_NE(pSetting, nullptr);
    EXPECT_EQ(QmGlobalSetting::GetSetting(), pSetting);
    const unsigned char byReserved[4] = {1, 1, 1, 1};
    EXPECT_EQ(std::memcmp(pSetting->byReserved, byReserved, 4), 0);

    QmGlobalSetting::SetOutputImageFormat(keImageType_BGRA);
    QmGlobalSetting::SetOutputROIPicMode(3);
    QmGlobalSetting::EnableCoal(1);
    // Only a distinct non-null address is needed: it is stored and compared, and this test never
    // calls through it. It is taken out again at the end so that no later code finds it.
    auto* pIFactory = reinterpret_cast<IQmTestFactory*>(pSetting);
    QmGlobalSetting::SetTestFactory(pIFactory);
    EXPECT_EQ(pSetting->eOutputImageFormat, keImageType_BGRA);
    EXPECT_EQ(pSetting->byOutputROIPicMode, 3);
    EXPECT_EQ(pSetting->byEnableCoal, 1);
    EXPECT_EQ(pSetting->pITestFactory, pIFactory);
    QmGlobalSetting::SetTestFactory(nullptr);
}

TEST(GlobalSetting, DeviceListKeepsAtMost255Characters)
{
    // Of 300 characters the first 255 stay. The pointer check proves a copy was made, so the
    // caller's string may go away afterwards.
    const std::string sLong(300, 'x');
    QmGlobalSetting::SetDeviceList(sLong.c_str());
    const char* pList = QmGlobalSetting::GetSetting()->pDeviceList;
    ASSERT_NE(pList, nullptr);
    EXPECT_NE(pList, sLong.c_str());
    EXPECT_EQ(std::string(pList), sLong.substr(0, 255));
    // A null list is stored as an empty string, so readers of the field still get a valid pointer.
    QmGlobalSetting::SetDeviceList(nullptr);
    EXPECT_STREQ(QmGlobalSetting::GetSetting()->pDeviceList, "");
}

TEST(GlobalSetting, DeviceIpListIsCopied)
{
    SQmKPDeviceIp aRecords[2];
    // Bytes that count upwards make a missing, swapped or shifted record show in the memcmp.
    for (unsigned int i = 0; i < sizeof(aRecords); ++i)
        reinterpret_cast<unsigned char*>(aRecords)[i] = static_cast<unsigned char>(i);
    SQmGlobalSetting* pSetting = QmGlobalSetting::GetSetting();

    QmGlobalSetting::SetDeviceIpList(2, aRecords);
    ASSERT_EQ(pSetting->nDeviceIpCount, 2u);
    ASSERT_NE(pSetting->pDeviceIpList, aRecords);
    EXPECT_EQ(std::memcmp(pSetting->pDeviceIpList, aRecords, sizeof(aRecords)), 0);

    struct Case
    {
        const char* szName;
        unsigned int nCount;
        SQmKPDeviceIp* pList;
    };
    const Case cases[] = {
        {"count 0", 0, aRecords},
        {"null list with a count", 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        // Every case starts from a list of two, so a count of 0 afterwards can only come from the
        // call under test.
        QmGlobalSetting::SetDeviceIpList(2, aRecords);
        QmGlobalSetting::SetDeviceIpList(c.nCount, c.pList);
        EXPECT_EQ(pSetting->nDeviceIpCount, 0u);
    }
}

TEST(PlatformObjects, AreNotAvailable)
{
    IQmShareMemory* pIShareMemory = nullptr;
    IQmPipe* pIPipe = nullptr;
    EXPECT_FALSE(QmCreateShareMemory("name", 4096, true, &pIShareMemory));
    EXPECT_FALSE(QmCreatePipe("name", true, &pIPipe));
    EXPECT_EQ(pIShareMemory, nullptr);
    EXPECT_EQ(pIPipe, nullptr);
}
