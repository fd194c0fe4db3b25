#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CQmCPUTaskController.h"
#include "IQmCPUTaskExecutor.h"
#include "QmKernel.h"
#include "ThreadTestSupport.h"
#include "kernel/CQmCPUTaskSingleExecutor.h"
#include "kernel/CQmThreadPool.h"
#include "kernel/QmKernelStart.h"
#include "logging/QmFailureLog.h"

using namespace qmtest;

namespace {

// Job data of a task: counts its runs, may wait at a gate first, records the
// affinity of the thread that ran it, and returns the result it is given.
struct TaskJob
{
    explicit TaskJob(unsigned int nResult = 0, bool bGated = false) : nResult(nResult), bGated(bGated)
    {
        if (!bGated)
            gate.Open();
    }

    static unsigned int Run(void* pData, IQmEvent* pIExitEvent)
    {
        auto* pJob = static_cast<TaskJob*>(pData);
        pJob->sAffinity = AffinityOf(0);
        ++pJob->nRuns;
        pJob->started.Open();
        pJob->gate.Pass();
        return pJob->nResult;
    }

    const unsigned int nResult;
    const bool bGated;
    Gate gate;
    Gate started;
    std::atomic<int> nRuns{0};
    cpu_set_t sAffinity{};
};

QmUniqueRef<IQmCPUTask> MakeTask(TaskJob& job)
{
    QmUniqueRef<IQmCPUTask> pITask;
    EXPECT_TRUE(QmKernel::QmCreateCPUTask({&TaskJob::Run, &job}, pITask.Put()));
    return pITask;
}

// Records what the executor reports, in order, with the thread it came on.
class RecordingNotify : public IQmCPUTaskExecutorNotify
{
public:
    struct Record
    {
        IQmCPUTask* pITask;
        bool bCancelled;
        bool bSuccess;
        // What the task itself said during the report.
        bool bFinished;
    };

    void OnTaskFinish(IQmCPUTask* pITask, bool bSuccess) override { _Add({pITask, false, bSuccess, false}); }
    void OnTaskCancel(IQmCPUTask* pITask) override { _Add({pITask, true, false, false}); }

    std::vector<Record> Records()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vRecords;
    }
    bool WaitForCount(size_t nCount)
    {
        return WaitFor([&] { return Records().size() >= nCount; });
    }

private:
    void _Add(Record sRecord)
    {
        // The executor still holds its reference while it reports, so the
        // task may be asked even when the client has let go of it.
        EXPECT_FALSE(sRecord.pITask == nullptr);
        sRecord.bFinished = sRecord.pITask->IsFinish(nullptr);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vRecords.push_back(sRecord);
    }

    std::mutex m_mutex;
    std::vector<Record> m_vRecords;
};

class CPUTaskExecutorTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_kernel.IsOpen()); }

    QmUniqueRef<IQmCPUTaskExecutor> MakeExecutor(unsigned int nCount)
    {
        QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
        EXPECT_TRUE(QmCreateCPUTaskExecutor(nCount, pIExecutor.Put()));
        if (pIExecutor)
            pIExecutor->SetTaskNotify(&m_notify);
        return pIExecutor;
    }

    // Number of queues: the last index that accepts a task, plus one.
    static unsigned int QueueCount(IQmCPUTaskExecutor* pIExecutor, IQmCPUTask* pITask)
    {
        unsigned int n = 0;
        while (n < 64 && pIExecutor->AddTask(pITask, n))
            ++n;
        return n;
    }

    KernelScope m_kernel;
    RecordingNotify m_notify;
};

bool HasCores(unsigned int nCores)
{
    return QmKernel::QmCpuCoreCount() >= nCores;
}

} // namespace

TEST(CPUTask, RunsOnceAndReportsItsResult)
{
    struct Case
    {
        unsigned int nResult;
        bool bSuccess;
    };
    for (const Case& c : {Case{0, true}, Case{5, false}}) {
        SCOPED_TRACE(c.nResult);
        TaskJob job(c.nResult);
        auto pITask = MakeTask(job);
        ASSERT_TRUE(pITask);
        bool bSuccess = !c.bSuccess;
        EXPECT_FALSE(pITask->IsFinish(&bSuccess));
        EXPECT_EQ(pITask->Execute(), c.bSuccess);
        EXPECT_TRUE(pITask->IsFinish(&bSuccess));
        EXPECT_EQ(bSuccess, c.bSuccess);
        // A finished task answers true and does not run again.
        EXPECT_TRUE(pITask->Execute());
        EXPECT_EQ(job.nRuns.load(), 1);
        EXPECT_TRUE(pITask->IsFinish(nullptr));
    }
}

TEST(CPUTask, WithoutDataItKeepsNoJob)
{
    TaskJob job;
    QmUniqueRef<IQmCPUTask> pITask;
    ASSERT_TRUE(QmKernel::QmCreateCPUTask({&TaskJob::Run, nullptr}, pITask.Put()));
    EXPECT_FALSE(pITask->Execute());
    EXPECT_FALSE(pITask->IsFinish(nullptr));
    EXPECT_FALSE(QmKernel::QmCreateCPUTask({&TaskJob::Run, &job}, nullptr));
}

TEST(CPUTask, ClearResourceEmptiesTheTask)
{
    TaskJob job;
    auto pITask = MakeTask(job);
    ASSERT_TRUE(pITask);
    pITask->Cancel(true);
    EXPECT_TRUE(pITask->IsCancel());
    ASSERT_TRUE(pITask->Execute());
    pITask->ClearResource();
    EXPECT_FALSE(pITask->IsCancel());
    bool bSuccess = false;
    EXPECT_FALSE(pITask->IsFinish(&bSuccess));
    EXPECT_TRUE(bSuccess); // kept until the next Execute
    EXPECT_FALSE(pITask->Execute());
    EXPECT_EQ(job.nRuns.load(), 1);
}

TEST(CPUTaskExecutorFactory, RefusesZeroAndNull)
{
    KernelScope kernel;
    QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
    EXPECT_FALSE(QmCreateCPUTaskExecutor(0, pIExecutor.Put()));
    EXPECT_FALSE(QmCreateCPUTaskExecutor(1, nullptr));
}

TEST(CPUTaskExecutorFactory, ClosedKernelGivesAnExecutorWithoutQueues)
{
    ASSERT_EQ(QmKernel::QmCpuCoreCount(), 0u);
    QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
    ASSERT_TRUE(QmCreateCPUTaskExecutor(4, pIExecutor.Put()));
    TaskJob job;
    auto pITask = MakeTask(job);
    EXPECT_FALSE(pIExecutor->AddTask(pITask.Get(), 0));
    EXPECT_EQ(pIExecutor->QueryIdleCPU(), 0u);
    pIExecutor->CancelAllTask();
}

// The last Close ends the workers of an executor that is still held; the
// executor goes later without waiting on them and releases what it queued.
TEST(CPUTaskExecutorAfterClose, GoesCleanlyAndReleasesItsTasks)
{
    ASSERT_TRUE(QmKernel::Init(0));
    QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
    ASSERT_TRUE(QmCreateCPUTaskExecutor(2, pIExecutor.Put()));
    QmKernel::Close();
    TaskJob job;
    auto pITask = MakeTask(job);
    pIExecutor->AddTask(pITask.Get(), 0);
    pIExecutor.Reset();
    EXPECT_EQ(job.nRuns.load(), 0);
    EXPECT_EQ(pITask->Release(), 0u);
    pITask.Detach();
}

// A client may let go of the executor from a report, on the executor's own
// worker: the release must not wait for that worker, which is itself, and the
// worker must touch nothing of the executor afterwards.
TEST(CPUTaskExecutorReleasedFromItsReport, DoesNotWaitForItself)
{
    KernelScope kernel;
    ASSERT_TRUE(kernel.IsOpen());
    class ReleasingNotify : public IQmCPUTaskExecutorNotify
    {
    public:
        void OnTaskFinish(IQmCPUTask*, bool) override
        {
            pIExecutor->Release();
            released.Open();
        }
        void OnTaskCancel(IQmCPUTask*) override {}

        IQmCPUTaskExecutor* pIExecutor = nullptr;
        Gate released;
    } notify;
    TaskJob job;
    auto pITask = MakeTask(job);
    ASSERT_TRUE(QmCreateCPUTaskExecutor(1, &notify.pIExecutor));
    notify.pIExecutor->SetTaskNotify(&notify);
    ASSERT_TRUE(notify.pIExecutor->AddTask(pITask.Get(), 0));
    EXPECT_TRUE(notify.released.WaitOpen());
}

TEST_F(CPUTaskExecutorTest, RunsTasksInQueueOrderAndReportsEach)
{
    auto pIExecutor = MakeExecutor(1);
    ASSERT_TRUE(pIExecutor);
    EXPECT_FALSE(pIExecutor->AddTask(nullptr, 0));
    TaskJob jobOk(0), jobFail(7);
    auto pIOk = MakeTask(jobOk);
    auto pIFail = MakeTask(jobFail);
    ASSERT_TRUE(pIExecutor->AddTask(pIOk.Get(), 0));
    ASSERT_TRUE(pIExecutor->AddTask(pIFail.Get(), 0));
    ASSERT_TRUE(m_notify.WaitForCount(2));
    const auto vRecords = m_notify.Records();
    ASSERT_EQ(vRecords.size(), 2u);
    EXPECT_EQ(vRecords[0].pITask, pIOk.Get());
    EXPECT_TRUE(vRecords[0].bSuccess);
    EXPECT_EQ(vRecords[1].pITask, pIFail.Get());
    EXPECT_FALSE(vRecords[1].bSuccess);
    EXPECT_FALSE(vRecords[1].bCancelled);
}

TEST_F(CPUTaskExecutorTest, LoneQueueIsNotPinned)
{
    const cpu_set_t sInherited = AffinityOf(0);
    auto pIExecutor = MakeExecutor(1);
    ASSERT_TRUE(pIExecutor);
    TaskJob job;
    auto pITask = MakeTask(job);
    ASSERT_TRUE(pIExecutor->AddTask(pITask.Get(), 0));
    EXPECT_FALSE(pIExecutor->AddTask(pITask.Get(), 1));
    ASSERT_TRUE(m_notify.WaitForCount(1));
    EXPECT_TRUE(CPU_EQUAL(&job.sAffinity, &sInherited));
}

TEST_F(CPUTaskExecutorTest, OneQueuePerCoreEachPinnedToItsCore)
{
    if (!HasCores(2))
        GTEST_SKIP() << "needs 2 cores";
    const unsigned int nCores = QmKernel::QmCpuCoreCount();
    const std::vector<int> vProcessors = AllowedProcessors();
    ASSERT_EQ(nCores, vProcessors.size());
    auto pIExecutor = MakeExecutor(nCores + 4);
    ASSERT_TRUE(pIExecutor);
    std::vector<std::unique_ptr<TaskJob>> vJobs;
    std::vector<QmUniqueRef<IQmCPUTask>> vTasks;
    for (unsigned int i = 0; i < nCores; ++i) {
        vJobs.push_back(std::make_unique<TaskJob>());
        vTasks.push_back(MakeTask(*vJobs.back()));
        ASSERT_TRUE(pIExecutor->AddTask(vTasks.back().Get(), i));
    }
    EXPECT_FALSE(pIExecutor->AddTask(vTasks.back().Get(), nCores));
    ASSERT_TRUE(m_notify.WaitForCount(nCores));
    for (unsigned int i = 0; i < nCores; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsPinnedTo(vJobs[i]->sAffinity, vProcessors[i]));
    }
}

// Each queue has a worker of its own: a task held at its gate on one queue
// does not keep the next queue's task from starting.
TEST_F(CPUTaskExecutorTest, QueuesRunTheirTasksSideBySide)
{
    if (!HasCores(2))
        GTEST_SKIP() << "needs 2 cores";
    TaskJob first(0, true), second(0, true);
    auto pIFirst = MakeTask(first);
    auto pISecond = MakeTask(second);
    auto pIExecutor = MakeExecutor(2);
    ASSERT_TRUE(pIExecutor);
    // Opened before the executor goes, which waits for the tasks it runs.
    struct GateOpener
    {
        TaskJob& a;
        TaskJob& b;
        ~GateOpener()
        {
            a.gate.Open();
            b.gate.Open();
        }
    } opener{first, second};
    ASSERT_TRUE(pIExecutor->AddTask(pIFirst.Get(), 0));
    ASSERT_TRUE(pIExecutor->AddTask(pISecond.Get(), 1));
    EXPECT_TRUE(first.started.WaitOpen());
    EXPECT_TRUE(second.started.WaitOpen());
}

TEST_F(CPUTaskExecutorTest, QueryIdleCPUPicksTheShortestQueue)
{
    if (!HasCores(3))
        GTEST_SKIP() << "needs 3 cores";
    // Tasks in queue i: one running at the gate, then the queued ones.
    struct Case
    {
        const char* szName;
        unsigned int anTasks[3];
        unsigned int nExpected;
    };
    const Case cases[] = {
        {"0, 0, 0", {0, 0, 0}, 0},
        {"2, 0, 0", {2, 0, 0}, 1},
        {"3, 1, 1", {3, 1, 1}, 1},
        {"1, 2, 0", {1, 2, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        std::vector<std::unique_ptr<TaskJob>> vJobs;
        std::vector<QmUniqueRef<IQmCPUTask>> vTasks;
        // A fresh executor each time (a worker stays busy until it next finds
        // its queue empty); it goes first, waiting for the tasks it runs.
        auto pIExecutor = MakeExecutor(3);
        ASSERT_TRUE(pIExecutor);
        for (unsigned int nQueue = 0; nQueue < 3; ++nQueue) {
            for (unsigned int n = 0; n < c.anTasks[nQueue]; ++n) {
                vJobs.push_back(std::make_unique<TaskJob>(0, true));
                vTasks.push_back(MakeTask(*vJobs.back()));
                ASSERT_TRUE(pIExecutor->AddTask(vTasks.back().Get(), nQueue));
                if (n == 0) {
                    ASSERT_TRUE(vJobs.back()->started.WaitOpen());
                }
            }
        }
        EXPECT_EQ(pIExecutor->QueryIdleCPU(), c.nExpected);
        for (auto& pJob : vJobs)
            pJob->gate.Open();
    }
}

namespace {

// A lone queue held up by a task that waits at its gate, so that tasks added
// now stay queued until the test opens it.
class BlockedQueueTest : public CPUTaskExecutorTest
{
protected:
    void SetUp() override
    {
        CPUTaskExecutorTest::SetUp();
        m_pIBlocker = MakeTask(m_blocker);
        m_pIExecutor = MakeExecutor(1);
        ASSERT_TRUE(m_pIExecutor && m_pIBlocker);
        ASSERT_TRUE(m_pIExecutor->AddTask(m_pIBlocker.Get(), 0));
        ASSERT_TRUE(m_blocker.started.WaitOpen());
    }
    void TearDown() override { m_blocker.gate.Open(); }

    // Declared before the executor, which goes first and waits for its task.
    TaskJob m_blocker{0, true};
    QmUniqueRef<IQmCPUTask> m_pIBlocker;
    QmUniqueRef<IQmCPUTaskExecutor> m_pIExecutor;
};

} // namespace

TEST_F(BlockedQueueTest, CancelledTaskIsReportedAndNeverRun)
{
    TaskJob cancelled;
    auto pICancelled = MakeTask(cancelled);
    ASSERT_TRUE(m_pIExecutor->AddTask(pICancelled.Get(), 0));
    m_pIExecutor->CancelTask(pICancelled.Get());
    m_pIExecutor->CancelTask(nullptr);
    m_blocker.gate.Open();
    ASSERT_TRUE(m_notify.WaitForCount(2));
    const auto vRecords = m_notify.Records();
    EXPECT_EQ(vRecords[1].pITask, pICancelled.Get());
    EXPECT_TRUE(vRecords[1].bCancelled);
    EXPECT_EQ(cancelled.nRuns.load(), 0);
}

TEST_F(BlockedQueueTest, CancelAllDropsQueuedTasksSilently)
{
    TaskJob queued, after;
    auto pIQueued = MakeTask(queued);
    auto pIAfter = MakeTask(after);
    ASSERT_TRUE(m_pIExecutor->AddTask(pIQueued.Get(), 0));
    m_pIExecutor->CancelAllTask();
    m_blocker.gate.Open();
    ASSERT_TRUE(m_pIExecutor->AddTask(pIAfter.Get(), 0));
    ASSERT_TRUE(m_notify.WaitForCount(2));
    const auto vRecords = m_notify.Records();
    ASSERT_EQ(vRecords.size(), 2u);
    EXPECT_EQ(vRecords[0].pITask, m_pIBlocker.Get());
    EXPECT_EQ(vRecords[1].pITask, pIAfter.Get());
    EXPECT_EQ(queued.nRuns.load(), 0);
}

// The client's references go as soon as the tasks are queued: the executor's
// own keeps each task alive through its report, which comes after the run.
TEST_F(BlockedQueueTest, ReportsComeAfterTheRunOnTasksOnlyTheExecutorHolds)
{
    TaskJob failing(3), cancelled;
    {
        auto pIFailing = MakeTask(failing);
        auto pICancelled = MakeTask(cancelled);
        ASSERT_TRUE(m_pIExecutor->AddTask(pIFailing.Get(), 0));
        ASSERT_TRUE(m_pIExecutor->AddTask(pICancelled.Get(), 0));
        m_pIExecutor->CancelTask(pICancelled.Get());
    }
    m_blocker.gate.Open();
    ASSERT_TRUE(m_notify.WaitForCount(3));
    const auto vRecords = m_notify.Records();
    ASSERT_EQ(vRecords.size(), 3u);
    EXPECT_TRUE(vRecords[0].bFinished);
    EXPECT_FALSE(vRecords[1].bCancelled);
    EXPECT_FALSE(vRecords[1].bSuccess);
    EXPECT_TRUE(vRecords[1].bFinished);
    EXPECT_TRUE(vRecords[2].bCancelled);
    EXPECT_FALSE(vRecords[2].bFinished);
    EXPECT_EQ(failing.nRuns.load(), 1);
    EXPECT_EQ(cancelled.nRuns.load(), 0);
}

// A client may switch the target while the worker reports: every task is
// still reported exactly once, to one of the two.
TEST_F(CPUTaskExecutorTest, NotifyTargetMayChangeWhileTasksRun)
{
    RecordingNotify other;
    auto pIExecutor = MakeExecutor(1);
    ASSERT_TRUE(pIExecutor);
    constexpr int c_nTasks = 40;
    std::vector<std::unique_ptr<TaskJob>> vJobs;
    std::vector<QmUniqueRef<IQmCPUTask>> vTasks;
    std::multiset<IQmCPUTask*> sExpected;
    for (int i = 0; i < c_nTasks; ++i) {
        vJobs.push_back(std::make_unique<TaskJob>());
        vTasks.push_back(MakeTask(*vJobs.back()));
        ASSERT_TRUE(pIExecutor->AddTask(vTasks.back().Get(), 0));
        sExpected.insert(vTasks.back().Get());
        pIExecutor->SetTaskNotify(i % 2 == 0 ? static_cast<IQmCPUTaskExecutorNotify*>(&other) : &m_notify);
    }
    ASSERT_TRUE(WaitFor([&] { return m_notify.Records().size() + other.Records().size() >= c_nTasks; }));
    std::multiset<IQmCPUTask*> sReported;
    for (RecordingNotify* pNotify : {&m_notify, &other})
        for (const auto& sRecord : pNotify->Records())
            sReported.insert(sRecord.pITask);
    EXPECT_EQ(sReported, sExpected);
}

TEST_F(BlockedQueueTest, DestructionWaitsForTheRunningTask)
{
    TaskJob queued;
    auto pIQueued = MakeTask(queued);
    ASSERT_TRUE(m_pIExecutor->AddTask(pIQueued.Get(), 0));
    std::thread releaser([&] { m_pIExecutor.Reset(); });
    m_blocker.gate.Open();
    releaser.join();
    EXPECT_TRUE(m_pIBlocker->IsFinish(nullptr));
    // The queued task ran only if the gate opened before the executor
    // dropped it; either way every report came before the executor was gone.
    EXPECT_EQ(m_notify.Records().size(), 1u + queued.nRuns.load());
}

TEST_F(CPUTaskExecutorTest, SingleExecutorRemovesOrMarksACancelledTask)
{
    CQmCPUTaskSingleExecutor* pRaw = nullptr;
    ASSERT_TRUE(CQmCPUTaskSingleExecutor::CreateInstance(0xFFFFFFFFu, &pRaw));
    QmUniqueRef<CQmCPUTaskSingleExecutor> pSingle(pRaw);
    pSingle->SetTaskNotify(&m_notify);
    EXPECT_EQ(pSingle->GetCPUTaskCount(), 0u);
    TaskJob blocker(0, true), removed, marked;
    auto pIBlocker = MakeTask(blocker);
    auto pIRemoved = MakeTask(removed);
    auto pIMarked = MakeTask(marked);
    ASSERT_TRUE(pSingle->AddTask(pIBlocker.Get()));
    ASSERT_TRUE(blocker.started.WaitOpen());
    ASSERT_TRUE(pSingle->AddTask(pIRemoved.Get()));
    ASSERT_TRUE(pSingle->AddTask(pIMarked.Get()));
    EXPECT_FALSE(pSingle->AddTask(nullptr));
    EXPECT_EQ(pSingle->GetCPUTaskCount(), 3u);
    pSingle->CancelTask(pIRemoved.Get(), true);
    pSingle->CancelTask(pIMarked.Get(), false);
    EXPECT_EQ(pSingle->GetCPUTaskCount(), 2u);
    blocker.gate.Open();
    ASSERT_TRUE(m_notify.WaitForCount(2));
    const auto vRecords = m_notify.Records();
    ASSERT_EQ(vRecords.size(), 2u);
    EXPECT_EQ(vRecords[1].pITask, pIMarked.Get());
    EXPECT_TRUE(vRecords[1].bCancelled);
    EXPECT_EQ(removed.nRuns.load() + marked.nRuns.load(), 0);
}

namespace {

// Starts workers as usual except the second one.
std::atomic<int> g_nStarts{0};

int FailSecondStart(pthread_t* pThread, const pthread_attr_t* pAttr, void* (*pfnProc)(void*), void* pArg)
{
    if (++g_nStarts == 2)
        return EAGAIN;
    return pthread_create(pThread, pAttr, pfnProc, pArg);
}

bool CreatePoolFailingSecondStart(unsigned int nThreadCount, IQmThreadPool** ppIThreadPool)
{
    return CQmThreadPool::CreateInstance(nThreadCount, ppIThreadPool, &FailSecondStart);
}

} // namespace

TEST(CPUTaskExecutorMissingQueue, IsSkippedByQueryAndRefusesTasks)
{
    g_nStarts = 0;
    ASSERT_TRUE(QmKernelInit(0, &CreatePoolFailingSecondStart));
    struct Closer
    {
        ~Closer() { QmKernel::Close(); }
    } closer;
    if (!HasCores(3))
        GTEST_SKIP() << "needs 3 cores";

    QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
    ASSERT_TRUE(QmCreateCPUTaskExecutor(3, pIExecutor.Put()));
    RecordingNotify notify;
    pIExecutor->SetTaskNotify(&notify);
    TaskJob blocker(0, true), job;
    auto pIBlocker = MakeTask(blocker);
    auto pITask = MakeTask(job);
    ASSERT_TRUE(pIExecutor->AddTask(pIBlocker.Get(), 0));
    ASSERT_TRUE(blocker.started.WaitOpen());
    EXPECT_FALSE(pIExecutor->AddTask(pITask.Get(), 1));
    EXPECT_EQ(pIExecutor->QueryIdleCPU(), 2u);
    EXPECT_TRUE(pIExecutor->AddTask(pITask.Get(), 2));
    blocker.gate.Open();
    EXPECT_TRUE(notify.WaitForCount(2));
}

namespace {

class StartedController : public CQmCPUTaskController
{
public:
    using CQmCPUTaskController::_Init;
};

} // namespace

TEST(CPUTaskController, DispatchesQueuedTasksToCoreWorkers)
{
    KernelScope kernel;
    ASSERT_TRUE(kernel.IsOpen());
    StartedController controller;
    EXPECT_FALSE(controller.AddTask(nullptr));
    std::vector<std::unique_ptr<TaskJob>> vJobs;
    std::vector<QmUniqueRef<IQmCPUTask>> vTasks;
    for (int i = 0; i < 8; ++i) {
        vJobs.push_back(std::make_unique<TaskJob>(static_cast<unsigned int>(i % 2)));
        vTasks.push_back(MakeTask(*vJobs.back()));
        ASSERT_TRUE(controller.AddTask(vTasks.back().Get()));
    }
    ASSERT_TRUE(controller._Init());
    for (size_t i = 0; i < vTasks.size(); ++i) {
        SCOPED_TRACE(i);
        bool bSuccess = false;
        ASSERT_TRUE(WaitFor([&] { return vTasks[i]->IsFinish(&bSuccess); }));
        EXPECT_EQ(bSuccess, i % 2 == 0);
        EXPECT_EQ(vJobs[i]->nRuns.load(), 1);
    }
}

TEST(CPUTaskController, ReleasesWhatItStillHolds)
{
    KernelScope kernel;
    TaskJob blocker(0, true), queued;
    auto pIBlocker = MakeTask(blocker);
    auto pIQueued = MakeTask(queued);
    std::thread opener;
    {
        StartedController controller;
        ASSERT_TRUE(controller.AddTask(pIBlocker.Get()));
        ASSERT_TRUE(controller._Init());
        ASSERT_TRUE(blocker.started.WaitOpen());
        ASSERT_TRUE(controller.AddTask(pIQueued.Get()));
        // Opened while the controller goes: it waits for the running task.
        opener = std::thread([&] { blocker.gate.Open(); });
    }
    opener.join();
    EXPECT_TRUE(pIBlocker->IsFinish(nullptr));
    // Each controller reference is gone: ours is the last.
    EXPECT_EQ(pIBlocker->Release(), 0u);
    pIBlocker.Detach();
    EXPECT_EQ(pIQueued->Release(), 0u);
    pIQueued.Detach();
}

namespace {

// Client code that fails: a standard exception, whose text is logged, or
// anything else.
[[noreturn]] void ThrowFromClient(bool bStandard, const char* pszWhat)
{
    if (bStandard)
        throw std::runtime_error(pszWhat);
    throw 7;
}

unsigned int ThrowingJob(void* pData, IQmEvent*)
{
    ThrowFromClient(*static_cast<const bool*>(pData), "job broke");
}

// A task of the client's own: its Execute or its IsCancel throws.
class ThrowingTask : public IQmCPUTask
{
public:
    enum EThrows
    {
        keThrows_Execute,
        keThrows_IsCancel,
    };
    explicit ThrowingTask(EThrows eThrows) : m_eThrows(eThrows) {}

    bool Execute() override
    {
        ++m_nRuns;
        if (m_eThrows == keThrows_Execute)
            ThrowFromClient(true, "execute broke");
        return true;
    }
    bool IsFinish(bool* pbSuccess) override
    {
        if (pbSuccess != nullptr)
            *pbSuccess = m_eThrows != keThrows_Execute;
        return m_nRuns > 0;
    }
    void Cancel(bool) override {}
    bool IsCancel() override
    {
        if (m_eThrows == keThrows_IsCancel)
            ThrowFromClient(true, "is cancel broke");
        return false;
    }
    void ClearResource() override {}

    std::atomic<int> m_nRuns{0};

private:
    const EThrows m_eThrows;
};

// Every report throws, after it was recorded: cancel reports something that
// is no standard exception.
class ThrowingNotify : public RecordingNotify
{
public:
    void OnTaskFinish(IQmCPUTask* pITask, bool bSuccess) override
    {
        RecordingNotify::OnTaskFinish(pITask, bSuccess);
        ThrowFromClient(true, "report broke");
    }
    void OnTaskCancel(IQmCPUTask* pITask) override
    {
        RecordingNotify::OnTaskCancel(pITask);
        ThrowFromClient(false, "");
    }
};

} // namespace

TEST(CPUTaskJobThatThrows, HasFailedAndIsLogged)
{
    struct Case
    {
        bool bStandard;
        const char* pszLogged;
    };
    for (const Case& c : {Case{true, "CPU Task Job Threw job broke"}, Case{false, "CPU Task Job Threw"}}) {
        SCOPED_TRACE(c.pszLogged);
        CQmFailureLog log;
        ASSERT_TRUE(log.IsOpen());
        QmUniqueRef<IQmCPUTask> pITask;
        ASSERT_TRUE(QmKernel::QmCreateCPUTask({&ThrowingJob, const_cast<bool*>(&c.bStandard)}, pITask.Put()));
        EXPECT_FALSE(pITask->Execute());
        bool bSuccess = true;
        EXPECT_TRUE(pITask->IsFinish(&bSuccess));
        EXPECT_FALSE(bSuccess);
        EXPECT_TRUE(pITask->Execute()); // finished: not run again
        EXPECT_EQ(log.Failures(), std::vector<std::string>{c.pszLogged});
    }
}

// Whatever the client's tasks and reports throw on the worker ends that call
// only: the queue runs and reports every later task, in order.
TEST(CPUTaskExecutorWithClientCodeThatThrows, GoesOnWithItsQueue)
{
    KernelScope kernel;
    ASSERT_TRUE(kernel.IsOpen());
    CQmFailureLog log;
    ASSERT_TRUE(log.IsOpen());
    ThrowingNotify notify;
    TaskJob blocker(0, true), cancelled, last;
    auto pIBlocker = MakeTask(blocker);
    auto pICancelled = MakeTask(cancelled);
    auto pILast = MakeTask(last);
    QmUniqueRef<ThrowingTask> pFailing(new ThrowingTask(ThrowingTask::keThrows_Execute));
    QmUniqueRef<ThrowingTask> pUnsure(new ThrowingTask(ThrowingTask::keThrows_IsCancel));

    QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
    ASSERT_TRUE(QmCreateCPUTaskExecutor(1, pIExecutor.Put()));
    pIExecutor->SetTaskNotify(&notify);
    ASSERT_TRUE(pIExecutor->AddTask(pIBlocker.Get(), 0));
    ASSERT_TRUE(blocker.started.WaitOpen());
    for (IQmCPUTask* pITask : {static_cast<IQmCPUTask*>(pFailing.Get()), pICancelled.Get(),
                               static_cast<IQmCPUTask*>(pUnsure.Get()), pILast.Get()})
        ASSERT_TRUE(pIExecutor->AddTask(pITask, 0));
    pIExecutor->CancelTask(pICancelled.Get());
    blocker.gate.Open();

    const std::vector<std::string> vExpected = {
        "OnTaskFinish Threw report broke",         "CPU Task Execute Threw execute broke",
        "OnTaskFinish Threw report broke",         "OnTaskCancel Threw",
        "CPU Task IsCancel Threw is cancel broke", "OnTaskFinish Threw report broke",
        "OnTaskFinish Threw report broke",
    };
    ASSERT_TRUE(WaitFor([&] { return log.Failures().size() >= vExpected.size(); }));
    EXPECT_EQ(log.Failures(), vExpected);
    const auto vRecords = notify.Records();
    ASSERT_EQ(vRecords.size(), 5u);
    const IQmCPUTask* const c_apOrder[] = {pIBlocker.Get(), pFailing.Get(), pICancelled.Get(), pUnsure.Get(),
                                           pILast.Get()};
    for (size_t i = 0; i < vRecords.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vRecords[i].pITask, c_apOrder[i]);
        EXPECT_EQ(vRecords[i].bCancelled, i == 2);
        // The task whose run threw has failed; one that could not tell
        // whether it was cancelled has run.
        EXPECT_EQ(vRecords[i].bSuccess, i != 1 && i != 2);
    }
    EXPECT_EQ(pFailing->m_nRuns.load(), 1);
    EXPECT_EQ(pUnsure->m_nRuns.load(), 1);
    EXPECT_EQ(cancelled.nRuns.load(), 0);
    EXPECT_EQ(last.nRuns.load(), 1);
}

// A client task that throws on a worker frees that worker for the next task:
// with one throwing task for every worker, a later task still runs.
TEST(CPUTaskController, ATaskThatThrowsFreesItsWorker)
{
    KernelScope kernel;
    ASSERT_TRUE(kernel.IsOpen());
    CQmFailureLog log;
    ASSERT_TRUE(log.IsOpen());
    std::vector<QmUniqueRef<ThrowingTask>> vFailing;
    TaskJob last;
    auto pILast = MakeTask(last);
    {
        StartedController controller;
        for (unsigned int i = 0; i < QmKernel::QmCpuCoreCount(); ++i) {
            vFailing.emplace_back(new ThrowingTask(ThrowingTask::keThrows_Execute));
            ASSERT_TRUE(controller.AddTask(vFailing.back().Get()));
        }
        ASSERT_TRUE(controller.AddTask(pILast.Get()));
        ASSERT_TRUE(controller._Init());
        // Workers run their tasks side by side: the last may finish before
        // another worker has come to its throwing task.
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& pFailing : vFailing) {
                if (pFailing->m_nRuns.load() == 0)
                    return false;
            }
            return pILast->IsFinish(nullptr);
        }));
    }
    for (const auto& pFailing : vFailing)
        EXPECT_EQ(pFailing->m_nRuns.load(), 1);
    EXPECT_EQ(log.Failures(), std::vector<std::string>(vFailing.size(), "CPU Task Execute Threw execute broke"));
}
