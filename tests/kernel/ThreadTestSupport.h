#pragma once

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <vector>

#include "IQmEvent.h"
#include "IQmThread.h"
#include "QmKernel.h"
#include "QmSleep.h"
#include "kernel/QmSteadyClock.h"
#include "kernel/QmUniqueRef.h"

// Shared by the thread, pool and task tests: a gate that jobs wait on until
// the test opens it, and bounded polling for states that workers reach.
namespace qmtest {

// Generous: workers poll every 1 or 2 ms, a busy machine may take far longer.
constexpr unsigned int c_nPatienceMs = 10000;

class Gate
{
public:
    Gate() { QmKernel::QmCreateEvent(true, false, m_pIEvent.Put()); }
    void Open() { m_pIEvent->SetEvent(); }
    // Blocks until the gate opens, whatever the exit event says.
    void Pass() { m_pIEvent->WaitEvent(0xFFFFFFFFu); }
    bool IsOpen() { return m_pIEvent->WaitEvent(0); }
    // Waits, with the patience below, for someone else to open the gate.
    bool WaitOpen();

private:
    QmUniqueRef<IQmEvent> m_pIEvent;
};

inline bool Gate::WaitOpen()
{
    return m_pIEvent->WaitEvent(c_nPatienceMs);
}

// Job data: the job tells when it starts and returns, and waits at the gate.
struct GatedJob
{
    Gate gate;
    Gate started;
    std::atomic<bool> bReturned{false};
    std::atomic<IQmEvent*> pIExitSeen{nullptr};

    static unsigned int Run(void* pData, IQmEvent* pIExitEvent)
    {
        auto* pJob = static_cast<GatedJob*>(pData);
        pJob->pIExitSeen = pIExitEvent;
        pJob->started.Open();
        pJob->gate.Pass();
        pJob->bReturned = true;
        return 0;
    }

    // Runs until its thread's exit event is signalled.
    static unsigned int RunUntilExit(void* pData, IQmEvent* pIExitEvent)
    {
        auto* pJob = static_cast<GatedJob*>(pData);
        pJob->started.Open();
        while (!pIExitEvent->WaitEvent(1)) {
        }
        pJob->bReturned = true;
        return 0;
    }
};

// Polls until pred holds; false when it did not within the patience.
template <typename TPred>
bool WaitFor(TPred pred)
{
    const QmSteadyTime tStart = QmSteadyNow();
    while (!pred()) {
        if (QmElapsedMilliseconds(tStart) > c_nPatienceMs)
            return false;
        QmSleep(1);
    }
    return true;
}

inline bool WaitForStatus(IQmThread* pIThread, std::initializer_list<IQmThread::EQmThreadStatus> lStatus)
{
    return WaitFor([&] {
        const IQmThread::EQmThreadStatus eStatus = pIThread->GetThreadStatus();
        for (IQmThread::EQmThreadStatus eWanted : lStatus)
            if (eStatus == eWanted)
                return true;
        return false;
    });
}

inline cpu_set_t AffinityOf(int nKernelThreadId)
{
    cpu_set_t sSet;
    CPU_ZERO(&sSet);
    sched_getaffinity(nKernelThreadId, sizeof(sSet), &sSet);
    return sSet;
}

// True when the set holds exactly the one processor.
inline bool IsPinnedTo(const cpu_set_t& sSet, int nProcessor)
{
    return CPU_COUNT(&sSet) == 1 && CPU_ISSET(nProcessor, &sSet);
}

// The processors the process may run on, in increasing order: core index i
// of the thread pool and the executors is the i-th of them.
inline std::vector<int> AllowedProcessors()
{
    const cpu_set_t sSet = AffinityOf(getpid());
    std::vector<int> vProcessors;
    for (int nProcessor = 0; nProcessor < CPU_SETSIZE; ++nProcessor)
        if (CPU_ISSET(nProcessor, &sSet))
            vProcessors.push_back(nProcessor);
    return vProcessors;
}

// Opens the kernel for one test and closes it again.
class KernelScope
{
public:
    KernelScope() : m_bOpen(QmKernel::Init(0)) {}
    ~KernelScope()
    {
        if (m_bOpen)
            QmKernel::Close();
    }
    bool IsOpen() const { return m_bOpen; }

private:
    bool m_bOpen;
};

} // namespace qmtest
