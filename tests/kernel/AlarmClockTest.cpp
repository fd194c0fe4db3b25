#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "IQmAlarmClock.h"
#include "QmLogUtils.h"
#include "QmSleep.h"
#include "kernel/QmSteadyClock.h"
#include "kernel/QmUniqueRef.h"
#include "logging/QmStandInLog.h"

namespace {

constexpr double c_dSlackMs = 2000.0;

class AlarmClockTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QmCreateAlarmClock(m_pIClock.Put())); }

    // Spins until the running clock reports its time-out.
    void WaitUntilTimedOut()
    {
        bool bStopped = true;
        while (!m_pIClock->IsTimeOut(bStopped))
            ASSERT_FALSE(bStopped);
    }

    QmUniqueRef<IQmAlarmClock> m_pIClock;
};

} // namespace

TEST(AlarmClockFactory, NullOutPointerFails)
{
    EXPECT_FALSE(QmCreateAlarmClock(nullptr));
}

TEST_F(AlarmClockTest, NewClockIsStopped)
{
    bool bStopped = false;
    EXPECT_FALSE(m_pIClock->IsTimeOut(bStopped));
    EXPECT_TRUE(bStopped);
    const QmSteadyTime tStart = QmSteadyNow();
    EXPECT_TRUE(m_pIClock->Wait());
    EXPECT_LT(QmElapsedMilliseconds(tStart), c_dSlackMs);
    // Restarting a stopped clock does not make it run.
    m_pIClock->ReStartRecord();
    EXPECT_FALSE(m_pIClock->IsTimeOut(bStopped));
    EXPECT_TRUE(bStopped);
}

TEST_F(AlarmClockTest, WaitAnswersFalseOnlyAfterTheTimeOut)
{
    CQmStandInLog log;
    ASSERT_TRUE(log.IsOpen());
    log.Reset();
    ASSERT_EQ(QmLogUtils::Init(), 0);
    // Noted before the clock starts: a thread held up between the two calls
    // must not make the measured wait look shorter than the time-out.
    const QmSteadyTime tStart = QmSteadyNow();
    m_pIClock->StartRecord(100);
    EXPECT_FALSE(m_pIClock->Wait());
    const double dElapsed = QmElapsedMilliseconds(tStart);
    EXPECT_GE(dElapsed, 100.0);
    EXPECT_LT(dElapsed, 100.0 + c_dSlackMs);
    QmLogUtils::Destroy();
    const auto vRecords = log.Records();
    ASSERT_EQ(vRecords.size(), 1u);
    EXPECT_EQ(vRecords[0].nLevel, 3);
    double dLogged = 0;
    ASSERT_EQ(std::sscanf(vRecords[0].strText.c_str(), "TimeOut %lf", &dLogged), 1);
    EXPECT_GE(dLogged, 100.0);
    // A timed-out clock keeps running until it is stopped.
    bool bStopped = true;
    EXPECT_TRUE(m_pIClock->IsTimeOut(bStopped));
    EXPECT_FALSE(bStopped);
    m_pIClock->StopRecord();
    EXPECT_FALSE(m_pIClock->IsTimeOut(bStopped));
    EXPECT_TRUE(bStopped);
}

TEST_F(AlarmClockTest, StopFromAnotherThreadEndsTheWait)
{
    m_pIClock->StartRecord(60000);
    std::thread stopper([&] { m_pIClock->StopRecord(); });
    const QmSteadyTime tStart = QmSteadyNow();
    EXPECT_TRUE(m_pIClock->Wait());
    EXPECT_LT(QmElapsedMilliseconds(tStart), c_dSlackMs);
    stopper.join();
}

TEST_F(AlarmClockTest, RestartBeginsTheIntervalAgain)
{
    m_pIClock->StartRecord(100);
    WaitUntilTimedOut();
    m_pIClock->ReStartRecord();
    bool bStopped = true;
    EXPECT_FALSE(m_pIClock->IsTimeOut(bStopped));
    EXPECT_FALSE(bStopped);
}

// A clock restarted with a long time-out must never look timed out to a thread
// that tests it while the restart is under way. The window is narrow, so this
// mainly lets the race detector see the restart and the test side by side.
TEST_F(AlarmClockTest, StartNeverShowsTheOldIntervalAsRunning)
{
    for (int nRound = 0; nRound < 200; ++nRound) {
        m_pIClock->StartRecord(0);
        WaitUntilTimedOut();
        m_pIClock->StopRecord();

        std::atomic<bool> bSawTimeOut{false};
        std::thread reader([&] {
            bool bStopped = true;
            while (bStopped)
                if (m_pIClock->IsTimeOut(bStopped))
                    bSawTimeOut = true;
        });
        m_pIClock->StartRecord(60000);
        reader.join();
        ASSERT_FALSE(bSawTimeOut.load()) << "round " << nRound;
    }
}
