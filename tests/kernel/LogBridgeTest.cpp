#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "QmLogUtils.h"
#include "logging/QmStandInLog.h"

namespace {

// Gives each level one bit of the mask, valid for levels 0 to 31: Level(1) | Level(4) is 2 + 16 =
// 18.
constexpr unsigned int Level(int nLevel)
{
    return 1u << nLevel;
}

// Holds the stand-in loaded for the whole test so its records stay readable,
// and starts every test from its defaults.
class LogBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without the
        // library.
        ASSERT_TRUE(m_log.IsOpen()) << "libQmLog.so must be on the library path";
        m_log.Reset();
    }

    CQmStandInLog m_log;
};

} // namespace

TEST_F(LogBridgeTest, NothingIsPassedBeforeInit)
{
    QmLogUtils::PrintLog(keLogLevel_Failure, "before %d", 1);
    QmLogUtils::SetLogParam(4, 5);
    QmLogUtils::Destroy(); // without a matching Init: nothing
    EXPECT_TRUE(m_log.Records().empty());
    EXPECT_EQ(m_log.LastParams(nullptr, nullptr), 0);
    EXPECT_EQ(m_log.LiveLoggers(), 0);
}

TEST_F(LogBridgeTest, InitIsCountedAndTheLastDestroyDeletesTheLogger)
{
    ASSERT_EQ(QmLogUtils::Init(), 0);
    ASSERT_EQ(QmLogUtils::Init(), 0);
    EXPECT_EQ(m_log.LiveLoggers(), 1); // the second Init only counts

    QmLogUtils::Destroy();
    EXPECT_EQ(m_log.LiveLoggers(), 1);
    QmLogUtils::PrintLog(keLogLevel_Trace, "still loaded");

    QmLogUtils::Destroy();
    EXPECT_EQ(m_log.LiveLoggers(), 0);
    QmLogUtils::Destroy(); // a third one does nothing
    QmLogUtils::PrintLog(keLogLevel_Trace, "after the last Destroy");

    const auto vRecords = m_log.Records();
    ASSERT_EQ(vRecords.size(), 1u);
    EXPECT_EQ(vRecords[0].strText, "still loaded");
}

TEST_F(LogBridgeTest, OnlyEnabledLevelsArePassed)
{
    ASSERT_EQ(QmLogUtils::Init(), 0);
    m_log.SetEnabledLevels(Level(keLogLevel_Failure) | Level(keLogLevel_Marker));
    QmLogUtils::PrintLog(keLogLevel_Failure, "failure %d", -1);
    QmLogUtils::PrintLog(keLogLevel_Trace, "trace");
    QmLogUtils::PrintLog(keLogLevel_Marker, "%s start", "QmImageUtils::ISPBeautify");
    QmLogUtils::Destroy();

    const auto vRecords = m_log.Records();
    ASSERT_EQ(vRecords.size(), 2u);
    EXPECT_EQ(vRecords[0].nLevel, 1);
    EXPECT_EQ(vRecords[0].strText, "failure -1");
    EXPECT_EQ(vRecords[1].nLevel, 4);
    EXPECT_EQ(vRecords[1].strText, "QmImageUtils::ISPBeautify start");
}

TEST_F(LogBridgeTest, TheFinishedTextReachesTheLoggerAsData)
{
    ASSERT_EQ(QmLogUtils::Init(), 0);
    // Conversions inside the values must arrive untouched: the text is
    // formatted once, by the bridge.
    QmLogUtils::PrintLog(keLogLevel_Trace, "%s|%d", "100%s %n %%", 7);
    QmLogUtils::PrintLog(keLogLevel_Trace, "TimeOut %lf", 1.5);
    QmLogUtils::Destroy();

    const auto vRecords = m_log.Records();
    ASSERT_EQ(vRecords.size(), 2u);
    EXPECT_EQ(vRecords[0].strText, "100%s %n %%|7");
    EXPECT_EQ(vRecords[1].strText, "TimeOut 1.500000");
}

TEST_F(LogBridgeTest, LongMessagesAreCutTo1023Characters)
{
    ASSERT_EQ(QmLogUtils::Init(), 0);
    std::string strLong(2000, 'x');
    strLong[1022] = 'y';
    QmLogUtils::PrintLog(keLogLevel_Failure, "%s", strLong.c_str());
    QmLogUtils::Destroy();

    const auto vRecords = m_log.Records();
    ASSERT_EQ(vRecords.size(), 1u);
    EXPECT_EQ(vRecords[0].strText, strLong.substr(0, 1023));
}

TEST_F(LogBridgeTest, SetLogParamPassesBothValuesWhileLoaded)
{
    ASSERT_EQ(QmLogUtils::Init(), 0);
    // Two different values, one of them negative, would reveal swapped arguments or a lost sign.
    QmLogUtils::SetLogParam(-3, 42);
    QmLogUtils::Destroy();
    QmLogUtils::SetLogParam(8, 9); // unloaded: dropped

    int nParam1 = 0;
    int nParam2 = 0;
    // Had the call after Destroy come through, the values read here would be 8 and 9.
    EXPECT_EQ(m_log.LastParams(&nParam1, &nParam2), 1);
    EXPECT_EQ(nParam1, -3);
    EXPECT_EQ(nParam2, 42);
}

TEST_F(LogBridgeTest, AFailingFactoryIsAnsweredAndItsLibraryClosed)
{
    m_log.SetFactoryResult(-7);
    EXPECT_EQ(QmLogUtils::Init(), -7);
    EXPECT_EQ(m_log.LiveLoggers(), 0);
    QmLogUtils::PrintLog(keLogLevel_Failure, "not loaded");
    QmLogUtils::Destroy(); // nothing was counted
    EXPECT_TRUE(m_log.Records().empty());
}

TEST_F(LogBridgeTest, MessagesFromManyThreadsAllArrive)
{
    ASSERT_EQ(QmLogUtils::Init(), 0);
    constexpr int c_nThreads = 8;
    constexpr int c_nPerThread = 200;
    std::vector<std::thread> vThreads;
    for (int t = 0; t < c_nThreads; ++t)
        vThreads.emplace_back([t] {
            for (int i = 0; i < c_nPerThread; ++i)
                QmLogUtils::PrintLog(keLogLevel_Trace, "thread %d message %d", t, i);
        });
    for (auto& thread : vThreads)
        thread.join();
    QmLogUtils::Destroy();
    EXPECT_EQ(m_log.Records().size(), static_cast<std::size_t>(c_nThreads * c_nPerThread));
}

// Without a handle of its own the test sees whether the bridge unloads.
TEST(LogBridgeLoading, TheLastDestroyUnloadsTheLibrary)
{
    // The handle of an earlier fixture must be gone by now, or the later check for unloading would
    // prove nothing.
    ASSERT_FALSE(CQmStandInLog::IsLoaded());
    ASSERT_EQ(QmLogUtils::Init(), 0);
    EXPECT_TRUE(CQmStandInLog::IsLoaded());
    QmLogUtils::Destroy();
    EXPECT_FALSE(CQmStandInLog::IsLoaded());
}

TEST(LogBridgeLoading, AFailedInitLeavesTheLibraryUnloadedAndTheNextOneStartsAfresh)
{
    {
        // The inner scope drops this handle before the check below, so whatever still kept the
        // library loaded would be the bridge's.
        CQmStandInLog log;
        ASSERT_TRUE(log.IsOpen());
        log.Reset();
        log.SetFactoryResult(5);
        EXPECT_EQ(QmLogUtils::Init(), 5);
    }
    // Only the test's own handle kept it loaded: the failed Init closed its.
    EXPECT_FALSE(CQmStandInLog::IsLoaded());

    // The factory result 5 was set in the copy that has been unloaded, so it no longer applies to
    // this Init.
    ASSERT_EQ(QmLogUtils::Init(), 0); // a fresh copy, whose factory succeeds
    QmLogUtils::Destroy();
    EXPECT_FALSE(CQmStandInLog::IsLoaded());
}
