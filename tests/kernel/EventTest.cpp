/*
 * Tests the kernel's waiting primitives: auto-reset and manual-reset events, a signal that can end
 * as signaled or canceled, and the millisecond sleep. Behaviour common to both event kinds runs as
 * a parameterised suite, and what differs has its own tests. Timing is measured on the steady
 * clock, with a strict lower bound and a loose upper one so that a busy machine does not cause
 * failures. Threads capture local objects by reference, so each is joined before its test ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "QmKernel.h"
#include "QmSafeRelease.h"
#include "QmSleep.h"
#include "kernel/QmSleepDuration.h"
#include "kernel/QmSteadyClock.h"
#include "kernel/QmUniqueRef.h"

namespace {

// Generous upper bound for a wait that should end at once or on a signal.
constexpr double c_dSlackMs = 2000.0;

// Uses EXPECT because a gtest ASSERT needs a function returning void. Callers therefore check the
// returned reference themselves before using it.
QmUniqueRef<IQmEvent> MakeEvent(bool bManualReset, bool bInitialState)
{
    QmUniqueRef<IQmEvent> pIEvent;
    EXPECT_TRUE(QmKernel::QmCreateEvent(bManualReset, bInitialState, pIEvent.Put()));
    return pIEvent;
}

// The parameter is the bManualReset argument: false for auto-reset, true for manual-reset.
class EventKindTest : public testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(EventKindTest, SetAndResetSwitchTheState)
{
    auto pIEvent = MakeEvent(GetParam(), false);
    ASSERT_TRUE(pIEvent);
    EXPECT_FALSE(pIEvent->WaitEvent(0));
    pIEvent->SetEvent();
    EXPECT_TRUE(pIEvent->WaitEvent(0));
    // Set again because in the auto-reset case the wait above has already consumed the signal.
    // Without this, ResetEvent would have nothing to clear and the last check would pass
    // regardless.
    pIEvent->SetEvent();
    pIEvent->ResetEvent();
    EXPECT_FALSE(pIEvent->WaitEvent(0));
}

TEST_P(EventKindTest, TimedWaitNeverEndsEarly)
{
    auto pIEvent = MakeEvent(GetParam(), false);
    ASSERT_TRUE(pIEvent);
    const QmSteadyTime tStart = QmSteadyNow();
    EXPECT_FALSE(pIEvent->WaitEvent(50));
    const double dElapsed = QmElapsedMilliseconds(tStart);
    EXPECT_GE(dElapsed, 50.0);
    EXPECT_LT(dElapsed, 50.0 + c_dSlackMs);
}

// The longest time-out is an ordinary one: it must not wrap into a short wait.
TEST_P(EventKindTest, LongestWaitEndsWhenSetFromAnotherThread)
{
    auto pIEvent = MakeEvent(GetParam(), false);
    ASSERT_TRUE(pIEvent);
    // The thread may run before or after the wait starts. A set event stays set until it is
    // consumed or reset, so neither order loses the wake-up.
    std::thread setter([&] { pIEvent->SetEvent(); });
    EXPECT_TRUE(pIEvent->WaitEvent(0xFFFFFFFFu));
    setter.join();
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventKindTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Gives the cases readable names that end in /Auto and /Manual
                             // instead of an index.
                             return info.param ? std::string("Manual") : std::string("Auto");
                         });

TEST(EventFactory, NullOutPointerFails)
{
    EXPECT_FALSE(QmKernel::QmCreateEvent(true, false, nullptr));
    EXPECT_FALSE(QmKernel::QmCreateEvent(false, false, nullptr));
    EXPECT_FALSE(QmKernel::QmCreateSignal(nullptr));
}

TEST(AutoEvent, SuccessfulWaitConsumesTheSignal)
{
    auto pIEvent = MakeEvent(false, true);
    ASSERT_TRUE(pIEvent);
    EXPECT_TRUE(pIEvent->WaitEvent(0));
    EXPECT_FALSE(pIEvent->WaitEvent(0));
}

TEST(AutoEvent, OneSetReleasesExactlyOneOfTwoWaiters)
{
    auto pIEvent = MakeEvent(false, false);
    ASSERT_TRUE(pIEvent);
    std::atomic<int> nReleased{0};
    std::vector<std::thread> vWaiters;
    for (int i = 0; i < 2; ++i)
        vWaiters.emplace_back([&] {
            // The wait is limited because one of the two threads is meant to go unreleased; an
            // endless wait would block its join. If SetEvent runs before both waits, the first
            // thread to arrive takes the signal and the count is still 1.
            if (pIEvent->WaitEvent(300))
                ++nReleased;
        });
    pIEvent->SetEvent();
    for (auto& waiter : vWaiters)
        waiter.join();
    EXPECT_EQ(nReleased.load(), 1);
}

TEST(ManualEvent, OneSetReleasesEveryWaiterUntilReset)
{
    auto pIEvent = MakeEvent(true, false);
    ASSERT_TRUE(pIEvent);
    std::atomic<int> nReleased{0};
    std::vector<std::thread> vWaiters;
    for (int i = 0; i < 4; ++i)
        vWaiters.emplace_back([&] {
            // An endless wait is fine here: the event stays set, so threads that start late pass
            // as well.
            if (pIEvent->WaitEvent(0xFFFFFFFFu))
                ++nReleased;
        });
    pIEvent->SetEvent();
    for (auto& waiter : vWaiters)
        waiter.join();
    EXPECT_EQ(nReleased.load(), 4);
    // Two successful waits in a row show that waiting does not consume a manual-reset event; only
    // ResetEvent clears it.
    EXPECT_TRUE(pIEvent->WaitEvent(0));
    EXPECT_TRUE(pIEvent->WaitEvent(0));
    pIEvent->ResetEvent();
    EXPECT_FALSE(pIEvent->WaitEvent(0));
}

// The first of Signal and CanCel decides the state, and the later call does not change it until
// ClearResource.
TEST(Signal, FirstOutcomeWinsAndClearResourceRearms)
{
    struct Case
    {
        const char* szName;
        bool bSignalFirst;
        unsigned int nExpected;
    };
    const Case cases[] = {
        {"signal then cancel", true, IQmSignal::keSignalState_Signaled},
        {"cancel then signal", false, IQmSignal::keSignalState_Canceled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        QmUniqueRef<IQmSignal> pISignal;
        ASSERT_TRUE(QmKernel::QmCreateSignal(pISignal.Put()));
        EXPECT_EQ(pISignal->Wait(0), IQmSignal::keSignalState_Waiting);
        if (c.bSignalFirst) {
            pISignal->Signal();
            pISignal->CanCel();
        } else {
            pISignal->CanCel();
            pISignal->Signal();
        }
        EXPECT_EQ(pISignal->Wait(0), c.nExpected);
        // A second wait gives the same outcome, so reading it does not consume it. With this
        // time-out, a lost outcome would hang the test.
        EXPECT_EQ(pISignal->Wait(0xFFFFFFFFu), c.nExpected);
        pISignal->ClearResource();
        EXPECT_EQ(pISignal->Wait(0), IQmSignal::keSignalState_Waiting);
    }
}

TEST(Signal, WaitEndsOnOutcomeFromAnotherThreadOrAfterTimeOut)
{
    QmUniqueRef<IQmSignal> pISignal;
    ASSERT_TRUE(QmKernel::QmCreateSignal(pISignal.Put()));

    const QmSteadyTime tStart = QmSteadyNow();
    // A time-out has no code of its own: the wait reports the still-waiting state, and the same
    // object is used again below.
    EXPECT_EQ(pISignal->Wait(30), IQmSignal::keSignalState_Waiting);
    EXPECT_GE(QmElapsedMilliseconds(tStart), 30.0);

    std::thread canceller([&] { pISignal->CanCel(); });
    EXPECT_EQ(pISignal->Wait(0xFFFFFFFFu), IQmSignal::keSignalState_Canceled);
    canceller.join();
}

TEST(Sleep, CountsMicrosecondsIn64Bits)
{
    EXPECT_EQ(QmSleepDuration(1).count(), 1000);
    // 4294967 is the last millisecond count whose microseconds fit in 32 bits, as 2^32 is
    // 4294967296. One more gives 4294968000, which would wrap to just 704 microseconds.
    EXPECT_EQ(QmSleepDuration(4294967).count(), 4294967000LL);
    EXPECT_EQ(QmSleepDuration(4294968).count(), 4294968000LL);
    EXPECT_EQ(QmSleepDuration(0xFFFFFFFFu).count(), 4294967295000LL);
}

TEST(Sleep, SleepsAtLeastTheTimeAsked)
{
    const QmSteadyTime tStart = QmSteadyNow();
    QmSleep(20);
    const double dElapsed = QmElapsedMilliseconds(tStart);
    EXPECT_GE(dElapsed, 20.0);
    EXPECT_LT(dElapsed, 20.0 + c_dSlackMs);
}
