/*
 * Drives pool threads through the kernel and through pools of its own, and checks the status a
 * thread reports on its way from ready to finished, exited, killed or quit. Most tests use a gated
 * job: started tells that it is running, gate lets it return, and bReturned tells that it has. The
 * worker hands its thread back after the job returns, so tests wait for the final status instead
 * of reading it at once. Other tests cover reuse, iteration under the lock, core pinning, a failed
 * start and jobs that outlive their pool.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "IQmThreadPool.h"
#include "QmKernel.h"
#include "QmLogUtils.h"
#include "ThreadTestSupport.h"
#include "kernel/CQmThreadPool.h"
#include "logging/QmFailureLog.h"
#include "logging/QmStandInLog.h"

using namespace qmtest;

namespace {

class ThreadTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_kernel.IsOpen()); }

    // A thread from the kernel with the gated job set.
    QmUniqueRef<IQmThread> ThreadWithJob(GatedJob& job, QmThreadProc fnProc = &GatedJob::Run)
    {
        QmUniqueRef<IQmThread> pIThread;
        EXPECT_TRUE(QmKernel::QmCreateThread(pIThread.Put(), 0xFFFFFFFFu));
        // A failed creation returns null, which the tests catch with their own ASSERT. The thread
        // gets just the job's address, so the job must live until it has returned.
        if (pIThread)
            pIThread->SetJob(fnProc, "gated job", &job);
        return pIThread;
    }

    // As a fixture member it outlives the locals of a test body, so their thread references are
    // dropped while the kernel is still open.
    KernelScope m_kernel;
};

// Has the signature of pthread_create and, like it, reports failure through the returned error
// number. No thread is started.
int FailToStart(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    return EAGAIN;
}

} // namespace

TEST_F(ThreadTest, JobRunsWithItsDataAndTheExitEvent)
{
    GatedJob job;
    auto pIThread = ThreadWithJob(job);
    ASSERT_TRUE(pIThread);
    EXPECT_EQ(pIThread->GetThreadStatus(), IQmThread::keThreadStatus_Ready);
    // The worker exists before Run: a ready thread already has its IDs.
    EXPECT_NE(pIThread->GetThreadKernelID(), 0u);
    EXPECT_NE(pIThread->GetThreadID(), pthread_t{});
    unsigned int nResult = 0;
    ASSERT_TRUE(pIThread->Run(&nResult));
    // A refused Run stores the same value, so success is told by the return value alone.
    EXPECT_EQ(nResult, 0xFFFFFFFFu);
    // Without this wait the job might not have begun yet. The closed gate then holds it, so the
    // Running status cannot slip past.
    ASSERT_TRUE(job.started.WaitOpen());
    EXPECT_EQ(pIThread->GetThreadStatus(), IQmThread::keThreadStatus_Running);
    EXPECT_NE(job.pIExitSeen.load(), nullptr);
    job.gate.Open();
    EXPECT_TRUE(WaitForStatus(pIThread.Get(), {IQmThread::keThreadStatus_Finished}));
    EXPECT_TRUE(job.bReturned);
}

TEST_F(ThreadTest, JobStartIsLoggedWithTheThreadAndTheNameCut)
{
    CQmStandInLog log;
    ASSERT_TRUE(log.IsOpen());
    log.Reset();
    ASSERT_EQ(QmLogUtils::Init(), 0);
    GatedJob job;
    QmUniqueRef<IQmThread> pIThread;
    ASSERT_TRUE(QmKernel::QmCreateThread(pIThread.Put(), 0xFFFFFFFFu));
    // Longer than the 254 characters the log record is expected to keep, so the cut is visible.
    const std::string sName(300, 'n');
    pIThread->SetJob(&GatedJob::Run, sName.c_str(), &job);
    // Opened ahead of Run, so the job goes through without stopping.
    job.gate.Open();
    ASSERT_TRUE(pIThread->Run(nullptr));
    ASSERT_TRUE(WaitForStatus(pIThread.Get(), {IQmThread::keThreadStatus_Finished}));
    QmLogUtils::Destroy();
    const auto vRecords = log.Records();
    ASSERT_EQ(vRecords.size(), 1u);
    EXPECT_EQ(vRecords[0].nLevel, 3);
    EXPECT_EQ(vRecords[0].strText,
              "ThreadID " + std::to_string(pIThread->GetThreadKernelID()) + " Fun Name " + sName.substr(0, 254));
}

TEST_F(ThreadTest, FinishedThreadIsHandedOutAgainWithoutItsJob)
{
    GatedJob job;
    auto pIThread = ThreadWithJob(job);
    ASSERT_TRUE(pIThread);
    job.gate.Open();
    ASSERT_TRUE(pIThread->Run(nullptr));
    ASSERT_TRUE(WaitForStatus(pIThread.Get(), {IQmThread::keThreadStatus_Finished}));
    // Kept for comparing addresses only; the reference itself is given up on the next line.
    IQmThread* pIFirst = pIThread.Get();
    pIThread.Reset();

    QmUniqueRef<IQmThread> pIAgain;
    ASSERT_TRUE(QmKernel::QmCreateThread(pIAgain.Put(), 0xFFFFFFFFu));
    EXPECT_EQ(pIAgain.Get(), pIFirst);
    EXPECT_EQ(pIAgain->GetThreadStatus(), IQmThread::keThreadStatus_Ready);
    unsigned int nResult = 0;
    // The earlier job must not run a second time for a new client: without a SetJob of its own,
    // Run is refused and the thread stays ready.
    EXPECT_FALSE(pIAgain->Run(&nResult));
    EXPECT_EQ(nResult, 0xFFFFFFFFu);
    EXPECT_EQ(pIAgain->GetThreadStatus(), IQmThread::keThreadStatus_Ready);
}

// A job that throws has returned all the same: its worker lives on, the
// thread goes back to the pool and runs the next job it is given.
TEST_F(ThreadTest, JobThatThrowsIsLoggedAndItsThreadServesAgain)
{
    CQmFailureLog log;
    ASSERT_TRUE(log.IsOpen());
    GatedJob job;
    // The return type is spelled out because a body that just throws would be deduced as void and
    // not convert to QmThreadProc.
    auto pIThread = ThreadWithJob(job, [](void*, IQmEvent*) -> unsigned int { throw std::runtime_error("broke"); });
    ASSERT_TRUE(pIThread);
    ASSERT_TRUE(pIThread->Run(nullptr));
    ASSERT_TRUE(WaitForStatus(pIThread.Get(), {IQmThread::keThreadStatus_Finished}));
    EXPECT_EQ(log.Failures(), std::vector<std::string>{"Thread Job Threw broke"});
    IQmThread* pIFirst = pIThread.Get();
    pIThread.Reset();

    auto pIAgain = ThreadWithJob(job);
    // The same thread object comes back, so the job below runs on the one whose job threw.
    ASSERT_EQ(pIAgain.Get(), pIFirst);
    job.gate.Open();
    ASSERT_TRUE(pIAgain->Run(nullptr));
    EXPECT_TRUE(WaitForStatus(pIAgain.Get(), {IQmThread::keThreadStatus_Finished}));
    EXPECT_TRUE(job.bReturned);
}

TEST_F(ThreadTest, StopWaitsUntilTheJobHasReturned)
{
    GatedJob job;
    auto pIThread = ThreadWithJob(job, &GatedJob::RunUntilExit);
    ASSERT_TRUE(pIThread);
    ASSERT_TRUE(pIThread->Run(nullptr));
    ASSERT_TRUE(job.started.WaitOpen());
    // Nobody opens the gate, so Stop itself has to bring the job to its end. bReturned is read
    // next without waiting, which holds only if Stop blocks until then.
    pIThread->Stop();
    EXPECT_TRUE(job.bReturned);
    EXPECT_NE(pIThread->GetThreadStatus(), IQmThread::keThreadStatus_Running);
}

TEST_F(ThreadTest, ExitOnAReadyThreadReturnsItAsExited)
{
    GatedJob job;
    auto pIThread = ThreadWithJob(job);
    ASSERT_TRUE(pIThread);
    // No job is running, so there is nothing to wait for; the job that was set must not start
    // either.
    pIThread->Exit(100);
    EXPECT_EQ(pIThread->GetThreadStatus(), IQmThread::keThreadStatus_Exited);
    EXPECT_FALSE(job.started.IsOpen());
}

TEST_F(ThreadTest, ExitGivesUpOnAJobThatIgnoresTheExitEvent)
{
    GatedJob job;
    auto pIThread = ThreadWithJob(job);
    ASSERT_TRUE(pIThread);
    ASSERT_TRUE(pIThread->Run(nullptr));
    ASSERT_TRUE(job.started.WaitOpen());
    const QmSteadyTime tStart = QmSteadyNow();
    pIThread->Exit(100);
    const double dElapsed = QmElapsedMilliseconds(tStart);
    // The lower bound shows that Exit waited out its 100 ms for the job; the upper one leaves
    // slack for a busy machine.
    EXPECT_GE(dElapsed, 100.0);
    EXPECT_LT(dElapsed, 100.0 + c_nPatienceMs);
    EXPECT_EQ(pIThread->GetThreadStatus(), IQmThread::keThreadStatus_Killed);
    // A killed thread no longer gives out a thread ID, although its worker is still inside the
    // job.
    EXPECT_EQ(pIThread->GetThreadID(), pthread_t{});
    // The job goes on, and its worker hands the thread back when it returns.
    EXPECT_FALSE(job.bReturned);
    job.gate.Open();
    // The status moves on from Killed to Finished. Waiting here also keeps job alive until the
    // worker is done with it.
    EXPECT_TRUE(WaitForStatus(pIThread.Get(), {IQmThread::keThreadStatus_Finished}));
}

TEST(ThreadPool, IteratesTheThreadsInUseUnderTheLock)
{
    // Declared before the pool and so destroyed after it.
    GatedJob job;
    QmUniqueRef<IQmThreadPool> pIPool;
    ASSERT_TRUE(QmCreateThreadPool(2, pIPool.Put()));
    QmUniqueRef<IQmThread> pIOne, pITwo;
    ASSERT_TRUE(pIPool->QueryThread(pIOne.Put(), 0xFFFFFFFFu));
    ASSERT_TRUE(pIPool->QueryThread(pITwo.Put(), 0xFFFFFFFFu));
    pIOne->SetJob(&GatedJob::Run, "gated job", &job);

    // Takes the pool's lock and answers the number of threads in use; EndGetThread must follow to
    // let the lock go.
    EXPECT_EQ(pIPool->BeginGetThread(), 2u);
    std::set<IQmThread*> sSeen;
    IQmThread* pINext = nullptr;
    while (pIPool->GetNextThread(&pINext))
        sSeen.insert(pINext);
    EXPECT_EQ(sSeen, (std::set<IQmThread*>{pIOne.Get(), pITwo.Get()}));
    // While the lock is held a job that returned cannot be handed back.
    job.gate.Open();
    ASSERT_TRUE(pIOne->Run(nullptr));
    // Waits for bReturned and not for Finished, which cannot come before EndGetThread lets the
    // worker hand the thread back.
    ASSERT_TRUE(WaitFor([&] { return job.bReturned.load(); }));
    EXPECT_EQ(pIOne->GetThreadStatus(), IQmThread::keThreadStatus_Running);
    pIPool->EndGetThread();
    EXPECT_TRUE(WaitForStatus(pIOne.Get(), {IQmThread::keThreadStatus_Finished}));
    // The finished thread no longer counts as in use, even though pIOne still refers to it.
    EXPECT_EQ(pIPool->BeginGetThread(), 1u);
    pIPool->EndGetThread();
}

TEST(ThreadPool, RefusesNullOutPointers)
{
    EXPECT_FALSE(QmCreateThreadPool(1, nullptr));
    QmUniqueRef<IQmThreadPool> pIPool;
    ASSERT_TRUE(QmCreateThreadPool(1, pIPool.Put()));
    EXPECT_FALSE(pIPool->QueryThread(nullptr, 0));
    EXPECT_FALSE(pIPool->GetNextThread(nullptr));
    EXPECT_FALSE(pIPool->SetThreadExeCore(nullptr, 0));
}

TEST(ThreadPool, PinsOnlyToACoreBelowTheCount)
{
    QmUniqueRef<IQmThreadPool> pIPool;
    ASSERT_TRUE(QmCreateThreadPool(1, pIPool.Put()));
    const std::vector<int> vProcessors = AllowedProcessors();
    const unsigned int nCores = pIPool->GetCpuCoreCount();
    ASSERT_EQ(nCores, vProcessors.size());
    // New workers start with the affinity of the thread that creates them.
    const cpu_set_t sInherited = AffinityOf(0);

    // Valid indices run from 0 to nCores - 1, so nCores is the first one out of range. QueryThread
    // still serves a thread for such an index but leaves it unpinned, while SetThreadExeCore
    // answers false.
    for (unsigned int nCore : {0xFFFFFFFFu, nCores}) {
        SCOPED_TRACE(nCore);
        QmUniqueRef<IQmThread> pIThread;
        ASSERT_TRUE(pIPool->QueryThread(pIThread.Put(), nCore));
        const cpu_set_t sSet = AffinityOf(static_cast<int>(pIThread->GetThreadKernelID()));
        EXPECT_TRUE(CPU_EQUAL(&sSet, &sInherited));
        EXPECT_FALSE(pIPool->SetThreadExeCore(pIThread.Get(), nCore));
    }

    // Core indices name the processors of the process's mask, in order.
    const unsigned int nLast = nCores - 1;
    QmUniqueRef<IQmThread> pIPinned;
    ASSERT_TRUE(pIPool->QueryThread(pIPinned.Put(), nLast));
    // An index is not a processor number: if the process may use processors 2 and 5, nLast is 1
    // and means processor 5.
    EXPECT_TRUE(IsPinnedTo(AffinityOf(static_cast<int>(pIPinned->GetThreadKernelID())), vProcessors[nLast]));
    QmUniqueRef<IQmThread> pIMoved;
    ASSERT_TRUE(pIPool->QueryThread(pIMoved.Put(), 0xFFFFFFFFu));
    EXPECT_TRUE(pIPool->SetThreadExeCore(pIMoved.Get(), 0));
    EXPECT_TRUE(IsPinnedTo(AffinityOf(static_cast<int>(pIMoved->GetThreadKernelID())), vProcessors[0]));
}

// A thread that is itself pinned creates a pool that still sees every
// processor of the process.
TEST(ThreadPool, CoreCountIsTheProcesssMaskNotTheCallingThreads)
{
    const std::vector<int> vProcessors = AllowedProcessors();
    if (vProcessors.size() < 2)
        GTEST_SKIP() << "needs 2 processors";
    unsigned int nCores = 0;
    // A thread of its own takes the narrowed affinity with it when it ends. A failing ASSERT
    // leaves just the lambda; nCores then stays 0 and the comparison after the join fails.
    std::thread([&] {
        cpu_set_t sOne;
        CPU_ZERO(&sOne);
        CPU_SET(vProcessors.back(), &sOne);
        ASSERT_EQ(sched_setaffinity(0, sizeof(sOne), &sOne), 0);
        QmUniqueRef<IQmThreadPool> pIPool;
        ASSERT_TRUE(QmCreateThreadPool(1, pIPool.Put()));
        nCores = pIPool->GetCpuCoreCount();
    }).join();
    EXPECT_EQ(nCores, vProcessors.size());
}

TEST(ThreadPool, FailedWorkerStartAnswersAtOnce)
{
    QmUniqueRef<IQmThreadPool> pIPool;
    // The third argument replaces the function that starts workers.
    ASSERT_TRUE(CQmThreadPool::CreateInstance(1, pIPool.Put(), &FailToStart));
    const QmSteadyTime tStart = QmSteadyNow();
    IQmThread* pIThread = nullptr;
    EXPECT_FALSE(pIPool->QueryThread(&pIThread, 0xFFFFFFFFu));
    EXPECT_EQ(pIThread, nullptr);
    // The pool must not sit waiting for a worker that was never started.
    EXPECT_LT(QmElapsedMilliseconds(tStart), c_nPatienceMs);
    // The failed request leaves no entry among the threads in use. The call still takes the lock,
    // so it needs its EndGetThread.
    EXPECT_EQ(pIPool->BeginGetThread(), 0u);
    pIPool->EndGetThread();
}

TEST(ThreadPool, DestructionStopsRunningJobsAndEndsEveryWorker)
{
    QmUniqueRef<IQmThreadPool> pIPool;
    ASSERT_TRUE(QmCreateThreadPool(2, pIPool.Put()));
    GatedJob running;
    QmUniqueRef<IQmThread> pIRunning, pIReady, pIIdle;
    ASSERT_TRUE(pIPool->QueryThread(pIRunning.Put(), 0xFFFFFFFFu));
    ASSERT_TRUE(pIPool->QueryThread(pIReady.Put(), 0xFFFFFFFFu));
    // A third thread from a pool created with 2: that number is no upper limit.
    ASSERT_TRUE(pIPool->QueryThread(pIIdle.Put(), 0xFFFFFFFFu));
    pIRunning->SetJob(&GatedJob::RunUntilExit, "until exit", &running);
    ASSERT_TRUE(pIRunning->Run(nullptr));
    ASSERT_TRUE(running.started.WaitOpen());
    // Gives three different states for the destruction to deal with: running, ready and exited.
    pIIdle->Exit(0);
    ASSERT_EQ(pIIdle->GetThreadStatus(), IQmThread::keThreadStatus_Exited);

    // The thread references are kept, so the objects outlive the pool and can still be asked for
    // their status.
    pIPool.Reset();
    // Read without waiting: the destruction must not return before the running job has.
    EXPECT_TRUE(running.bReturned);
    for (IQmThread* pIThread : {pIRunning.Get(), pIReady.Get(), pIIdle.Get()})
        EXPECT_EQ(pIThread->GetThreadStatus(), IQmThread::keThreadStatus_Quit);
}

// A job that outlives its pool (given up on by Exit) returns into a worker
// that must touch neither the freed pool nor the thread object.
TEST(ThreadPool, KilledJobReturningAfterThePoolIsGoneTouchesNothingFreed)
{
    // The job and the thread reference stand outside the inner scope because both are used after
    // the pool is gone.
    GatedJob job;
    QmUniqueRef<IQmThread> pIThread;
    {
        QmUniqueRef<IQmThreadPool> pIPool;
        ASSERT_TRUE(QmCreateThreadPool(1, pIPool.Put()));
        ASSERT_TRUE(pIPool->QueryThread(pIThread.Put(), 0xFFFFFFFFu));
        pIThread->SetJob(&GatedJob::Run, "gated job", &job);
        ASSERT_TRUE(pIThread->Run(nullptr));
        ASSERT_TRUE(job.started.WaitOpen());
        // With no time to wait, Exit gives up at once on the job, which is held at its closed
        // gate. Otherwise the pool's end would have a running job to stop.
        pIThread->Exit(0);
        ASSERT_EQ(pIThread->GetThreadStatus(), IQmThread::keThreadStatus_Killed);
    }
    // Opened only now, so the job is certain to return after the pool's destruction.
    job.gate.Open();
    // The worker's last hand-back reports the end it reached.
    EXPECT_TRUE(WaitForStatus(pIThread.Get(), {IQmThread::keThreadStatus_Quit}));
}

// The same when the client lets go of the thread before the job returns.
TEST(ThreadPool, KilledJobOutlivingEveryReferenceEndsCleanly)
{
    GatedJob job;
    {
        QmUniqueRef<IQmThreadPool> pIPool;
        ASSERT_TRUE(QmCreateThreadPool(1, pIPool.Put()));
        // Declared after the pool, so this last client reference is dropped first and the pool
        // follows.
        QmUniqueRef<IQmThread> pIThread;
        ASSERT_TRUE(pIPool->QueryThread(pIThread.Put(), 0xFFFFFFFFu));
        pIThread->SetJob(&GatedJob::Run, "gated job", &job);
        ASSERT_TRUE(pIThread->Run(nullptr));
        ASSERT_TRUE(job.started.WaitOpen());
        pIThread->Exit(0);
    }
    job.gate.Open();
    // No thread object is left to ask for a status, so the job's own flag is what can be watched.
    // The wait also keeps job alive until it has set it.
    EXPECT_TRUE(WaitFor([&] { return job.bReturned.load(); }));
}
