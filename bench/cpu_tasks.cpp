// CPU-task executor against plain std::thread workers fed through a mutex and
// a condition variable, doing the same work in the same run: the delay from
// AddTask to the job's start, tasks per second over every core, and the CPU
// that idle workers burn.

#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "IQmCPUTaskExecutor.h"
#include "QmKernel.h"
#include "QmSleep.h"
#include "kernel/QmUniqueRef.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a job does: nothing, or spin for the given time.
void DoWork(std::chrono::microseconds tWork)
{
    if (tWork.count() == 0)
        return;
    const Clock::time_point tEnd = Clock::now() + tWork;
    while (Clock::now() < tEnd) {
    }
}

double ProcessCpuSeconds()
{
    timespec sTime{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &sTime);
    return static_cast<double>(sTime.tv_sec) + static_cast<double>(sTime.tv_nsec) * 1e-9;
}

// The reference: one queue shared by every worker, a condition variable to
// wake them, the usual shape of a small hand-written pool.
class CondVarPool
{
public:
    explicit CondVarPool(unsigned int nWorkers)
    {
        for (unsigned int i = 0; i < nWorkers; ++i)
            m_vWorkers.emplace_back([this] { _Loop(); });
    }
    ~CondVarPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cvWork.notify_all();
        for (auto& worker : m_vWorkers)
            worker.join();
    }
    void Submit(std::function<void()> fnJob)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_qJobs.push_back(std::move(fnJob));
        }
        m_cvWork.notify_one();
    }

private:
    void _Loop()
    {
        for (;;) {
            std::function<void()> fnJob;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cvWork.wait(lock, [this] { return m_bStop || !m_qJobs.empty(); });
                if (m_qJobs.empty())
                    return;
                fnJob = std::move(m_qJobs.front());
                m_qJobs.pop_front();
            }
            fnJob();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::deque<std::function<void()>> m_qJobs;
    bool m_bStop = false;
    std::vector<std::thread> m_vWorkers;
};

// Counts finished tasks for the executor runs.
class CountingNotify : public IQmCPUTaskExecutorNotify
{
public:
    void OnTaskFinish(IQmCPUTask*, bool) override { ++m_nDone; }
    void OnTaskCancel(IQmCPUTask*) override { ++m_nDone; }
    std::atomic<long> m_nDone{0};
};

struct LatencyProbe
{
    Clock::time_point tAdded;
    std::atomic<bool> bStarted{false};
    Clock::time_point tStarted;
};

unsigned int ProbeJob(void* pData, IQmEvent*)
{
    auto* pProbe = static_cast<LatencyProbe*>(pData);
    pProbe->tStarted = Clock::now();
    pProbe->bStarted.store(true, std::memory_order_release);
    return 0;
}

void WaitStarted(const LatencyProbe& probe)
{
    while (!probe.bStarted.load(std::memory_order_acquire))
        std::this_thread::yield();
}

// Lets the worker settle into its idle wait before the next task arrives,
// for a varying time so that tasks meet every phase of its polling.
void LetWorkerIdle()
{
    static unsigned int s_nSeed = 12345;
    s_nSeed = s_nSeed * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + (s_nSeed >> 16) % 1000));
}

void BM_StartLatency_Executor(benchmark::State& state)
{
    QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
    if (!QmCreateCPUTaskExecutor(1, pIExecutor.Put())) {
        state.SkipWithError("no executor");
        return;
    }
    for (auto _ : state) {
        LatencyProbe probe;
        QmUniqueRef<IQmCPUTask> pITask;
        QmKernel::QmCreateCPUTask({&ProbeJob, &probe}, pITask.Put());
        probe.tAdded = Clock::now();
        pIExecutor->AddTask(pITask.Get(), 0);
        WaitStarted(probe);
        state.SetIterationTime(std::chrono::duration<double>(probe.tStarted - probe.tAdded).count());
        LetWorkerIdle();
    }
}
BENCHMARK(BM_StartLatency_Executor)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_StartLatency_CondVar(benchmark::State& state)
{
    CondVarPool pool(1);
    for (auto _ : state) {
        LatencyProbe probe;
        probe.tAdded = Clock::now();
        pool.Submit([&probe] { ProbeJob(&probe, nullptr); });
        WaitStarted(probe);
        state.SetIterationTime(std::chrono::duration<double>(probe.tStarted - probe.tAdded).count());
        LetWorkerIdle();
    }
}
BENCHMARK(BM_StartLatency_CondVar)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

struct WorkSpec
{
    std::chrono::microseconds tWork;
};

unsigned int WorkJob(void* pData, IQmEvent*)
{
    DoWork(static_cast<const WorkSpec*>(pData)->tWork);
    return 0;
}

// Argument: the work per task in microseconds. Tasks go round-robin over the
// queues, the usual way to spread a batch.
void BM_Throughput_Executor(benchmark::State& state)
{
    const WorkSpec sWork{std::chrono::microseconds(state.range(0))};
    const unsigned int nCores = QmKernel::QmCpuCoreCount();
    const long nTasks = state.range(0) == 0 ? 20000 : 4000;
    QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
    if (!QmCreateCPUTaskExecutor(nCores, pIExecutor.Put())) {
        state.SkipWithError("no executor");
        return;
    }
    CountingNotify notify;
    pIExecutor->SetTaskNotify(&notify);
    std::vector<QmUniqueRef<IQmCPUTask>> vTasks(nTasks);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& pITask : vTasks)
            QmKernel::QmCreateCPUTask({&WorkJob, const_cast<WorkSpec*>(&sWork)}, pITask.Put());
        notify.m_nDone = 0;
        state.ResumeTiming();
        for (long i = 0; i < nTasks; ++i)
            pIExecutor->AddTask(vTasks[i].Get(), static_cast<unsigned int>(i % nCores));
        while (notify.m_nDone.load() < nTasks)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * nTasks);
    state.counters["workers"] = nCores;
}
BENCHMARK(BM_Throughput_Executor)->Arg(0)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Throughput_CondVar(benchmark::State& state)
{
    const std::chrono::microseconds tWork(state.range(0));
    const unsigned int nCores = QmKernel::QmCpuCoreCount();
    const long nTasks = state.range(0) == 0 ? 20000 : 4000;
    CondVarPool pool(nCores);
    std::atomic<long> nDone{0};
    for (auto _ : state) {
        nDone = 0;
        for (long i = 0; i < nTasks; ++i)
            pool.Submit([&nDone, tWork] {
                DoWork(tWork);
                ++nDone;
            });
        while (nDone.load() < nTasks)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * nTasks);
    state.counters["workers"] = nCores;
}
BENCHMARK(BM_Throughput_CondVar)->Arg(0)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU seconds the whole process burns per wall second while the workers
// wait for work: the pollers' cost, against workers asleep on a condition.
// Starts from a fresh kernel so that no pooled thread of an earlier run polls.
template <typename TMakeIdleWorkers>
void MeasureIdleBurn(benchmark::State& state, TMakeIdleWorkers fnMake)
{
    QmKernel::Close();
    QmKernel::Init(0);
    auto workers = fnMake();
    QmSleep(100); // let the start-up settle
    double dCpu = 0;
    double dWall = 0;
    for (auto _ : state) {
        const double dCpuStart = ProcessCpuSeconds();
        const Clock::time_point tStart = Clock::now();
        QmSleep(1000);
        dCpu += ProcessCpuSeconds() - dCpuStart;
        dWall += std::chrono::duration<double>(Clock::now() - tStart).count();
    }
    state.counters["cpu_per_wall_s"] = dCpu / dWall;
}

void BM_IdleCpu_Executor(benchmark::State& state)
{
    MeasureIdleBurn(state, [] {
        QmUniqueRef<IQmCPUTaskExecutor> pIExecutor;
        QmCreateCPUTaskExecutor(QmKernel::QmCpuCoreCount(), pIExecutor.Put());
        return pIExecutor;
    });
}
BENCHMARK(BM_IdleCpu_Executor)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

unsigned int NoJob(void*, IQmEvent*)
{
    return 0;
}

// Pooled threads whose jobs have returned wait in the pool's idle set, each
// polling its ready event, until the kernel closes.
void BM_IdleCpu_PooledThreads(benchmark::State& state)
{
    MeasureIdleBurn(state, [] {
        std::vector<QmUniqueRef<IQmThread>> vThreads(QmKernel::QmCpuCoreCount());
        for (auto& pIThread : vThreads) {
            QmKernel::QmCreateThread(pIThread.Put(), 0xFFFFFFFFu);
            pIThread->SetJob(&NoJob, "no job", &pIThread);
            pIThread->Run(nullptr);
        }
        for (auto& pIThread : vThreads)
            while (pIThread->GetThreadStatus() != IQmThread::keThreadStatus_Finished)
                QmSleep(1);
        return vThreads;
    });
}
BENCHMARK(BM_IdleCpu_PooledThreads)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleCpu_CondVar(benchmark::State& state)
{
    MeasureIdleBurn(state, [] { return std::make_unique<CondVarPool>(QmKernel::QmCpuCoreCount()); });
}
BENCHMARK(BM_IdleCpu_CondVar)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!QmKernel::Init(0))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QmKernel::Close();
    return 0;
}
